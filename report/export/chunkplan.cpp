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
                                qint64 lastRowid, qint64 chunkRows)
{
    ChunkPlan plan;
    plan.statement = statement;
    // The first chunk also takes any rowid below the first one noted.
    plan.bounds.push_back(lowest);
    std::vector<qint64> starts;
    for (qint64 page = 0, start = 0; index && index->pageStart(page, start); ++page)
        starts.push_back(start);
    constexpr qint64 pageRows = TableOrderIndex::pageRows;
    const qint64 pagesPerChunk = qMax(qint64(1), chunkRows / pageRows);
    const qint64 piecesPerPage = (pageRows + chunkRows - 1) / qMax(qint64(1), chunkRows);
    for (size_t page = 0; page < starts.size(); ++page) {
        if (page > 0 && qint64(page) % pagesPerChunk == 0)
            plan.bounds.push_back(starts[page]);
        // In unsigned arithmetic, which cannot overflow over the whole range of rowids.
        const auto from = quint64(starts[page]);
        const quint64 to =
            page + 1 < starts.size() ? quint64(starts[page + 1]) : quint64(lastRowid) + 1;
        if (piecesPerPage < 2 || qint64(to - from) <= 0)
            continue;
        const quint64 width = (to - from) / quint64(piecesPerPage);
        for (qint64 piece = 1; piece < piecesPerPage && width > 0; ++piece)
            plan.bounds.push_back(qint64(from + quint64(piece) * width));
    }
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
