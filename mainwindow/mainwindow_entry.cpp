// The "Entries" panel: the rows of the pressed value, the entry search and header sorting.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QSqlQueryModel>

using namespace ReportStatements;


std::optional<MainWindow::ChooserColumn> MainWindow::chooserColumn(int index) const
{
    switch (index) {
    case 0:
        return ChooserColumn{QStringLiteral("username"), usernameLabel};
    case 1:
        return ChooserColumn{QStringLiteral("callerip"), callerIpLabel};
    case 2:
        return ChooserColumn{QStringLiteral("url"), urlLabel};
    case 3:
        return ChooserColumn{QStringLiteral("callermac"), callerMacLabel};
    case 4:
        return ChooserColumn{QStringLiteral("datet"), datetLabel};
    default:
        return std::nullopt;
    }
}

std::optional<ValueFilter> MainWindow::currentValueFilter() const
{
    if (!filterRowIsCurrent())
        return std::nullopt;
    return ValueFilter{filterColumn, filterValue};
}

void MainWindow::on_filterView_pressed(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    filterValue = filterModel->index(ui->filterView->currentIndex().row(), 0)
                      .data(Qt::DisplayRole)
                      .toString();
    if (ui->groupEntryCheckBox->isChecked())
        ui->groupEntryCheckBox->setChecked(false);
    setBusy(true);
    // A query of its own: entryQuery keeps its last statement for the export.
    entryModel->setQuery(
        runStatement(entries(entryColumns, ValueFilter{filterColumn, filterValue}, std::nullopt,
                             {QStringLiteral("datet"), orderWord(false)})));
    ui->entryView->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    ui->entrySearchCriteriaLabel->clear();
    setBusy(false);
}

void MainWindow::on_entryComboBox_currentIndexChanged(int index)
{
    if (const std::optional<ChooserColumn> chosen = chooserColumn(index))
        entrySearchColumn = chosen->name;
}

void MainWindow::on_entrySearchButton_clicked()
{
    ui->entrySearchCriteriaLabel->setText(ui->entrySearchEdit->text());
    const QString text = ui->entrySearchCriteriaLabel->text();
    if (text.isEmpty())
        return;
    QHeaderView *header = ui->entryView->horizontalHeader();
    header->setSortIndicatorShown(false);
    setBusy(true);
    const Search search{entrySearchColumn, entrySearchMode(), text};
    if (ui->groupEntryCheckBox->isChecked()) {
        runGroupedSearch(search);
    } else {
        Order order{entryColumnBySection.value(header->sortIndicatorSection()), entryOrderWord()};
        if (header->sortIndicatorSection() == groupedSortSection)
            order = {QStringLiteral("datet"), orderWord(false)};
        installOnEntryQuery(entries(entryColumns, currentValueFilter(), search, order));
    }
    setBusy(false);
}

void MainWindow::on_entrySearchClearButton_clicked()
{
    ui->entrySearchEdit->clear();
    ui->entrySearchCriteriaLabel->clear();
    ui->entryComboBox->setCurrentIndex(2);
}

void MainWindow::on_searchEntryAction_triggered()
{
    ui->entrySearchEdit->setFocus(Qt::OtherFocusReason);
}

// The header has already moved its indicator to the clicked section; the database sorts. A
// search in force is never combined with a header click.
void MainWindow::sortEntryByColumn(int column)
{
    QHeaderView *header = ui->entryView->horizontalHeader();
    if (!ui->entrySearchCriteriaLabel->text().isEmpty()) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    const QString word = entryOrderWord();
    setBusy(true);
    if (ui->groupEntryCheckBox->isChecked()) {
        runGroupedSort(column, word);
    } else {
        installOnEntryQuery(entries(entryColumns, currentValueFilter(), std::nullopt,
                                    {entryColumnBySection.value(column), word}));
    }
    setBusy(false);
}

ReportStatement::SearchMode MainWindow::entrySearchMode() const
{
    return ui->entryLikeRadio->isChecked() ? ReportStatement::SearchMode::Like
                                           : ReportStatement::SearchMode::Exact;
}

QString MainWindow::entryOrderWord() const
{
    return orderWord(ui->entryView->horizontalHeader()->sortIndicatorOrder()
                     == Qt::DescendingOrder);
}
