// "Export Report": the entry result as a CSV file, streamed row by row from the database.
#include "mainwindow.h"
#include "csvfield.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStatusBar>

namespace {
// Written to the file in pieces of about this size.
constexpr qsizetype exportChunkBytes = 1 << 16;
} // namespace

void MainWindow::on_exportReportAction_triggered()
{
    if (!entryQuery)
        return;
    // The statement last run through the entry panel, with its bound values, read forward
    // only so that no row is held after it is written.
    QSqlQuery query(reportDatabase());
    query.setForwardOnly(true);
    query.prepare(entryQuery->lastQuery());
    for (const QVariant &value : entryQuery->boundValues())
        query.addBindValue(value);
    query.exec();

    const QString fileName = askExportFileName();
    if (fileName.isEmpty())
        return;
    setBusy(true);

    // A complete export replaces the file; a failed one leaves what was there.
    QSaveFile file(fileName);
    qint64 rows = 0;
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        const int fieldCount = query.record().count();
        QByteArray chunk;
        if (csvContainsHeaders)
            chunk += Csv::line(exportHeaderTexts(fieldCount), delimiter).toUtf8();
        QString line;
        while (written && query.next()) {
            line.clear();
            for (int field = 1; field < fieldCount; ++field) {
                if (field > 1)
                    line += delimiter;
                Csv::appendField(line, query.value(field).toString());
            }
            line += QLatin1Char('\n');
            chunk += line.toUtf8();
            ++rows;
            if (chunk.size() >= exportChunkBytes) {
                written = file.write(chunk) == chunk.size();
                chunk.clear();
            }
        }
        // A read that stops on an error has not reached every row.
        written = written && !query.lastError().isValid() && file.write(chunk) == chunk.size();
        written = written ? file.commit() : (file.cancelWriting(), false);
    }

    const QString shownName = QDir::toNativeSeparators(fileName);
    if (written) {
        statusBar()->showMessage(tr("Exported %n row(s) to %1.", nullptr, int(qMin<qint64>(rows, INT_MAX))).arg(shownName));
    } else {
        const QString reason = query.lastError().isValid() ? query.lastError().text()
                                                           : file.errorString();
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
        titles = layoutLabels(fieldCount == groupedColumnCount).mid(0, qMax(0, fieldCount - 1));
    }
    return titles;
}
