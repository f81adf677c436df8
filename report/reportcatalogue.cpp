#include "reportcatalogue.h"
#include "reportstatements.h"

namespace ReportCatalogue {

namespace {
QStringList names(QLatin1StringView list)
{
    return QString(list).split(QStringLiteral(", "));
}
} // namespace

QStringList chooserColumns()
{
    return {QStringLiteral("username"), QStringLiteral("callerip"), QStringLiteral("url"),
            QStringLiteral("callermac"), QStringLiteral("datet")};
}

QStringList entryColumnNames()
{
    return names(entryColumns);
}

QStringList groupedColumnNames()
{
    return names(groupedEntryColumns) << QString(ReportStatements::countAlias);
}

QStringList detailColumnNames()
{
    return names(detailColumns);
}

QString groupingColumns(const QString &filterColumn)
{
    if (filterColumn == QLatin1String("url"))
        return QStringLiteral("callermac, callerip, username");
    if (filterColumn == QLatin1String("callermac"))
        return QStringLiteral("url, callerip, username");
    return QStringLiteral("url, callermac, callerip, username");
}

} // namespace ReportCatalogue
