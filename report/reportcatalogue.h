#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The columns of access_report as the views use them: one row per column, in the report's own
// order. The choosers, the entry table's headers, the detail tree and the grouping all read this
// table; the window translates the labels (context "MainWindow"), the statements and the bench
// take the names from here.
namespace ReportCatalogue {

// What a column is used for.
enum Use : unsigned {
    // Shown in the entry table's single-row layout unless the user hides it.
    Entry = 1,
    // An item of the detail tree.
    Detail = 2,
    // A column of the grouped layout and of its grouping.
    Grouped = 4,
};

struct Column
{
    QLatin1StringView name;
    // The untranslated label; QCoreApplication::translate("MainWindow", label) shows it.
    const char *label = nullptr;
    unsigned uses = 0;
    // The column's place in the filter and entry choosers, which count and search it; -1 for
    // a column they do not offer.
    int chooserRank = -1;
    // The column's place in the grouping's GROUP BY, which orders groups counted alike; -1 for
    // a column the grouping leaves out.
    int groupRank = -1;
    // Whether a pressed value of this column leaves it out of the grouping.
    bool leftOutWhenPressed = false;

    bool is(Use use) const { return (uses & use) != 0; }
};

// Every column of access_report, the id first.
const QList<Column> &columns();
std::optional<Column> column(const QString &name);
// The untranslated label of a column, or of the count alias; null for another name.
const char *labelOf(const QString &name);
// The count column's label.
const char *countLabel();

// Every column's name, and the columns with a use, in the report's order.
QStringList names();
QStringList namesWith(Use use);
// The id followed by `names`, as a select list.
QString selectList(const QStringList &names);

// The columns the filter and entry choosers offer, by chooser index.
QStringList chooserColumns();
// The entry chooser's column after opening and after Clear: the address.
inline const QString defaultEntryChooserColumn = QStringLiteral("url");

// The select lists of the entry table's single-row layout (as shown by default), of the grouped
// layout and of the detail tree; the grouped layout's last column is the count alias.
inline const QString entryColumns = selectList(namesWith(Entry));
inline const QString groupedEntryColumns = selectList(namesWith(Grouped));
inline const QString detailColumns = selectList(namesWith(Detail));

QStringList entryColumnNames();
QStringList groupedColumnNames();
QStringList detailColumnNames();

// The grouping of the grouped layout for a pressed value of `filterColumn` (empty when none is
// pressed), in GROUP BY order.
QStringList groupingColumnNames(const QString &filterColumn);
QString groupingColumns(const QString &filterColumn);

// The address: the column the entry table widens and the detail tree completes.
inline const QString addressColumn = QStringLiteral("url");
// The detail tree's "Address Detail" item: the rest of the requested address.
inline const QString linkColumn = QStringLiteral("link");

} // namespace ReportCatalogue
