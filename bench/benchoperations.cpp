#include "benchoperations.h"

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
         << Operation{QStringLiteral("export"), QStringLiteral("export whole table"), true};
    return list;
}

QStringList chooserColumns()
{
    return {QStringLiteral("username"), QStringLiteral("callerip"), QStringLiteral("url"),
            QStringLiteral("callermac"), QStringLiteral("datet")};
}

QString entryColumns()
{
    return QStringLiteral("id, datet, url, callerip, username, callermac, action, size, mimetype");
}

QString groupedEntryColumns()
{
    return QStringLiteral("id, url, callerip, username, callermac");
}

QString groupingColumns()
{
    return QStringLiteral("url, callermac, callerip, username");
}

QList<ReportStatement> statements(const QString &operationId, const ReportFacts &facts)
{
    const Order byCountDescending{QString(countAlias), orderWord(true)};
    if (operationId == QLatin1String("open"))
        return {allEntries(entryColumns()),
                valueCounts(QStringLiteral("username"), std::nullopt, byCountDescending)};
    if (operationId.startsWith(QLatin1String("filter-")))
        return {valueCounts(operationId.mid(7), std::nullopt, byCountDescending)};
    if (operationId == QLatin1String("press"))
        return {entries(entryColumns(), ValueFilter{QStringLiteral("username"), facts.topUsername},
                        std::nullopt, {QStringLiteral("datet"), orderWord(false)})};
    if (operationId == QLatin1String("search"))
        return {entries(entryColumns(), std::nullopt,
                        Search{QStringLiteral("url"), ReportStatement::SearchMode::Like,
                               facts.searchText},
                        {QStringLiteral("id"), orderWord(false)})};
    if (operationId == QLatin1String("sort"))
        return {entries(entryColumns(), std::nullopt, std::nullopt,
                        {QStringLiteral("url"), orderWord(false)})};
    if (operationId == QLatin1String("group"))
        return {groupedEntries(groupedEntryColumns(), QStringLiteral("url"), std::nullopt,
                               std::nullopt, groupingColumns(), byCountDescending)};
    // A header click in the grouped layout counts the filter column (username after opening);
    // a newly clicked section sorts ascending.
    if (operationId == QLatin1String("group-sort"))
        return {groupedEntries(groupedEntryColumns(), QStringLiteral("username"), std::nullopt,
                               std::nullopt, groupingColumns(),
                               {QStringLiteral("url"), orderWord(false)})};
    if (operationId == QLatin1String("export"))
        return {allEntries(entryColumns())};
    return {};
}

} // namespace BenchOperations
