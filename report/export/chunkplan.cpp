#include "chunkplan.h"
#include "keylist.h"

#include <limits>

namespace {
constexpr qint64 lowest = std::numeric_limits<qint64>::min();
} // namespace

qint64 ChunkPlan::chunkCount() const
{
    if (kind == Kind::RowidRanges)
        return qint64(bounds.size());
    return keysPerChunk > 0 ? (keyCount + keysPerChunk - 1) / keysPerChunk : 0;
}

ChunkPlan ChunkPlan::tableOrder(const QString &statement, const TableOrderIndex *index,
                                qint64 chunkRows)
{
    ChunkPlan plan;
    plan.statement = statement;
    // The first chunk also takes any rowid below the first one noted.
    plan.bounds.push_back(lowest);
    const qint64 pagesPerChunk = qMax(qint64(1), chunkRows / TableOrderIndex::pageRows);
    qint64 start = 0;
    for (qint64 page = pagesPerChunk; index && index->pageStart(page, start); page += pagesPerChunk)
        plan.bounds.push_back(start);
    return plan;
}

ChunkPlan ChunkPlan::keys(const QString &statement, const QString &file, qint64 count,
                          qint64 chunkRows)
{
    ChunkPlan plan;
    plan.kind = Kind::Keys;
    plan.statement = statement;
    plan.keyFile = file;
    plan.keyCount = count;
    plan.keysPerChunk = qMax(qint64(1), chunkRows);
    return plan;
}
