/*
 * Turns an operation's id into the SQL that the operation runs and into the kind of view each
 * result fills. The id links three places: the list in operations(), the branches of statements()
 * and those of shownResults(). The latter two must give lists of the same length and order,
 * because results are matched by position. An operation's counted column steers both: the plain
 * counting operations need no branch of their own. Nothing is kept between calls; what depends on
 * the report comes in through the facts.
 */
#include "benchoperations.h"
#include "activitytally.h"
#include "reportcatalogue.h"
#include "reportconnection.h"

using namespace ReportStatements;

namespace BenchOperations {

QList<Operation> operations()
{
    // The third value marks an export, the fourth names the counted column. A new id also needs a
    // branch in statements(), unless it has a counted column and its counts are sorted by number,
    // highest first.
    QList<Operation> list{{QStringLiteral("open"), QStringLiteral("open report"), false}};
    // The categories are the operator's own question, below.
    for (const QString &column : chooserColumns()) {
        if (column != QLatin1String("category"))
            list << Operation{QStringLiteral("filter-") + column,
                              QStringLiteral("choose filter ") + column, false, column};
    }
    list << Operation{QStringLiteral("category-counts"), QStringLiteral("counts of categories"),
                      false, QStringLiteral("category")}
         << Operation{QStringLiteral("action-bytes"), QStringLiteral("actions by bytes"), false,
                      QStringLiteral("action")}
         << Operation{QStringLiteral("hour-usernames"), QStringLiteral("usernames in one hour"),
                      false, QStringLiteral("username")}
         << Operation{QStringLiteral("press"), QStringLiteral("press top username"), false}
         << Operation{QStringLiteral("search"), QStringLiteral("entry search (like)"), false}
         << Operation{QStringLiteral("sort"), QStringLiteral("sort entries by header"), false}
         << Operation{QStringLiteral("group"), QStringLiteral("group, no filter row"), false}
         << Operation{QStringLiteral("group-sort"), QStringLiteral("grouped header sort"), false}
         << Operation{QStringLiteral("export"), QStringLiteral("export whole table"), true}
         << Operation{QStringLiteral("activity"), QStringLiteral("activity chart"), false}
         << Operation{QStringLiteral("commit"), QStringLiteral("other program commits"), false};
    return list;
}

// Builds the list anew for each call and returns a copy, so the result outlives the list. An
// unknown id gives no value, which callers must check.
std::optional<Operation> operation(const QString &id)
{
    for (const Operation &candidate : operations()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

QString shownName(Shown shown)
{
    switch (shown) {
    // Both layouts belong to the same table, so they share a name; only the comparison tells them
    // apart.
    case Shown::EntryTable:
    case Shown::GroupedTable:
        return QStringLiteral("entry table");
    case Shown::FilterTable:
        return QStringLiteral("filter table");
    case Shown::ChartBars:
        return QStringLiteral("chart");
    case Shown::Nothing:
        break;
    }
    return {};
}

QList<Shown> shownResults(const QString &operationId)
{
    const std::optional<Operation> chosen = operation(operationId);
    // An export has a statement but no view to compare, and "commit" has no statement; an unknown
    // id ends here too.
    if (!chosen || chosen->exports || operationId == QLatin1String("commit"))
        return {};
    if (operationId == QLatin1String("open")) {
        // One Nothing for each read check, then the two tables. With two checks the list has four
        // entries, as statements() gives for "open".
        QList<Shown> shown(ReportConnection::readCheckStatements().size(), Shown::Nothing);
        return shown << Shown::EntryTable << Shown::FilterTable;
    }
    // The span chooses the buckets, whose counts are the bars.
    if (operationId == QLatin1String("activity"))
        return {Shown::Nothing, Shown::ChartBars};
    // Takes in "group" and "group-sort" by their common beginning; a new id that starts the same
    // way would land here as well.
    if (operationId.startsWith(QLatin1String("group")))
        return {Shown::GroupedTable};
    // Has to come before the last line: this operation has a counted column too, but gives two
    // results, and the last line would name only the filter table.
    if (operationId == QLatin1String("hour-usernames"))
        return {Shown::FilterTable, Shown::EntryTable};
    // "press", "search" and "sort" count no column and change the entry table; "filter-..."
    // operations, "category-counts" and "action-bytes" fill the filter table.
    return {chosen->countedColumn.isEmpty() ? Shown::EntryTable : Shown::FilterTable};
}

QStringList chooserColumns()
{
    // operations() makes one "filter-" entry for each of these columns except "category", so a
    // column added to the catalogue becomes a measured operation by itself.
    return ReportCatalogue::chooserColumns();
}

QString entryColumns()
{
    return ReportCatalogue::entryColumns;
}

QString groupedEntryColumns()
{
    return ReportCatalogue::groupedEntryColumns;
}

QString groupingColumns()
{
    return ReportCatalogue::groupingColumns(QString());
}

// The first branch that fits wins, and the order matters: "action-bytes" and "hour-usernames" have
// a counted column and must be caught before the general counting branch. An empty list means
// "commit" or an unknown id.
QList<SqlStatement> statements(const QString &operationId, const ReportFacts &facts)
{
    const Order byCountDescending{QString(countAlias), Qt::DescendingOrder};
    if (operationId == QLatin1String("open")) {
        // The program reads the schema and a first row before it shows anything.
        QList<SqlStatement> opening;
        for (const QString &check : ReportConnection::readCheckStatements())
            opening << SqlStatement{check, {}};
        return opening << allEntries(entryColumns())
                       << valueCounts(QStringLiteral("username"), {}, byCountDescending);
    }
    // A second click on the Bytes header of the counts: the most bytes first.
    if (operationId == QLatin1String("action-bytes"))
        return {
            valueCounts(QStringLiteral("action"), {}, {QString(bytesAlias), Qt::DescendingOrder})};
    // The hour typed into From and To and applied: the counts and the entries again, within it.
    if (operationId == QLatin1String("hour-usernames")) {
        // Only the time window is set; the value filter and the search stay empty. Both statements
        // use the same conditions, so the counts and the rows cover the same entries.
        const EntryConditions hour{std::nullopt, std::nullopt,
                                   TimeWindow{facts.hourFrom, facts.hourTo}};
        return {valueCounts(QStringLiteral("username"), hour, byCountDescending),
                entries(entryColumns(), hour, {QStringLiteral("id"), Qt::AscendingOrder})};
    }
    // Serves "category-counts" and each "filter-..." operation: "filter-username", for example,
    // counts the values of username, the most frequent first.
    if (const std::optional<Operation> counting = operation(operationId);
        counting && !counting->countedColumn.isEmpty())
        return {valueCounts(counting->countedColumn, {}, byCountDescending)};
    if (operationId == QLatin1String("press"))
        return {entries(entryColumns(),
                        {ValueFilter{QStringLiteral("username"), facts.topUsername}, std::nullopt},
                        {QStringLiteral("datet"), Qt::AscendingOrder})};
    if (operationId == QLatin1String("search"))
        return {entries(
            entryColumns(),
            {std::nullopt, Search{QStringLiteral("url"), SearchMode::Like, facts.searchText}},
            {QStringLiteral("id"), Qt::AscendingOrder})};
    if (operationId == QLatin1String("sort"))
        return {entries(entryColumns(), {}, {QStringLiteral("url"), Qt::AscendingOrder})};
    if (operationId == QLatin1String("group"))
        return {groupedEntries(groupedEntryColumns(), {}, groupingColumns(), byCountDescending)};
    // A header click in the grouped layout counts the filter column (username after opening);
    // a newly clicked section sorts ascending.
    if (operationId == QLatin1String("group-sort"))
        return {groupedEntries(groupedEntryColumns(), {}, groupingColumns(),
                               {QStringLiteral("url"), Qt::AscendingOrder})};
    // Tools > Activity over every entry: the span of the times, then the rows per bucket. The
    // program reads both in one pass over the rows' times, in ranges where they pay.
    if (operationId == QLatin1String("activity")) {
        // The bucket kind comes from the facts because both statements are built before either
        // runs, so the span's result cannot choose it here. It must be the kind that the whole
        // report's span leads to, or the bars would differ from the window's.
        SqlStatement span = Activity::spanStatement({});
        SqlStatement buckets = Activity::bucketCounts({}, facts.activityKind);
        span.ranges = buckets.ranges = Activity::chartStatement({}).ranges;
        return {span, buckets};
    }
    // The same statement that fills the entry table on opening, but here it is read to its last
    // row instead of for one screen.
    if (operationId == QLatin1String("export"))
        return {allEntries(entryColumns())};
    // "commit": another program writes; the window runs nothing.
    return {};
}

} // namespace BenchOperations
