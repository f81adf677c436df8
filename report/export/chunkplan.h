#pragma once

#include <QString>

#include <memory>
#include <vector>

class TableOrderIndex;

// The rows of an export cut into chunks that threads format side by side and a writer appends in
// order. Either ranges of the report's rowids, for a view in table order, or ranges of positions
// in a view's key list, each row then read by its key.
struct ChunkPlan
{
    enum class Kind { RowidRanges, Keys };

    Kind kind = Kind::RowidRanges;
    // The statement each chunk runs. For rowid ranges its ?1 and ?2 are the first and the last
    // rowid of the chunk, both included, and it lists the rows in rowid order; for keys its ?1 is
    // one key. Column 0 is the id, which is never exported.
    QString statement;
    // Rowid ranges: chunk i holds the rowids from bounds[i] up to bounds[i + 1] - 1, the last
    // chunk every rowid from its bound on.
    std::vector<qint64> bounds;
    // Keys: the list and how many keys each chunk reads; the last chunk reads what is left.
    QString keyFile;
    qint64 keyCount = 0;
    qint64 keysPerChunk = 0;

    qint64 chunkCount() const;

    // Rows of about this many go into one chunk by default: a megabyte or two of CSV, so that a
    // chunk pays for its statement and all chunks in flight stay small.
    static constexpr qint64 defaultChunkRows = 8192;

    // Every rowid of the report in table order, in chunks of about `chunkRows` rows, cut at the
    // page starts the open noted (a page cut in ranges of rowids of the same width, for chunks
    // smaller than a page). The rowids from the last page start on, up to `lastRowid` (or from
    // `firstRowid`, where no page start is noted), are cut as if each were a row: the rows the
    // open has not counted yet, or appended since; any beyond go into the last chunk.
    static ChunkPlan tableOrder(const QString &statement, const TableOrderIndex *index,
                                qint64 firstRowid, qint64 lastRowid, qint64 chunkRows);
    // The `count` keys of the list in `file`.
    static ChunkPlan keys(const QString &statement, const QString &file, qint64 count,
                          qint64 chunkRows);
};
