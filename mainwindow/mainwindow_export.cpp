// "Export Report": the entry result as a CSV file, streamed row by row from the database.
#include "mainwindow.h"
#include "csvfield.h"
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

#include <cstring>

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

void bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        sqlite3_bind_int64(statement, index, value.toLongLong());
    } else {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

bool isAscii(const unsigned char *text, int size)
{
    unsigned char any = 0;
    for (int i = 0; i < size; ++i)
        any |= text[i];
    return any < 0x80;
}

// Whether the report stores its text as UTF-8, so that an ASCII text read as UTF-8 is the stored
// text itself.
bool storesUtf8(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    bool utf8 = false;
    if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        utf8 = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "UTF-8")
               == 0;
    sqlite3_finalize(statement);
    return utf8;
}

// Appends one value as a quoted field, written as QSqlQuery would give it as text: an ASCII text
// of a UTF-8 report is copied as it is, any other text is read as UTF-16 the way Qt reads it (so
// that odd bytes in a report are written the same way), numbers and blobs as their QVariant text.
void appendValue(QByteArray &chunk, QString &scratch, sqlite3_stmt *statement, int column,
                 bool utf8)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        chunk += "\"\"";
        return;
    case SQLITE_FLOAT:
        scratch.clear();
        Csv::appendField(scratch, QVariant(sqlite3_column_double(statement, column)).toString());
        chunk += scratch.toUtf8();
        return;
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, column));
        scratch.clear();
        Csv::appendField(scratch,
                         QString::fromUtf8(blob, sqlite3_column_bytes(statement, column)));
        chunk += scratch.toUtf8();
        return;
    }
    default:
        break;
    }
    // Integers are read as their decimal text, which is ASCII.
    const unsigned char *text = utf8 || sqlite3_column_type(statement, column) == SQLITE_INTEGER
                                    ? sqlite3_column_text(statement, column)
                                    : nullptr;
    const int size = text ? sqlite3_column_bytes(statement, column) : 0;
    if (!text || !isAscii(text, size)) {
        const auto *utf16 = static_cast<const QChar *>(sqlite3_column_text16(statement, column));
        scratch.clear();
        Csv::appendField(scratch, QStringView(utf16, sqlite3_column_bytes16(statement, column) / 2));
        chunk += scratch.toUtf8();
        return;
    }
    const char *begin = reinterpret_cast<const char *>(text);
    const char *const end = begin + size;
    chunk += '"';
    while (const void *found = std::memchr(begin, '"', size_t(end - begin))) {
        const char *quote = static_cast<const char *>(found);
        chunk.append(begin, quote + 1 - begin);
        chunk += '"';
        begin = quote + 1;
    }
    chunk.append(begin, end - begin);
    chunk += '"';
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

    // The statement last run through the entry panel with its bound values, run again after
    // the file is chosen and read forward only, so that no row is held after it is written.
    sqlite3 *db = sqliteHandle(reportDatabase());
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = entryQuery->lastQuery().toUtf8();
    bool prepared = db
                    && sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement,
                                          nullptr)
                           == SQLITE_OK;
    if (prepared) {
        const QVariantList values = entryQuery->boundValues();
        for (int i = 0; i < values.size(); ++i)
            bindValue(statement, i + 1, values.at(i));
    }

    // A complete export replaces the file; a failed one leaves what was there.
    QSaveFile file(fileName);
    qint64 rows = 0;
    int stepped = SQLITE_DONE;
    bool written = prepared && file.open(QIODevice::WriteOnly);
    QString writeError = file.errorString();
    if (written) {
        const int fieldCount = sqlite3_column_count(statement);
        const QByteArray separator = delimiter.toUtf8();
        QByteArray chunk;
        chunk.reserve(exportChunkBytes + (1 << 12));
        QString scratch;
        const bool utf8 = storesUtf8(db);
        if (csvContainsHeaders)
            chunk += Csv::line(exportHeaderTexts(fieldCount), delimiter).toUtf8();
        while (written && (stepped = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int field = 1; field < fieldCount; ++field) {
                if (field > 1)
                    chunk += separator;
                appendValue(chunk, scratch, statement, field, utf8);
            }
            chunk += '\n';
            ++rows;
            if (chunk.size() >= exportChunkBytes) {
                written = file.write(chunk) == chunk.size();
                chunk.resize(0);
            }
        }
        // A read that stops on an error has not reached every row. QSaveFile::commit() does not
        // see a failure to write out its own buffer, so the last piece is flushed first; the
        // reason is taken before cancelling replaces it.
        written = written && stepped == SQLITE_DONE && file.write(chunk) == chunk.size()
                  && file.flush();
        writeError = file.errorString();
        if (!written)
            file.cancelWriting();
        else if (!(written = file.commit()))
            writeError = file.errorString();
    }
    const QString readError = !prepared || (stepped != SQLITE_ROW && stepped != SQLITE_DONE)
                                  ? (db ? QString::fromUtf8(sqlite3_errmsg(db))
                                        : tr("The report is not open."))
                                  : QString();
    sqlite3_finalize(statement);

    const QString shownName = QDir::toNativeSeparators(fileName);
    if (written) {
        const int shownRows = int(qMin<qint64>(rows, INT_MAX));
        statusBar()->showMessage(tr("Exported %n row(s) to %1.", nullptr, shownRows).arg(shownName));
    } else {
        const QString reason = !readError.isEmpty() ? readError : writeError;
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
