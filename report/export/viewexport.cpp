#include "viewexport.h"
#include "sqlite.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

namespace ViewExport {

namespace {
// About this much of the report goes into one chunk: a report of large rows gets chunks of fewer
// rows, so that the chunks in flight stay small.
constexpr qint64 chunkReportBytes = 4 << 20;

// Begins a read on `report` with a short statement that reads the first and the last rowid, each
// in a query of its own so that SQLite reads one end of the rowids for each.
bool beginRead(sqlite3 *report, const QString &keyColumn, qint64 &first, qint64 &last,
               QString &error)
{
    sqlite3_exec(report, "BEGIN", nullptr, nullptr, nullptr);
    Sqlite::Error failed;
    Sqlite::Statement span = Sqlite::Statement::prepare(
        report,
        QStringLiteral(
            "SELECT (SELECT min(%1) FROM access_report), (SELECT max(%1) FROM access_report)")
            .arg(keyColumn),
        failed);
    if (!span || span.step() != SQLITE_ROW) {
        error = span ? Sqlite::lastError(report).text : failed.text;
        return false;
    }
    first = sqlite3_column_int64(span.get(), 0);
    last = sqlite3_column_int64(span.get(), 1);
    return true;
}

qint64 pragmaNumber(sqlite3 *report, const char *pragma)
{
    Sqlite::Error failed;
    Sqlite::Statement statement =
        Sqlite::Statement::prepare(report, QString::fromLatin1(pragma), failed);
    return statement && statement.step() == SQLITE_ROW ? sqlite3_column_int64(statement.get(), 0)
                                                       : 0;
}

// At most `chunkRows` rows a chunk, and fewer where the report's rows are larger than usual.
qint64 rowsPerChunk(sqlite3 *report, qint64 first, qint64 last, qint64 chunkRows)
{
    const qint64 bytes =
        pragmaNumber(report, "PRAGMA page_count") * pragmaNumber(report, "PRAGMA page_size");
    const quint64 rowids = quint64(last) - quint64(first) + 1;
    if (last < first || rowids == 0 || bytes <= 0)
        return chunkRows;
    const qint64 rowBytes = qMax(qint64(1), qint64(quint64(bytes) / rowids));
    return qBound(qint64(1), chunkReportBytes / rowBytes, chunkRows);
}
} // namespace

std::optional<ChunkPlan> plan(const ResultSource &source, sqlite3 *report, qint64 chunkRows,
                              QString &error)
{
    qint64 first = 0;
    qint64 last = 0;
    if (!beginRead(report, source.keyColumn, first, last, error))
        return std::nullopt;
    const qint64 rows = rowsPerChunk(report, first, last, chunkRows);
    if (source.kind == ResultSource::Kind::Keys) {
        const QString byKey = QStringLiteral("SELECT %1 FROM access_report WHERE %2 = ?1")
                                  .arg(source.columns, source.keyColumn);
        // The list holds every key of the view by now: the view was made before its export.
        return ChunkPlan::keys(byKey, source.file, QFileInfo(source.file).size() / 8, rows);
    }
    const QString inRange =
        QStringLiteral("SELECT %1 FROM access_report WHERE %2 BETWEEN ?1 AND ?2 ORDER BY %2")
            .arg(source.columns, source.keyColumn);
    return ChunkPlan::tableOrder(inRange, source.tableOrder.get(), first, last, rows);
}

int threads(sqlite3 *report, bool immutable, int wanted)
{
    if (immutable)
        return wanted;
    Sqlite::Error failed;
    Sqlite::Statement mode =
        Sqlite::Statement::prepare(report, QStringLiteral("PRAGMA journal_mode"), failed);
    const bool wal =
        mode && mode.step() == SQLITE_ROW
        && qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(mode.get(), 0)), "wal") == 0;
    return wal ? 1 : wanted;
}

bool readsInChunks(const ResultSource &source)
{
    return source.kind == ResultSource::Kind::TableOrder
           || (source.kind == ResultSource::Kind::Keys && source.keysListed
               && source.keysListed->load());
}

Csv::ExportResult run(const Context &context, const ResultSource &source, const QString &fileName,
                      const std::optional<QStringList> &header, const QString &delimiter,
                      const Csv::ExportProgress &progress)
{
    // The plan begins a read on the report that holds for as long as the export runs.
    const auto endRead = qScopeGuard([report = context.report] {
        if (!sqlite3_get_autocommit(report))
            sqlite3_exec(report, "COMMIT", nullptr, nullptr, nullptr);
    });
    Csv::ExportResult result;
    std::optional<ChunkPlan> chunks = plan(source, context.report, context.chunkRows, result.error);
    if (!chunks)
        return result;
    ChunkedExport formatted(std::move(*chunks), context.connect,
                            threads(context.report, context.immutable, context.threads),
                            delimiter.toUtf8());
    context.reachable(&formatted);
    const auto unreachable = qScopeGuard([&context] { context.reachable(nullptr); });
    return Csv::exportToFile(
        [&formatted](QByteArray &chunk, qint64 &rows, QString &error) {
            return formatted.next(chunk, rows, error);
        },
        fileName, header, delimiter, progress);
}

} // namespace ViewExport
