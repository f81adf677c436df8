// "Export Report": the entry result as a CSV file, streamed row by row from the database.
#include "mainwindow.h"
#include "csvfield.h"
#include "csvrowstream.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStatusBar>

#include <sqlite3.h>

namespace {
// Written to the file in pieces of about this size.
constexpr qsizetype exportChunkBytes = 1 << 16;

// The report's own connection handle: the export reads its rows through the SQLite API, since a
// value read through QSqlQuery costs more than the rest of writing it. Qt's driver and the program
// link the same system SQLite library, so the handle is valid for its calls.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace

void MainWindow::on_exportReportAction_triggered()
{
    if (!entryQuery)
        return;
    const QString fileName = askExportFileName();
    if (fileName.isEmpty())
        return;
    setBusy(true);

    // The statement last run through the entry panel with its bound values, run again once the
    // file is chosen and read forward only, so that no row is held after it is written.
    sqlite3 *db = sqliteHandle(reportDatabase());
    CsvRowStream rows(db, entryQuery->lastQuery(), entryQuery->boundValues());

    // A complete export replaces the file; a failed one leaves what was there.
    QSaveFile file(fileName);
    qint64 rowCount = 0;
    bool written = rows.isValid() && file.open(QIODevice::WriteOnly);
    QString writeError = file.errorString();
    if (written) {
        const QByteArray separator = delimiter.toUtf8();
        QByteArray chunk;
        chunk.reserve(exportChunkBytes + (1 << 12));
        if (csvContainsHeaders)
            chunk += Csv::line(exportHeaderTexts(rows.fieldCount()), delimiter).toUtf8();
        while (written && rows.appendNextLine(chunk, separator)) {
            ++rowCount;
            if (chunk.size() >= exportChunkBytes) {
                written = file.write(chunk) == chunk.size();
                chunk.resize(0);
            }
        }
        // A read that stops on an error has not reached every row. QSaveFile::commit() does not
        // see a failure to write out its own buffer, so the last piece is flushed first; the
        // reason is taken before cancelling replaces it.
        written = written && rows.errorText().isEmpty() && file.write(chunk) == chunk.size()
                  && file.flush();
        writeError = file.errorString();
        if (!written)
            file.cancelWriting();
        else if (!(written = file.commit()))
            writeError = file.errorString();
    }

    const QString shownName = QDir::toNativeSeparators(fileName);
    if (written) {
        const int shown = int(qMin<qint64>(rowCount, INT_MAX));
        statusBar()->showMessage(tr("Exported %n row(s) to %1.", nullptr, shown).arg(shownName));
    } else {
        QString reason = db ? rows.errorText() : tr("The report is not open.");
        if (reason.isEmpty())
            reason = writeError;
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
