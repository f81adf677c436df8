// The "Entry Detail" tree: the account fields of one pressed row, read again by its id.
#include "mainwindow.h"
#include "reportcatalogue.h"
#include "ui_mainwindow.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTreeWidgetItem>

void MainWindow::on_entryView_pressed(const QModelIndex &index)
{
    if (ui->groupEntryCheckBox->isChecked())
        return;
    const QString id = entryModel->index(index.row(), 0).data(Qt::DisplayRole).toString();
    setBusy(true);
    QSqlQuery query = runStatement(ReportStatements::detailOfRow(ReportCatalogue::detailColumns, id));
    const QSqlRecord record = query.record();
    ui->detailTree->clear();
    while (query.next()) {
        for (int field = 0; field < record.count(); ++field) {
            const QString name = record.fieldName(field);
            QString value = query.value(field).toString();
            // The report keeps an address as its site and the rest; show the whole address.
            if (name == QLatin1String("link"))
                value = entryModel->index(index.row(), ReportCatalogue::addressSection).data(Qt::DisplayRole).toString()
                        + value;
            auto *item = new QTreeWidgetItem(ui->detailTree);
            item->setData(0, Qt::DisplayRole, columnLabels.value(name));
            item->setData(1, Qt::DisplayRole, value);
        }
    }
    setBusy(false);
}
