// "Show Results as Grouped": one row per address, machine and user with its number of accesses.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"
#include "valuedisplay.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QStatusBar>

using namespace ReportStatements;

namespace {
constexpr int statusMessageMs = 3000;
} // namespace

// The grouping leaves out the pressed value's own column, which is the same in every group.
QString MainWindow::groupingColumns() const
{
    return ReportCatalogue::groupingColumns(filterRowIsCurrent() ? pressedColumn : QString());
}

// The message names the user first, then the other columns in the grouping's order.
QString MainWindow::groupingMessage() const
{
    QStringList columns =
        ReportCatalogue::groupingColumnNames(filterRowIsCurrent() ? pressedColumn : QString());
    const QString user = QStringLiteral("username");
    if (columns.removeOne(user))
        columns.prepend(user);
    QString message = columns.size() == 3 ? tr("Showing results as grouped by %1, %2, %3")
                                          : tr("Showing results as grouped by %1, %2, %3, %4");
    for (const QString &column : std::as_const(columns))
        message = message.arg(labelOf(column));
    return message;
}

void MainWindow::labelCountColumn()
{
    const int count = int(entryTable.model->result().columns.indexOf(QString(countAlias)));
    if (count >= 0)
        entryTable.model->setHeaderData(count, Qt::Horizontal, labelOf(QString(countAlias)),
                                        Qt::EditRole);
}

void MainWindow::showGrouped(bool checked)
{
    // A cancelled grouping leaves the layout shown, and the check box says which.
    const auto undoLater = qScopeGuard([this, checked] {
        undoOnCancel(entryTable, [this, checked] { ui->groupEntryCheckBox->setChecked(!checked); });
    });
    if (!Criteria::of(ui->entrySearchCriteriaLabel).isEmpty()) {
        searchEntries();
        return;
    }
    runLayout(checked);
}

// The rows of the pressed value (or of the whole report) without a search, in the layout asked
// for and in its first order: by time, or the largest groups first.
void MainWindow::runLayout(bool grouped)
{
    const EntryConditions conditions{currentValueFilter(), std::nullopt, timeWindow};
    if (!grouped) {
        runEntries(
            [conditions](const QString &columns) {
                return entries(columns, conditions, {QStringLiteral("datet"), Qt::AscendingOrder});
            },
            tr("Reading entries..."),
            [this] {
                ui->entryView->horizontalHeader()->setSortIndicator(
                    singleRowSection(QStringLiteral("datet")), Qt::AscendingOrder);
            });
        return;
    }
    const QString message = groupingMessage();
    runTable(entryTable,
             groupedEntries(ReportCatalogue::groupedEntryColumns, conditions, groupingColumns(),
                            {QString(countAlias), Qt::DescendingOrder}),
             tr("Grouping..."), [this, message] {
                 statusBar()->showMessage(message, statusMessageMs);
                 // The groups have no single-row sort: no section carries the indicator.
                 ui->entryView->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
                 labelCountColumn();
             });
}

void MainWindow::runGroupedSearch(const Search &search)
{
    const QString message = groupingMessage();
    runTable(entryTable,
             groupedEntries(ReportCatalogue::groupedEntryColumns,
                            {currentValueFilter(), search, timeWindow}, groupingColumns(),
                            {QString(countAlias), Qt::DescendingOrder}),
             tr("Grouping..."), [this, message, text = search.text] {
                 statusBar()->showMessage(message, statusMessageMs);
                 Criteria::show(ui->entrySearchCriteriaLabel, text);
                 labelCountColumn();
             });
}

void MainWindow::runGroupedSort(int column, Qt::SortOrder order)
{
    const QString message = groupingMessage();
    runTable(
        entryTable,
        groupedEntries(ReportCatalogue::groupedEntryColumns,
                       {currentValueFilter(), std::nullopt, timeWindow}, groupingColumns(),
                       {ReportCatalogue::groupedColumnNames().value(column), order}),
        tr("Sorting by %1...").arg(entryTable.model->headerData(column, Qt::Horizontal).toString()),
        [this, message] {
            statusBar()->showMessage(message, statusMessageMs);
            labelCountColumn();
        });
}

// Follows the installed result's columns, not the check box: both can differ until the next query.
void MainWindow::setViewMode()
{
    const QStringList columns = entryTable.model->result().columns;
    for (int column = 1; column < columns.size(); ++column)
        entryTable.model->setHeaderData(column, Qt::Horizontal, labelOf(columns.at(column)),
                                        Qt::EditRole);
    if (entryLayout() == 1)
        ui->detailTree->clear();
    fitEntryColumns();
}
