// "Show Results as Grouped": one row per address, machine and user with its number of accesses.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStatusBar>

using namespace ReportStatements;

namespace {
constexpr int statusMessageMs = 3000;
} // namespace

// The grouping leaves out the pressed value's own column, which is the same in every group.
QString MainWindow::groupingColumns()
{
    const QString pressedColumn = filterRowIsCurrent() ? filterColumn : QString();
    QString message = tr("Showing results as grouped by %1, %2, %3, %4")
                          .arg(usernameLabel, urlLabel, callerMacLabel, callerIpLabel);
    if (pressedColumn == QLatin1String("url")) {
        message = tr("Showing results as grouped by %1, %2, %3")
                      .arg(usernameLabel, callerMacLabel, callerIpLabel);
    } else if (pressedColumn == QLatin1String("callermac")) {
        message = tr("Showing results as grouped by %1, %2, %3")
                      .arg(usernameLabel, urlLabel, callerIpLabel);
    }
    statusBar()->showMessage(message, statusMessageMs);
    return ReportCatalogue::groupingColumns(pressedColumn);
}

void MainWindow::labelCountColumn()
{
    entryModel->setHeaderData(ReportCatalogue::groupedColumnCount - 1, Qt::Horizontal, connectionLabel,
                              Qt::EditRole);
}

void MainWindow::on_groupEntryCheckBox_clicked(bool checked)
{
    if (!ui->entrySearchCriteriaLabel->text().isEmpty()) {
        on_entrySearchButton_clicked();
        return;
    }
    std::optional<ValueFilter> filter;
    if (filterRowIsCurrent()) {
        if (const std::optional<ChooserColumn> chosen =
                chooserColumn(ui->filterComboBox->currentIndex()))
            filter = ValueFilter{chosen->name, filterValue};
    }
    setBusy(true);
    int section = 1;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (checked) {
        const QString groupBy = groupingColumns();
        installOnEntryQuery(groupedEntries(ReportCatalogue::groupedEntryColumns, filter,
                                           std::nullopt, groupBy,
                                           {QString(countAlias), Qt::DescendingOrder}));
        section = ReportCatalogue::groupedSortSection;
        order = Qt::DescendingOrder;
    } else {
        installOnEntryQuery(entries(ReportCatalogue::entryColumns, filter, std::nullopt,
                                    {QStringLiteral("datet"), Qt::AscendingOrder}));
    }
    setBusy(false);
    ui->entryView->horizontalHeader()->setSortIndicator(section, order);
    if (checked)
        labelCountColumn();
    entryConditionsChanged();
}

void MainWindow::runGroupedSearch(const Search &search)
{
    const QString groupBy = groupingColumns();
    installOnEntryQuery(groupedEntries(ReportCatalogue::groupedEntryColumns, currentValueFilter(),
                                       search, groupBy, {QString(countAlias), Qt::DescendingOrder}));
    labelCountColumn();
}

void MainWindow::runGroupedSort(int column, Qt::SortOrder order)
{
    const QString groupBy = groupingColumns();
    installOnEntryQuery(groupedEntries(ReportCatalogue::groupedEntryColumns, currentValueFilter(),
                                       std::nullopt, groupBy,
                                       {ReportCatalogue::groupedColumnNames().value(column), order}));
    labelCountColumn();
}

// Follows the installed result's columns, not the check box: both can differ until the next query.
void MainWindow::setViewMode()
{
    QTableView *view = ui->entryView;
    const bool grouped = entryModel->columnCount() == ReportCatalogue::groupedColumnCount;
    const QStringList labels = layoutLabels(grouped);
    for (int column = 1; column <= labels.size(); ++column)
        entryModel->setHeaderData(column, Qt::Horizontal, labels.at(column - 1), Qt::EditRole);
    if (grouped) {
        view->setColumnWidth(1, 200);
        for (int column = 2; column <= 5; ++column)
            view->setColumnWidth(column, 120);
        ui->detailTree->clear();
        return;
    }
    view->setColumnWidth(2, 200);
    view->setColumnWidth(1, 120);
    view->setColumnWidth(6, 120);
}

QStringList MainWindow::layoutLabels(bool grouped) const
{
    if (grouped)
        return {urlLabel, callerIpLabel, usernameLabel, callerMacLabel, connectionLabel};
    return {datetLabel,     urlLabel,    callerIpLabel, usernameLabel,
            callerMacLabel, actionLabel, sizeLabel,     mimeTypeLabel};
}
