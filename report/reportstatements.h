#pragma once

#include "sqlitevalue.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <qnamespace.h>

#include <memory>
#include <optional>

struct RangeReading;
struct KeyReading;

// One statement the views run on a report. Its text is made only from the program's own
// identifiers (catalogue column names, the count alias, the sort keywords); every value that
// comes from the user or from the report is a bound value, in `values`.
struct SqlStatement
{
    QString text;
    QVariantList values;
    // How the same result can be read from ranges of the report's rows side by side, when the
    // statement allows it; the runner decides whether that pays.
    std::shared_ptr<const RangeReading> ranges = {};
    // How the statement's rows can be listed by their keys instead, for a view that reads them
    // from the report a page at a time.
    std::shared_ptr<const KeyReading> keys = {};

    bool operator==(const SqlStatement &other) const
    {
        return text == other.text && values == other.values;
    }
};

// The statements the views run on a report.
namespace ReportStatements {

// Sort order of a result.
struct Order
{
    QString column;
    Qt::SortOrder direction = Qt::AscendingOrder;
};

// The rows a table shows first, before the rest of its result has been read.
inline constexpr int firstScreenRows = 256;

// The alias of every grouped count.
inline constexpr QLatin1StringView countAlias{"connection"};
// The aliases of a value's bytes (the sum of its rows' sizes) and of its share of the counted
// rows, in per cent, beside its count.
inline constexpr QLatin1StringView bytesAlias{"bytes"};
inline constexpr QLatin1StringView shareAlias{"share"};

// What one row's size adds to its value's bytes: a size that is NULL or no number (a text,
// even one that reads as a number, or a blob) adds nothing. Both the statement and the ranges
// read this, so that both add up the same sizes.
inline constexpr QLatin1StringView rowBytes{
    "CASE WHEN typeof(size) IN ('integer','real') THEN size ELSE 0 END"};

enum class SearchMode { Like, Exact };

// Rows whose `column` holds `value`: the pressed filter value, a SqliteValue::Value as the
// counts gave it (or a plain variant, read as SqliteValue::fromVariant() reads it), bound by its
// storage class. NULL stands for the rows without a value, which the comparison finds like any
// other.
struct ValueFilter
{
    QString column;
    QVariant value;

    bool operator==(const ValueFilter &other) const
    {
        return column == other.column
               && SqliteValue::fromVariant(value) == SqliteValue::fromVariant(other.value);
    }
};

// A search condition on `column`: a substring (LIKE with "%" around the text) or an equality.
// An empty text is a text: the exact search finds the rows whose value is the empty text.
struct Search
{
    QString column;
    SearchMode mode = SearchMode::Like;
    QString text;

    bool operator==(const Search &other) const
    {
        return column == other.column && mode == other.mode && text == other.text;
    }
};

// The rows whose time (datet) lies from `from` up to before `to`, compared as the report's own
// text ("yyyy-MM-dd HH:mm:ss"). An empty end is open. Rows without a time (NULL, a number, a
// blob, an empty text or a word) are outside every window, open ends included; a text that sorts
// among the times without being one is compared as it stands, no row's time is read.
struct TimeWindow
{
    QString from;
    QString to;

    bool operator==(const TimeWindow &other) const { return from == other.from && to == other.to; }
};

// What an open end of a window stands for: the first readable time, and a text after every
// readable time.
inline constexpr QLatin1StringView openFrom{"1000-01-01 00:00:00"};
inline constexpr QLatin1StringView openTo{":"};

// The rows the entry table shows: those of the pressed value, within them those of the search,
// within the time window. The grouped layout, the counts and the chart count the same rows.
struct EntryConditions
{
    std::optional<ValueFilter> filter;
    std::optional<Search> search;
    std::optional<TimeWindow> window = std::nullopt;

    bool operator==(const EntryConditions &other) const
    {
        return filter == other.filter && search == other.search && window == other.window;
    }
};

// " WHERE ..." for the conditions, with their values appended to `values` in the same order;
// `extra` (the program's own condition text, no values) is joined to them. Empty without any.
QString whereClause(const EntryConditions &conditions, QVariantList &values,
                    const QString &extra = QString());

// Every row with the entry columns, in table order.
SqlStatement allEntries(const QString &entryColumns);

// Values of `column` with their number of rows, their bytes and their share of the rows, under
// the search and the time window of `conditions` (its filter value is not a condition of the
// counts: they are what it is pressed in), in the given order; values the order ranks alike
// follow each other by value, ascending. The bytes are a TOTAL(), a real that cannot overflow
// however large the sizes.
SqlStatement valueCounts(const QString &column, const EntryConditions &conditions,
                         const Order &order);

// Single rows with `columns` under the conditions.
SqlStatement entries(const QString &columns, const EntryConditions &conditions, const Order &order);

// Groups with `columns` and their number of rows under the count alias. Groups the order ranks
// alike follow each other by the `groupBy` columns, ascending.
SqlStatement groupedEntries(const QString &columns, const EntryConditions &conditions,
                            const QString &groupBy, const Order &order);

// The row(s) with this id; `id` is null when the id text is not a whole number, which matches
// no row.
SqlStatement detailOfRow(const QString &detailColumns, const QString &idText);

} // namespace ReportStatements

// A statement's result read as the union of ranges of rowids, each range by a statement of its
// own on a connection of its own. `text` reads one range: its first two parameters are the
// range's first rowid and the rowid after its last, then come `values`.
struct RangeReading
{
    enum class Kind {
        // Each range gives the values of `column` and each row's bytes (rowBytes); the result is
        // each value with its number of rows, its bytes and its share (`column`, then the count,
        // bytes and share aliases), in `order`, as the statement's own.
        Counts,
        // Each range gives the keys of its first `rows` rows in the statement's order: the id
        // (which is the rowid wherever ranges are read), the sort key (`column`) and the id
        // again. The first `rows` rows of all ranges in `order`, then the id ascending, begin
        // the statement's result.
        FirstRows,
        // Each range gives the time (`column`) of each of its rows; the result is the activity
        // chart's span and bucket counts, as Activity::Tally::rows() gives them.
        Times,
        // Each range gives the id, then the values of the `keys` columns; the result is each
        // group of equal `groupBy` values (the lowest id among its rows, then its `keys`, then its
        // rows under the count alias), in `order`, then by the `groupBy` columns, ascending.
        Groups,
    };

    Kind kind = Kind::Counts;
    QString column;
    ReportStatements::Order order;
    QString text;
    QVariantList values;
    int rows = 0;
    // Groups: the columns each range gives after the id, and those that make a group.
    QStringList keys;
    QStringList groupBy;
    // Counts of a column that holds a new value in nearly every row: the ranges spill them to
    // disk at once instead of counting them in memory first.
    bool manyValues = false;
};

// A statement of single report rows as a list of their keys: the rowids of the rows its
// conditions find, in its order. The runner chooses the column that holds the rowid.
struct KeyReading
{
    // The columns a page of the view shows.
    QString columns;
    // " WHERE ..." or nothing; its values are the statement's.
    QString where;
    // " ORDER BY ..." or nothing for table order, which the open's view pages through by rowid.
    QString order;
};
