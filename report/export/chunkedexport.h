#pragma once

#include "chunkplan.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

// Formats the CSV lines of an export on several threads, a chunk of the plan at a time, each
// thread on a read-only connection of its own inside one read; the writer takes the chunks back
// in the plan's order, so that the file is the same whatever the number of threads. A chunk is
// formatted only while fewer than a fixed number wait for the writer: however fast the threads,
// the memory held stays bounded.
class ChunkedExport
{
public:
    // Opens one more read-only connection to the report, or gives SQLite's reason.
    using Connect = std::function<sqlite3 *(QString &error)>;

    ChunkedExport(ChunkPlan plan, Connect connect, int threads, const QByteArray &delimiter);
    // Stops the threads and waits for them.
    ~ChunkedExport();
    ChunkedExport(const ChunkedExport &) = delete;
    ChunkedExport &operator=(const ChunkedExport &) = delete;

    // The next chunk's lines in `chunk` (what it held goes) and their rows. False after the last
    // chunk, and when a thread failed or the export was interrupted, with the reason in `error`.
    bool next(QByteArray &chunk, qint64 &rows, QString &error);
    // Stops every thread, from any thread: a running statement is interrupted inside SQLite.
    void interrupt();

private:
    struct Slot
    {
        QByteArray bytes;
        qint64 rows = 0;
        bool ready = false;
    };

    void run();
    sqlite3 *connection(QString &error);
    void forget(sqlite3 *db);
    bool take(qint64 &chunk);
    void deliver(qint64 chunk, QByteArray &bytes, qint64 rows);
    void fail(const QString &reason);

    const ChunkPlan plan;
    const Connect connect;
    const QByteArray delimiter;
    const qint64 chunks;
    std::mutex lock;
    std::condition_variable changed;
    // The chunks formatted and not yet written; chunk i goes into slot i modulo their number.
    std::vector<Slot> slots;
    qint64 nextToFormat = 0;
    qint64 nextToWrite = 0;
    bool stopped = false;
    QString failure;
    // The connections an interrupt reaches.
    std::vector<sqlite3 *> open;
    std::vector<std::thread> threads;
};
