#include "viewexport.h"
#include "sqlite.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace ViewExport {

namespace {
// Begins a read on `report` with a short statement that reads one end of the rowids.
bool beginRead(sqlite3 *report, const QString &keyColumn, QString &error)
{
    sqlite3_exec(report, "BEGIN", nullptr, nullptr, nullptr);
    Sqlite::Error failed;
    Sqlite::Statement first = Sqlite::Statement::prepare(
        report, QStringLiteral("SELECT min(%1) FROM access_report").arg(keyColumn), failed);
    if (!first || first.step() != SQLITE_ROW) {
        error = first ? Sqlite::lastError(report).text : failed.text;
        return false;
    }
    return true;
}
} // namespace

std::optional<ChunkPlan> plan(const ResultSource &source, sqlite3 *report, qint64 chunkRows,
                              QString &error)
{
    if (!beginRead(report, source.keyColumn, error))
        return std::nullopt;
    if (source.kind == ResultSource::Kind::Keys) {
        const QString byKey = QStringLiteral("SELECT %1 FROM access_report WHERE %2 = ?1")
                                  .arg(source.columns, source.keyColumn);
        // The list holds every key of the view by now: the view was made before its export.
        return ChunkPlan::keys(byKey, source.file, QFileInfo(source.file).size() / 8, chunkRows);
    }
    const QString inRange =
        QStringLiteral("SELECT %1 FROM access_report WHERE %2 BETWEEN ?1 AND ?2 ORDER BY %2")
            .arg(source.columns, source.keyColumn);
    return ChunkPlan::tableOrder(inRange, source.tableOrder.get(), chunkRows);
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

} // namespace ViewExport
