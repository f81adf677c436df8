#include "chunkedexport.h"
#include "backgroundpriority.h"
#include "chunkreader.h"

#include <sqlite3.h>

#include <algorithm>

ChunkedExport::ChunkedExport(ChunkPlan chunkPlan, Connect connector, int threadCount,
                             const QByteArray &separator)
    : plan(std::move(chunkPlan)), connect(std::move(connector)), delimiter(separator),
      chunks(plan.chunkCount())
{
    const int count = int(qBound(qint64(1), qint64(threadCount), qMax(qint64(1), chunks)));
    // Two chunks a thread: one waiting for the writer while the next is formatted.
    slots.resize(size_t(2 * count));
    threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        threads.emplace_back([this] { run(); });
}

ChunkedExport::~ChunkedExport()
{
    interrupt();
    for (std::thread &thread : threads)
        thread.join();
}

bool ChunkedExport::next(QByteArray &chunk, qint64 &rows, QString &error)
{
    std::unique_lock<std::mutex> locked(lock);
    Slot &slot = slots[size_t(nextToWrite % qint64(slots.size()))];
    changed.wait(locked, [&] { return stopped || nextToWrite == chunks || slot.ready; });
    if (stopped) {
        error = failure;
        return false;
    }
    if (nextToWrite == chunks)
        return false;
    // The written chunk's buffer goes back to the slot, for a thread to fill again.
    chunk.swap(slot.bytes);
    rows = slot.rows;
    slot.ready = false;
    ++nextToWrite;
    changed.notify_all();
    return true;
}

void ChunkedExport::interrupt()
{
    std::lock_guard<std::mutex> locked(lock);
    if (!stopped && failure.isEmpty())
        failure = QStringLiteral("interrupted");
    stopped = true;
    for (sqlite3 *db : open)
        sqlite3_interrupt(db);
    changed.notify_all();
}

void ChunkedExport::run()
{
    // Below the window's priority, as the worker that writes the chunks.
    lowerThisThreadsPriority();
    QString error;
    sqlite3 *db = connection(error);
    if (!db) {
        fail(error);
        return;
    }
    {
        // One read for all the chunks of this thread: every row as of one moment.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        ChunkReader reader(plan, db, delimiter);
        QByteArray bytes;
        qint64 chunk = 0;
        qint64 rows = 0;
        if (!reader.isValid(error))
            fail(error);
        while (error.isEmpty() && take(chunk)) {
            bytes.resize(0);
            if (reader.read(chunk, bytes, rows, error))
                deliver(chunk, bytes, rows);
            else
                fail(error);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    forget(db);
}

sqlite3 *ChunkedExport::connection(QString &error)
{
    sqlite3 *db = connect(error);
    if (!db)
        return nullptr;
    std::lock_guard<std::mutex> locked(lock);
    open.push_back(db);
    // An interrupt before this reached no statement of its.
    if (stopped)
        sqlite3_interrupt(db);
    return db;
}

void ChunkedExport::forget(sqlite3 *db)
{
    {
        // An interrupt must never reach a connection that is closed.
        std::lock_guard<std::mutex> locked(lock);
        open.erase(std::find(open.begin(), open.end(), db));
    }
    sqlite3_close(db);
}

bool ChunkedExport::take(qint64 &chunk)
{
    std::unique_lock<std::mutex> locked(lock);
    const auto inFlight = qint64(slots.size());
    changed.wait(locked, [&] {
        return stopped || nextToFormat == chunks || nextToFormat < nextToWrite + inFlight;
    });
    if (stopped || nextToFormat == chunks)
        return false;
    chunk = nextToFormat++;
    return true;
}

void ChunkedExport::deliver(qint64 chunk, QByteArray &bytes, qint64 rows)
{
    std::lock_guard<std::mutex> locked(lock);
    Slot &slot = slots[size_t(chunk % qint64(slots.size()))];
    // The slot's old buffer, already written, comes back to be filled again.
    bytes.swap(slot.bytes);
    slot.rows = rows;
    slot.ready = true;
    changed.notify_all();
}

void ChunkedExport::fail(const QString &reason)
{
    std::lock_guard<std::mutex> locked(lock);
    if (!stopped)
        failure = reason;
    stopped = true;
    for (sqlite3 *db : open)
        sqlite3_interrupt(db);
    changed.notify_all();
}
