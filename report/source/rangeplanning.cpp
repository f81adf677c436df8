#include "rangeplanning.h"
#include "sqlite.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace {

// The first and the last rowid of the report, each in a query of its own, so that SQLite reads
// one end of the rowids for each instead of every row.
constexpr char spanStatement[] = "SELECT (SELECT min(rowid) FROM access_report), "
                                 "(SELECT max(rowid) FROM access_report)";

QString pragmaText(sqlite3 *db, const char *name)
{
    Sqlite::Error error;
    Sqlite::Statement pragma =
        Sqlite::Statement::prepare(db, QStringLiteral("PRAGMA ") + QLatin1String(name), error);
    QString mode;
    if (pragma && pragma.step() == SQLITE_ROW)
        mode =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pragma.get(), 0)));
    return mode.toLower();
}

// The ranges over the report's rowids, when it has enough of them; inside the read begun here.
std::optional<RangeReads::Ranges> spanOf(sqlite3 *report, const RangePlanning::Settings &settings)
{
    Sqlite::Error error;
    Sqlite::Statement span =
        Sqlite::Statement::prepare(report, QString::fromLatin1(spanStatement), error);
    // Far from the ends of the rowids, the width of a range never overflows.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 4;
    if (!span || span.step() != SQLITE_ROW || sqlite3_column_type(span.get(), 0) != SQLITE_INTEGER)
        return std::nullopt;
    const qint64 first = sqlite3_column_int64(span.get(), 0);
    const qint64 last = sqlite3_column_int64(span.get(), 1);
    if (first > -limit && last < limit && last - first + 1 >= settings.minimumRows)
        return RangeReads::Ranges{first, last + 1, settings.count};
    return std::nullopt;
}

} // namespace

namespace RangePlanning {

bool rangesAllowed(sqlite3 *report, const SqlStatement &statement, const Settings &settings)
{
    if (!statement.ranges || settings.count < 2 || !report)
        return false;
    const RangeReading &reading = *statement.ranges;
    // Connections of their own agree on what they read only where the report cannot change while
    // they run: a file read as immutable, or a rollback journal's, where this connection's read
    // keeps writers out. A write-ahead log lets each see its own state.
    if (!settings.immutable && pragmaText(report, "journal_mode") == QLatin1String("wal"))
        return false;
    // The copy's texts are UTF-8: a report's own binary order is that of its encoding's bytes,
    // which is the same only for UTF-8.
    if (pragmaText(report, "encoding") != QLatin1String("utf-8"))
        return false;
    // Merged results order and group their values as the statement does only with the column's
    // values compared as stored, and the same rows tie only by a unique id.
    const QStringList compared =
        reading.kind == RangeReading::Kind::Groups ? reading.keys : QStringList{reading.column};
    for (const QString &column : compared)
        if (!comparesAsStored(report, column))
            return false;
    const bool tiesById =
        reading.kind == RangeReading::Kind::FirstRows || reading.kind == RangeReading::Kind::Groups;
    if (tiesById && settings.keyColumn != QLatin1String("id"))
        return false;
    return rangesPay(report, statement);
}

std::optional<RangeReads::Ranges> rangesFor(sqlite3 *report, const SqlStatement &statement,
                                            const Settings &settings)
{
    if (!rangesAllowed(report, statement, settings))
        return std::nullopt;
    sqlite3_exec(report, "BEGIN", nullptr, nullptr, nullptr);
    std::optional<RangeReads::Ranges> ranges = spanOf(report, settings);
    if (!ranges)
        sqlite3_exec(report, "COMMIT", nullptr, nullptr, nullptr);
    return ranges;
}

bool rangesPay(sqlite3 *db, const SqlStatement &statement)
{
    Sqlite::Error error;
    Sqlite::Statement plan = Sqlite::Statement::prepare(
        db, QLatin1String("EXPLAIN QUERY PLAN ") + statement.text, error);
    if (!plan)
        return false;
    plan.bindAll(statement.values);
    const bool counts = statement.ranges->kind != RangeReading::Kind::FirstRows;
    bool index = false;
    bool sort = false;
    while (plan.step() == SQLITE_ROW) {
        const char *detail = reinterpret_cast<const char *>(sqlite3_column_text(plan.get(), 3));
        index = index || (detail && std::strstr(detail, "INDEX"));
        sort = sort || (detail && std::strstr(detail, "TEMP B-TREE FOR ORDER BY"));
    }
    // The first rows of a search pay too, sorted or not: a value that is rare in the report
    // sends the single statement over most of it before its first screen is full.
    const bool scanned = !index && statement.keys && !statement.keys->where.isEmpty();
    return counts ? !index : sort || scanned;
}

bool comparesAsStored(sqlite3 *db, const QString &column)
{
    const char *type = nullptr;
    const char *collation = nullptr;
    if (sqlite3_table_column_metadata(db, "main", "access_report", column.toUtf8().constData(),
                                      &type, &collation, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    const QString declared = QString::fromUtf8(type ? type : "").toUpper();
    const bool integer = declared.contains(QLatin1String("INT"));
    const bool text = declared.contains(QLatin1String("CHAR"))
                      || declared.contains(QLatin1String("CLOB"))
                      || declared.contains(QLatin1String("TEXT"));
    return (integer || text) && qstricmp(collation, "BINARY") == 0;
}

} // namespace RangePlanning
