// The "Entry Detail" tree: the account fields of one pressed row, read again by its id.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"

#include <QSqlQueryModel>
#include <QTreeWidgetItem>

void MainWindow::on_entryView_pressed(const QModelIndex &index)
{
    if (ui->groupEntryCheckBox->isChecked())
        return;
    const QString id = entryModel->index(index.row(), 0).data(Qt::DisplayRole).toString();
    // The report keeps an address as its site and the rest; the tree shows the whole address.
    const QString site = entryModel->index(index.row(), ReportCatalogue::addressSection)
                             .data(Qt::DisplayRole)
                             .toString();
    runRowsStatement(ReportStatements::detailOfRow(ReportCatalogue::detailColumns, id),
                     tr("Reading the entry..."),
                     [this, site](const QList<QVariantList> &rows, const QString &error) {
                         if (!error.isEmpty()) {
                             ui->detailTree->clear();
                             showFailure(tr("The entry could not be read: %1").arg(error));
                             return;
                         }
                         clearFailure();
                         showDetail(rows, site);
                     });
}

void MainWindow::showDetail(const QList<QVariantList> &rows, const QString &site)
{
    const QStringList names = ReportCatalogue::detailColumnNames();
    ui->detailTree->clear();
    for (const QVariantList &row : rows) {
        for (int field = 0; field < names.size() && field < row.size(); ++field) {
            const QString &name = names.at(field);
            QString value = row.at(field).toString();
            if (name == QLatin1String("link"))
                value = site + value;
            auto *item = new QTreeWidgetItem(ui->detailTree);
            item->setData(0, Qt::DisplayRole, columnLabels.value(name));
            item->setData(1, Qt::DisplayRole, value);
        }
    }
    ui->detailTree->resizeColumnToContents(0);
}
