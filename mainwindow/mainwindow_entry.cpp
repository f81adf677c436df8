// The "Entries" panel: the rows of the pressed value, the entry search and header sorting.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"
#include "valuedisplay.h"

#include <QHeaderView>
#include <QItemSelectionModel>

using namespace ReportStatements;

std::optional<MainWindow::ChooserColumn> MainWindow::chooserColumn(int index) const
{
    const QStringList columns = ReportCatalogue::chooserColumns();
    if (index < 0 || index >= columns.size())
        return std::nullopt;
    return ChooserColumn{columns.at(index), labelOf(columns.at(index))};
}

std::optional<ValueFilter> MainWindow::currentValueFilter() const
{
    if (!filterRowIsCurrent())
        return std::nullopt;
    return ValueFilter{pressedColumn, filterValue};
}

void MainWindow::pressFilterValue(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QVariant shownValue = filterValue;
    const QString shownColumn = pressedColumn;
    const QPersistentModelIndex shownRow = shownFilterRow;
    const bool wasGrouped = ui->groupEntryCheckBox->isChecked();
    // The value as the report holds it, storage class and bytes; NULL stands for the rows without
    // a value.
    filterValue = filterTable.model->index(ui->filterView->currentIndex().row(), 0)
                      .data(SqliteValue::ValueRole);
    pressedColumn = filterTable.shownColumn;
    if (wasGrouped)
        ui->groupEntryCheckBox->setChecked(false);
    const QPersistentModelIndex pressed(filterTable.model->index(index.row(), 0));
    runEntries(
        [filter = ValueFilter{pressedColumn, filterValue},
         window = timeWindow](const QString &columns) {
            return entries(columns, {filter, std::nullopt, window},
                           {QStringLiteral("datet"), Qt::AscendingOrder});
        },
        tr("Reading entries..."),
        [this, pressed] {
            shownFilterRow = pressed;
            ui->entryView->horizontalHeader()->setSortIndicator(
                singleRowSection(QStringLiteral("datet")), Qt::AscendingOrder);
            Criteria::clearSearch(ui->entrySearchCriteriaLabel);
        });
    // A cancelled press leaves the entries of the value shown before, and the filter table and
    // the check box say which, so that the next search or grouping takes the same rows.
    undoOnCancel(entryTable, [this, shownValue, shownColumn, shownRow, wasGrouped] {
        filterValue = shownValue;
        pressedColumn = shownColumn;
        QItemSelectionModel *selection = ui->filterView->selectionModel();
        if (shownRow.isValid()) {
            selection->setCurrentIndex(shownRow, QItemSelectionModel::ClearAndSelect
                                                     | QItemSelectionModel::Rows);
        } else {
            selection->clearSelection();
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        if (wasGrouped)
            ui->groupEntryCheckBox->setChecked(true);
    });
}

void MainWindow::chooseEntrySearchColumn(int index)
{
    if (const std::optional<ChooserColumn> chosen = chooserColumn(index))
        entrySearchColumn = chosen->name;
}

void MainWindow::searchEntries()
{
    const QString text = ui->entrySearchEdit->text();
    if (text.isEmpty()) {
        Criteria::clearSearch(ui->entrySearchCriteriaLabel);
        return;
    }
    QHeaderView *header = ui->entryView->horizontalHeader();
    header->setSortIndicatorShown(false);
    const Search search{entrySearchColumn, entrySearchMode(), text};
    if (ui->groupEntryCheckBox->isChecked()) {
        runGroupedSearch(search);
        return;
    }
    // The indicator keeps the single-row sort while groups are shown; without one (the
    // grouped layout's own), the rows come by time.
    Order order{singleRowColumns().value(header->sortIndicatorSection()), entrySortOrder()};
    if (order.column.isEmpty())
        order = {QStringLiteral("datet"), Qt::AscendingOrder};
    runEntries([conditions = EntryConditions{currentValueFilter(), search, timeWindow},
                order](const QString &columns) { return entries(columns, conditions, order); },
               tr("Searching %1...").arg(ui->entryComboBox->currentText()),
               [this, text] { Criteria::show(ui->entrySearchCriteriaLabel, text); });
}

// A search that narrowed the rows (a typed one or a bar of the chart) ends in the table, the
// export and the chart alike: the rows are read again without it, in the layout shown.
void MainWindow::clearEntrySearch()
{
    const Criteria::Shown criteria = Criteria::saved(ui->entrySearchCriteriaLabel);
    ui->entrySearchEdit->clear();
    Criteria::clearSearch(ui->entrySearchCriteriaLabel);
    ui->entryComboBox->setCurrentIndex(
        int(ReportCatalogue::chooserColumns().indexOf(ReportCatalogue::defaultEntryChooserColumn)));
    // A search still on its way would narrow them once it is shown.
    if (!reportOpen || (!criteria.searched && entryTable.run.id == 0))
        return;
    runLayout(ui->groupEntryCheckBox->isChecked());
    undoOnCancel(entryTable,
                 [this, criteria] { Criteria::restore(ui->entrySearchCriteriaLabel, criteria); });
}

void MainWindow::focusEntrySearch()
{
    ui->entrySearchEdit->setFocus(Qt::OtherFocusReason);
}

// The header has already moved its indicator to the clicked section; the database sorts. A
// search in force is never combined with a header click.
void MainWindow::sortEntryByColumn(int column)
{
    QHeaderView *header = ui->entryView->horizontalHeader();
    if (!Criteria::of(ui->entrySearchCriteriaLabel).isEmpty()) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    const Qt::SortOrder order = entrySortOrder();
    if (ui->groupEntryCheckBox->isChecked()) {
        runGroupedSort(column, order);
        return;
    }
    runEntries([conditions = EntryConditions{currentValueFilter(), std::nullopt, timeWindow},
                sort = Order{singleRowColumns().value(column), order}](
                   const QString &columns) { return entries(columns, conditions, sort); },
               tr("Sorting by %1...")
                   .arg(entryTable.model->headerData(column, Qt::Horizontal).toString()));
}

SearchMode MainWindow::entrySearchMode() const
{
    return ui->entryLikeRadio->isChecked() ? SearchMode::Like : SearchMode::Exact;
}

Qt::SortOrder MainWindow::entrySortOrder() const
{
    return ui->entryView->horizontalHeader()->sortIndicatorOrder();
}
