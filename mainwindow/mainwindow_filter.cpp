// The "Filters" panel: the values of one column with their number of rows.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"
#include "valuedisplay.h"

#include <QHeaderView>
#include <QSignalBlocker>

using namespace ReportStatements;

void MainWindow::countChosenColumn(int index)
{
    if (!reportOpen)
        return;
    const QString shownColumn = filterColumn;
    const QString shownLabel = filterColumnLabel;
    if (const std::optional<ChooserColumn> chosen = chooserColumn(index)) {
        filterColumn = chosen->name;
        filterColumnLabel = chosen->label;
    }
    const QString label = filterColumnLabel;
    runCounts(valueCounts(filterColumn, {std::nullopt, std::nullopt, timeWindow},
                          {QString(countAlias), Qt::DescendingOrder}),
              tr("Counting %1...").arg(label), [this, label] {
                  filterTable.model->setHeaderData(0, Qt::Horizontal, label, Qt::EditRole);
                  const QStringList counted = filterSectionNames().mid(1);
                  for (int section = 1; section <= counted.size(); ++section)
                      filterTable.model->setHeaderData(
                          section, Qt::Horizontal, labelOf(counted.at(section - 1)), Qt::EditRole);
                  ui->filterView->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
                  fitFilterColumns();
                  Criteria::clearSearch(ui->filterSearchCriteriaLabel);
              });
    // A cancelled count leaves the values of the column shown, and the chooser names it.
    undoOnCancel(filterTable, [this, shownColumn, shownLabel] {
        filterColumn = shownColumn;
        filterColumnLabel = shownLabel;
        const QSignalBlocker blocker(ui->filterComboBox);
        ui->filterComboBox->setCurrentIndex(
            int(ReportCatalogue::chooserColumns().indexOf(shownColumn)));
    });
}

void MainWindow::searchFilterValues()
{
    const QString text = ui->filterSearchEdit->text();
    const Search search{filterColumn, filterSearchMode(), text};
    runCounts(valueCounts(filterColumn, {std::nullopt, search, timeWindow},
                          {QString(countAlias), Qt::AscendingOrder}),
              tr("Searching %1...").arg(filterColumnLabel), [this, text] {
                  Criteria::show(ui->filterSearchCriteriaLabel, text);
                  ui->filterView->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
              });
}

// The header has already moved its indicator to the clicked section; the database sorts.
void MainWindow::sortFilterByColumn(int column)
{
    const Order order{filterSectionNames().value(column),
                      ui->filterView->horizontalHeader()->sortIndicatorOrder()};
    const QString criteria = Criteria::of(ui->filterSearchCriteriaLabel);
    std::optional<Search> search;
    if (!criteria.isEmpty())
        search = Search{filterColumn, filterSearchMode(), criteria};
    runCounts(valueCounts(filterColumn, {std::nullopt, search, timeWindow}, order),
              tr("Sorting by %1...")
                  .arg(filterTable.model->headerData(column, Qt::Horizontal).toString()));
}

// The filter table's sections: the counted column, then its rows, bytes and share.
QStringList MainWindow::filterSectionNames() const
{
    return {filterColumn, QString(countAlias), QString(bytesAlias), QString(shareAlias)};
}

// The list's values belong to the column it counts from the moment it is shown, whatever the
// chooser says meanwhile: a value pressed in it is searched under that column.
void MainWindow::runCounts(const SqlStatement &statement, const QString &what,
                           const ShownHandler &shown)
{
    runTable(filterTable, statement, what, [this, column = filterColumn, shown] {
        filterTable.shownColumn = column;
        if (shown)
            shown();
    });
}

// "Show All Entries": the first column's values, and every entry of the report as single rows,
// so that the table, the check box, the criteria, the export and the chart all say the same.
void MainWindow::showAllEntries()
{
    const bool wasGrouped = ui->groupEntryCheckBox->isChecked();
    const Criteria::Shown criteria = Criteria::saved(ui->entrySearchCriteriaLabel);
    const WindowFields window = windowFields();
    // No value is pressed from now on, also before the new list is there.
    ui->filterView->selectionModel()->clear();
    // The window ends before anything is read again.
    clearTimeWindow();
    // A changed index has counted the first column through the index signal already.
    const bool indexUnchanged = ui->filterComboBox->currentIndex() == 0;
    ui->filterComboBox->setCurrentIndex(0);
    if (indexUnchanged)
        countChosenColumn(0);
    ui->filterSearchEdit->clear();
    ui->filterSearchEdit->setFocus(Qt::OtherFocusReason);
    ui->filterLikeRadio->setChecked(true);
    ui->groupEntryCheckBox->setChecked(false);
    filterValue = QVariant();
    Criteria::clearSearch(ui->filterSearchCriteriaLabel);
    Criteria::clearSearch(ui->entrySearchCriteriaLabel);
    loadAllEntries();
    // A cancelled reading leaves the rows shown, and the check box and criteria with them.
    undoOnCancel(entryTable, [this, wasGrouped, criteria, window] {
        ui->groupEntryCheckBox->setChecked(wasGrouped);
        Criteria::restore(ui->entrySearchCriteriaLabel, criteria);
        restoreWindowFields(window);
    });
    // The window stays in force however little of the reading was cancelled.
    undoOnCancel(filterTable, [this, window] { restoreWindowFields(window); });
}

void MainWindow::focusFilterSearch()
{
    ui->filterSearchEdit->setFocus(Qt::OtherFocusReason);
}

SearchMode MainWindow::filterSearchMode() const
{
    return ui->filterLikeRadio->isChecked() ? SearchMode::Like : SearchMode::Exact;
}

bool MainWindow::filterRowIsCurrent() const
{
    return ui->filterView->currentIndex().isValid();
}
