// "Export Report": the entry result as a CSV file, streamed row by row from the database.
#include "mainwindow.h"
#include "csvexport.h"
#include "csvrowstream.h"
#include "exporttarget.h"
#include "reportcatalogue.h"
#include "reportconnection.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStatusBar>

void MainWindow::on_exportReportAction_triggered()
{
    if (!entryQuery)
        return;
    const QString fileName = askExportFileName();
    if (fileName.isEmpty())
        return;
    if (const std::optional<QString> refusal =
            ExportTarget::refusal(fileName, ReportConnection::reportFile(reportDatabase()))) {
        statusBar()->showMessage(
            tr("Export to %1 failed: %2").arg(QDir::toNativeSeparators(fileName), *refusal));
        return;
    }
    setBusy(true);

    // The statement last run through the entry panel with its bound values, run again once the
    // file is chosen and read forward only, so that no row is held after it is written. The rows
    // are read through the SQLite API, since a value read through QSqlQuery costs more than the
    // rest of writing it.
    sqlite3 *db = ReportConnection::sqliteHandle(reportDatabase());
    CsvRowStream rows(db, entryQuery->lastQuery(), entryQuery->boundValues());
    std::optional<QStringList> header;
    if (csvContainsHeaders)
        header = exportHeaderTexts(rows.fieldCount());
    const Csv::ExportResult result = Csv::exportToFile(rows, fileName, header, delimiter);

    const QString shownName = QDir::toNativeSeparators(fileName);
    if (result.written) {
        const int shown = int(qMin<qint64>(result.rows, INT_MAX));
        statusBar()->showMessage(tr("Exported %n row(s) to %1.", nullptr, shown).arg(shownName));
    } else {
        const QString reason = db ? result.error : tr("The report is not open.");
        statusBar()->showMessage(tr("Export to %1 failed: %2").arg(shownName, reason));
    }
    setBusy(false);
}

QString MainWindow::askExportFileName()
{
    QString selectedFilter;
    return QFileDialog::getSaveFileName(this, tr("Export Report"), QStringLiteral("report.csv"),
                                        tr("Comma Separated Values File (*.csv);;All Files (*)"),
                                        &selectedFilter, QFileDialog::DontUseNativeDialog);
}

// The titles of the exported columns 1 to fieldCount - 1. The re-run statement can have the
// other layout than the table shows (a value pressed after grouping); its titles are then the
// ones the table gives that layout.
QStringList MainWindow::exportHeaderTexts(int fieldCount) const
{
    QStringList titles;
    if (entryModel->columnCount() == fieldCount) {
        for (int section = 1; section < fieldCount; ++section)
            titles << entryModel->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    } else {
        titles = layoutLabels(fieldCount == ReportCatalogue::groupedColumnCount).mid(0, qMax(0, fieldCount - 1));
    }
    return titles;
}
