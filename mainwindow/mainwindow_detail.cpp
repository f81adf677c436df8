// The "Entry Detail" tree: the account fields of one pressed row, read again by its id.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "sqlitevalue.h"
#include "ui_mainwindow.h"
#include "valuetext.h"

#include <QTreeWidgetItem>

void MainWindow::showEntryDetail(const QModelIndex &index)
{
    if (ui->groupEntryCheckBox->isChecked())
        return;
    const auto whole = [this, &index](int column) {
        return SqliteValue::fromVariant(
                   entryTable.model->index(index.row(), column).data(SqliteValue::ValueRole))
            .text();
    };
    const QString id = whole(0);
    // The report keeps an address as its site and the rest; the tree shows the whole address,
    // with the site the table shows, or read with the row when the table does not show it.
    const int address = addressSection();
    const std::optional<QString> site =
        address >= 0 ? std::optional<QString>(whole(address)) : std::nullopt;
    runRowsStatement(
        ReportStatements::detailOfRow(ReportCatalogue::detailColumns + QStringLiteral(", ")
                                          + ReportCatalogue::addressColumn,
                                      id),
        tr("Reading the entry..."),
        [this, site, since = failuresShown](const QList<QVariantList> &rows, const QString &error) {
            if (!error.isEmpty()) {
                ui->detailTree->clear();
                showFailure(tr("The entry could not be read: %1").arg(error));
                return;
            }
            clearFailure(since);
            const QString readSite =
                rows.isEmpty() ? QString()
                               : SqliteValue::fromVariant(rows.constFirst().constLast()).text();
            showDetail(rows, site.value_or(readSite));
        });
}

void MainWindow::showDetail(const QList<QVariantList> &rows, const QString &site)
{
    const QStringList names = ReportCatalogue::detailColumnNames();
    ui->detailTree->clear();
    for (const QVariantList &row : rows) {
        for (int field = 0; field < names.size() && field < row.size(); ++field) {
            const QString &name = names.at(field);
            SqliteValue::Value value = SqliteValue::fromVariant(row.at(field));
            if (name == ReportCatalogue::linkColumn)
                value = SqliteValue::Value::fromText(site + value.text());
            auto *item = new QTreeWidgetItem(ui->detailTree);
            item->setData(0, Qt::DisplayRole, labelOf(name));
            item->setData(1, Qt::DisplayRole, ValueText::shown(value, ValueText::numbersOf(name)));
            item->setData(1, SqliteValue::ValueRole, QVariant::fromValue(value));
        }
    }
    ui->detailTree->resizeColumnToContents(0);
}
