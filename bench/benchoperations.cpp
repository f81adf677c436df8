#include "benchoperations.h"
#include "activitytally.h"
#include "reportcatalogue.h"
#include "reportconnection.h"

using namespace ReportStatements;

namespace BenchOperations {

QList<Operation> operations()
{
    QList<Operation> list{{QStringLiteral("open"), QStringLiteral("open report"), false}};
    for (const QString &column : chooserColumns())
        list << Operation{QStringLiteral("filter-") + column,
                          QStringLiteral("choose filter ") + column, false};
    list << Operation{QStringLiteral("press"), QStringLiteral("press top username"), false}
         << Operation{QStringLiteral("search"), QStringLiteral("entry search (like)"), false}
         << Operation{QStringLiteral("sort"), QStringLiteral("sort entries by header"), false}
         << Operation{QStringLiteral("group"), QStringLiteral("group, no filter row"), false}
         << Operation{QStringLiteral("group-sort"), QStringLiteral("grouped header sort"), false}
         << Operation{QStringLiteral("export"), QStringLiteral("export whole table"), true}
         << Operation{QStringLiteral("activity"), QStringLiteral("activity chart"), false}
         << Operation{QStringLiteral("commit"), QStringLiteral("other program commits"), false};
    return list;
}

QStringList chooserColumns()
{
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
    if (operationId.startsWith(QLatin1String("filter-")))
        return {valueCounts(operationId.mid(7), {}, byCountDescending)};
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
        SqlStatement span = Activity::spanStatement({});
        SqlStatement buckets = Activity::bucketCounts({}, facts.activityKind);
        span.ranges = buckets.ranges = Activity::chartStatement({}).ranges;
        return {span, buckets};
    }
    if (operationId == QLatin1String("export"))
        return {allEntries(entryColumns())};
    // "commit": another program writes; the window runs nothing.
    return {};
}

} // namespace BenchOperations
