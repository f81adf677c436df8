// The "Filters" panel: the values of one column with their number of rows.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>

using namespace ReportStatements;

void MainWindow::on_filterComboBox_currentIndexChanged(int index)
{
    if (!reportDatabase().isOpen())
        return;
    if (const std::optional<ChooserColumn> chosen = chooserColumn(index)) {
        filterColumn = chosen->name;
        filterColumnLabel = chosen->label;
    }
    setBusy(true);
    filterModel->setQuery(runStatement(
        valueCounts(filterColumn, std::nullopt, {QString(countAlias), orderWord(true)})));
    setBusy(false);
    filterModel->setHeaderData(0, Qt::Horizontal, filterColumnLabel, Qt::EditRole);
    filterModel->setHeaderData(1, Qt::Horizontal, connectionLabel, Qt::EditRole);
    ui->filterView->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    ui->filterView->setColumnWidth(0, 200);
    ui->filterView->setColumnWidth(1, 100);
    ui->filterSearchCriteriaLabel->setText(QString());
}

void MainWindow::on_filterSearchButton_clicked()
{
    ui->filterSearchCriteriaLabel->setText(ui->filterSearchEdit->text());
    const Search search{filterColumn, filterSearchMode(), ui->filterSearchCriteriaLabel->text()};
    setBusy(true);
    filterModel->setQuery(
        runStatement(valueCounts(filterColumn, search, {QString(countAlias), orderWord(false)})));
    ui->filterView->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    setBusy(false);
}

// The header has already moved its indicator to the clicked section; the database sorts.
void MainWindow::sortFilterByColumn(int column)
{
    const QString word =
        orderWord(ui->filterView->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder);
    QSqlQuery probe(reportDatabase());
    probe.prepare(fieldProbe(filterColumn).text);
    QHash<int, QString> sectionNames = queryFieldNames(std::move(probe));
    sectionNames.insert(int(sectionNames.size()), countAlias);

    setBusy(true);
    const Order order{sectionNames.value(column), word};
    const QString criteria = ui->filterSearchCriteriaLabel->text();
    std::optional<Search> search;
    if (!criteria.isEmpty())
        search = Search{filterColumn, filterSearchMode(), criteria};
    filterModel->setQuery(runStatement(valueCounts(filterColumn, search, order)));
    setBusy(false);
}

void MainWindow::on_filterSearchClearButton_clicked()
{
    // A changed index has counted the first column through the index signal already.
    const bool indexUnchanged = ui->filterComboBox->currentIndex() == 0;
    ui->filterComboBox->setCurrentIndex(0);
    if (indexUnchanged)
        on_filterComboBox_currentIndexChanged(0);
    ui->filterSearchEdit->clear();
    ui->filterSearchEdit->setFocus(Qt::OtherFocusReason);
    ui->filterLikeRadio->setChecked(true);
    ui->groupEntryCheckBox->setChecked(false);
    filterValue = QString();
    ui->filterSearchCriteriaLabel->clear();
    ui->entrySearchCriteriaLabel->clear();
}

void MainWindow::on_searchFilterAction_triggered()
{
    ui->filterSearchEdit->setFocus(Qt::OtherFocusReason);
}

ReportStatement::SearchMode MainWindow::filterSearchMode() const
{
    return ui->filterLikeRadio->isChecked() ? ReportStatement::SearchMode::Like
                                            : ReportStatement::SearchMode::Exact;
}
