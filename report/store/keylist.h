#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

// The rowids of a view's rows in the order the view shows them, 8 bytes a row, in a file of the
// viewer's own: a view of millions of rows keeps its keys on disk, never in memory.
class KeyListWriter
{
public:
    explicit KeyListWriter(const QString &fileName) : file(fileName) {}

    // Creates the file, empty; false with the system's reason.
    bool open(QString &error);
    // Buffers one key; a full buffer goes to the file. False with the failing write's reason.
    bool append(qint64 key, QString &error);
    // Writes what is buffered, so that a reader sees every key appended so far.
    bool flush(QString &error);
    qint64 count() const { return appended; }
    // Empties the list.
    bool clear(QString &error);

private:
    bool writeBuffer(QString &error);

    QFile file;
    std::vector<qint64> buffer;
    qint64 appended = 0;
};

// Reads keys that a KeyListWriter has flushed, from any thread but the writer's own.
class KeyListReader
{
public:
    explicit KeyListReader(const QString &fileName) : file(fileName) {}

    // Up to `count` keys from position `first`; fewer past what has been written.
    std::vector<qint64> read(qint64 first, qint64 count);

private:
    QFile file;
};

// Every 256th rowid of the report in table order, noted while the open counts its rows: page n of
// the view in table order starts at the n-th of them, so that a position far down is found
// without reading the rows before it. Written by the worker, read by the view.
class TableOrderIndex
{
public:
    static constexpr qint64 pageRows = 256;

    // Notes the rowid of row number `row` (0-based), given in table order.
    void noteRow(qint64 row, qint64 rowid);
    // The first rowid of page `page`, or false when the count has not reached it.
    bool pageStart(qint64 page, qint64 &rowid) const;

private:
    mutable QMutex lock;
    std::vector<qint64> starts;
};
