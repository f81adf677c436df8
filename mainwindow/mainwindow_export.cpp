// "Export Report": the rows the entry table shows as a CSV file, streamed from the report.
#include "mainwindow.h"
#include "exporttarget.h"
#include "statementworker.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QStatusBar>

// The export writes the result the entry table shows, with its columns and in its order: the
// view's statement run again on the report, or a grouped result's copy once it is whole.
void MainWindow::exportEntries()
{
    if (!reportOpen || !entryTable.worker)
        return;
    const QString fileName = askExportFileName();
    if (fileName.isEmpty())
        return;
    // The viewer never writes over the report it reads, nor over a device or a pipe.
    if (const std::optional<QString> refusal =
            ExportTarget::refusal(fileName, reportFileName, reportCanonicalName)) {
        showFailure(
            tr("Export to %1 failed: %2").arg(QDir::toNativeSeparators(fileName), *refusal));
        return;
    }
    // A result on its way to the table is the one the user asked for last: it is written once
    // the table shows it.
    if (entryTable.run.id != 0) {
        exportAfterRun = fileName;
        startProgress(tr("Exporting..."));
        return;
    }
    exportShownTable(fileName);
}

void MainWindow::exportShownTable(const QString &fileName)
{
    // The name may be the waiting export's own, which is cleared here.
    const QString target = fileName;
    exportAfterRun.clear();
    const QString shownName = QDir::toNativeSeparators(target);
    const ResultSource source = entryTable.model->source();
    if (source.kind == ResultSource::Kind::None) {
        showFailure(
            tr("Export to %1 failed: %2").arg(shownName, tr("The entries could not be read.")));
        return;
    }
    std::optional<QStringList> header;
    if (csvContainsHeaders)
        header = exportHeaderTexts();
    exportingName = shownName;
    // Report rows are exported at once by a worker of their own; a copy is written by the worker
    // that makes it, once it is whole.
    StatementWorker *exporter = source.readsReport() ? exportWorker.get() : entryTable.worker.get();
    exportRun = exporter->exportResult(source, target, header, delimiter);
    startProgress(tr("Exporting..."));
}

void MainWindow::exportFinished(quint64 id, bool written, qint64 rows, const QString &error,
                                bool cancelled)
{
    if (id != exportRun || id == 0)
        return;
    exportRun = 0;
    updateBusy();
    if (cancelled) {
        statusBar()->showMessage(tr("The export was cancelled."));
    } else if (written) {
        const int shown = int(qMin<qint64>(rows, INT_MAX));
        statusBar()->showMessage(
            tr("Exported %Ln row(s) to %1.", nullptr, shown).arg(exportingName));
    } else {
        showFailure(tr("Export to %1 failed: %2").arg(exportingName, error));
    }
}

QString MainWindow::askExportFileName()
{
    QString selectedFilter;
    return QFileDialog::getSaveFileName(this, tr("Export Report"), QStringLiteral("report.csv"),
                                        tr("Comma Separated Values File (*.csv);;All Files (*)"),
                                        &selectedFilter, QFileDialog::DontUseNativeDialog);
}

// The titles of the entry table's columns 1 and up, as it shows them.
QStringList MainWindow::exportHeaderTexts() const
{
    QStringList titles;
    for (int section = 1; section < entryTable.model->columnCount(); ++section)
        titles << entryTable.model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}
