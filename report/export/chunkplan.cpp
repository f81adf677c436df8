#include "chunkplan.h"
#include "keylist.h"

#include <limits>

namespace {
constexpr qint64 lowest = std::numeric_limits<qint64>::min();
// However wide the rowids past the last page start, they are cut into no more chunks than this.
constexpr quint64 maximumTailChunks = 1 << 16;
} // namespace

qint64 ChunkPlan::chunkCount() const
{
    if (kind == Kind::RowidRanges)
        return qint64(bounds.size());
    return keysPerChunk > 0 ? (keyCount + keysPerChunk - 1) / keysPerChunk : 0;
}

namespace {
// Adds the bounds that cut the rowids from `from` to before `to` into pieces `width` apart, in
// unsigned arithmetic, which cannot overflow over the whole range of rowids.
void cut(std::vector<qint64> &bounds, qint64 from, quint64 span, quint64 width)
{
    for (quint64 piece = 1; width > 0 && piece * width < span && piece <= span / width; ++piece)
        bounds.push_back(qint64(quint64(from) + piece * width));
}
} // namespace

ChunkPlan ChunkPlan::tableOrder(const QString &statement, const TableOrderIndex *index,
                                qint64 firstRowid, qint64 lastRowid, qint64 chunkRows)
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
    for (size_t page = 0; page + 1 < starts.size(); ++page) {
        if (page > 0 && qint64(page) % pagesPerChunk == 0)
            plan.bounds.push_back(starts[page]);
        const quint64 span = quint64(starts[page + 1]) - quint64(starts[page]);
        if (piecesPerPage > 1)
            cut(plan.bounds, starts[page], span, span / quint64(piecesPerPage));
    }
    // The rowids from the last page start on: the last page, and any the open has not counted
    // yet or that were appended since, cut as if every rowid were a row.
    const qint64 from = starts.empty() ? firstRowid : starts.back();
    if (starts.size() > 1 && qint64(starts.size() - 1) % pagesPerChunk == 0)
        plan.bounds.push_back(from);
    if (lastRowid > from) {
        const quint64 span = quint64(lastRowid) - quint64(from) + 1;
        cut(plan.bounds, from, span, qMax(quint64(chunkRows), span / maximumTailChunks + 1));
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
