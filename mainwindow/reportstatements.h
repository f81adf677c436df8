#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

// The statements the views run on a report. Statement text is made only from the program's own
// identifiers (catalogue column names, the count alias, "ASC" and "DESC"); every value that comes
// from the user or from the report is a bound value, in `values`.
struct ReportStatement
{
    enum class SearchMode { Like, Exact };

    QString text;
    QVariantList values;

    bool operator==(const ReportStatement &other) const
    {
        return text == other.text && values == other.values;
    }
};

namespace ReportStatements {

// The alias of every grouped count.
inline constexpr QLatin1StringView countAlias{"connection"};

// Rows whose `column` equals `value`: the pressed filter value.
struct ValueFilter
{
    QString column;
    QString value;
};

// A search condition on `column`: a substring (LIKE with "%" around the text) or an equality.
struct Search
{
    QString column;
    ReportStatement::SearchMode mode = ReportStatement::SearchMode::Like;
    QString text;
};

// Sort order of a result.
struct Order
{
    QString column;
    QString word; // "ASC" or "DESC"
};

QString orderWord(bool descending);

// Every row with the entry columns, in table order.
ReportStatement allEntries(const QString &entryColumns);

// Values of `column` with their number of rows, optionally searched, in the given order.
ReportStatement valueCounts(const QString &column, const std::optional<Search> &search,
                            const Order &order);

// One row of `column`, read only to learn the result's field names.
ReportStatement fieldProbe(const QString &column);

// Single rows with `columns`, optionally limited to a filter value and a search.
ReportStatement entries(const QString &columns, const std::optional<ValueFilter> &filter,
                        const std::optional<Search> &search, const Order &order);

// Groups with `columns` and the count of `countedColumn` under the count alias.
ReportStatement groupedEntries(const QString &columns, const QString &countedColumn,
                               const std::optional<ValueFilter> &filter,
                               const std::optional<Search> &search, const QString &groupBy,
                               const Order &order);

// The row(s) with this id; `id` is null when the id text is not a whole number, which matches
// no row.
ReportStatement detailOfRow(const QString &detailColumns, const QString &idText);

} // namespace ReportStatements

// The one connection the program reads a report through.
namespace ReportConnection {

inline constexpr QLatin1StringView name{"default_connection"};
inline constexpr QLatin1StringView driver{"QSQLITE"};

// Connect options: the viewer never creates, rolls back, checkpoints or otherwise writes a report.
QString connectOptions();

// The database name and connect options a report file is opened with.
struct OpenParameters
{
    QString databaseName;
    QString connectOptions;
};

// A report in write-ahead-log mode with neither log nor journal beside it holds every row in the
// file itself. Read-only SQLite would still leave an empty log and its index beside it, so such a
// report is read as an immutable file, which creates nothing. Every other report is opened by its
// path, as chosen.
OpenParameters openParameters(const QString &fileName);

// Connection-level settings run right after opening. None of them writes to the file.
QStringList tuningStatements();

// False when the report, or a journal that SQLite reads beside it, is there but is no plain
// file: opening a named pipe waits until some other program writes to it.
bool opensWithoutWaiting(const QString &fileName);

} // namespace ReportConnection
