#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

// The columns of access_report the views show, in the views' own order and positions. The window
// gives them their translated labels; the statements and the bench take the names from here.
namespace ReportCatalogue {

// The entry table: the id (hidden) and the eight columns of the single-row layout.
inline constexpr QLatin1StringView entryColumns{
    "id, datet, url, callerip, username, callermac, action, size, mimetype"};
// The grouped layout: the id, the four grouping columns and the count.
inline constexpr QLatin1StringView groupedEntryColumns{"id, url, callerip, username, callermac"};
// The detail tree's items, in item order.
inline constexpr QLatin1StringView detailColumns{
    "id, accountid, name, surname, socialid, link, method, weight, category, groupnum, retcode, "
    "groupname"};

// The five columns the filter and entry choosers offer, by chooser index.
QStringList chooserColumns();
// The entry chooser's column after opening and after Clear: the address.
inline constexpr int defaultEntryChooserIndex = 2;

// The column names of the entry table's sections in either layout; the grouped layout's last
// section is the count alias.
QStringList entryColumnNames();
QStringList groupedColumnNames();
QStringList detailColumnNames();

// The grouping of the grouped layout. It leaves out the pressed value's own column (`filterColumn`,
// empty when no value is pressed), which is the same in every group.
QString groupingColumns(const QString &filterColumn);

// The grouped layout's column count, and the sort section it parks the indicator on: one past
// the last column of the single-row layout.
inline constexpr int groupedColumnCount = 6;
inline constexpr int groupedSortSection = 9;
// The entry table's address column in the single-row and the grouped layout.
inline constexpr int addressSection = 2;
inline constexpr int groupedAddressSection = 1;
// The detail tree's "Address Detail" item: the full requested address.
inline constexpr int linkItemRow = 5;

} // namespace ReportCatalogue
