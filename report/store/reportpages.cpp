/*
 * Turns a range of view positions into rows through a read-only connection that is opened at the
 * first read and then kept. Each read runs in one transaction and goes by the source's kind: a
 * rowid range in a copy, a noted page start in table order, or one lookup for each listed key. The
 * statements are prepared once and reused, and all three ways fetch their rows through the same
 * stepping loop, which resets the statement when it ends.
 */
#include "reportpages.h"
#include "sqlitevalue.h"

#include <sqlite3.h>

namespace {
// A page waits this long for another program's lock, so that the window never waits longer.
constexpr int pageBusyTimeoutMs = 250;
} // namespace

ReportPages::ReportPages(const ResultSource &result) : source(result), keys(result.file) {}

bool ReportPages::connect()
{
    if (db)
        return true;
    const bool copy = source.kind == ResultSource::Kind::Copy;
    int flags = SQLITE_OPEN_READONLY;
    // Only the report's name can be a URI; a copy is always opened by its plain path.
    if (!copy && source.uri)
        flags |= SQLITE_OPEN_URI;
    db = Sqlite::Connection::open(copy ? source.file : source.reportName, flags, failure);
    if (!db)
        return false;
    // Otherwise SQLite may checkpoint a database in WAL mode when its last connection closes.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), pageBusyTimeoutMs);
    return true;
}

QList<QVariantList> ReportPages::read(qint64 first, qint64 count, int &missing)
{
    missing = 0;
    failure = {};
    QList<QVariantList> rows;
    if (!connect())
        return rows;
    // One read for the whole page: its rows are of one state of the report, and the lock ends
    // with it.
    db.exec("BEGIN");
    bool read = false;
    switch (source.kind) {
    case ResultSource::Kind::Copy:
        read = readCopy(first, count, rows);
        break;
    case ResultSource::Kind::TableOrder:
        read = readTableOrder(first, count, rows);
        break;
    case ResultSource::Kind::Keys:
        read = readKeys(first, count, rows, missing);
        break;
    case ResultSource::Kind::None:
        break;
    }
    // Runs after a failed read too, since an open transaction would make the next BEGIN fail.
    db.exec("COMMIT");
    // A page that fails halfway gives no rows at all, so the caller never gets part of it as a
    // result.
    if (!read)
        rows.clear();
    return rows;
}

bool ReportPages::readCopy(qint64 first, qint64 count, QList<QVariantList> &rows)
{
    // The table order uses this same member with other SQL; the source's kind stays the same for
    // the object's life, so the two never mix.
    if (!fromKey) {
        fromKey = Sqlite::Statement::prepare(
            db.get(),
            QStringLiteral("SELECT * FROM %1 WHERE rowid BETWEEN ?1 AND ?2").arg(source.table),
            failure);
        if (!fromKey)
            return false;
    }
    fromKey.reset();
    // Positions count from 0 and the copy's rowids from 1: position 256 with a count of 256 reads
    // rowids 257 to 512.
    fromKey.bindInt64(1, first + 1);
    fromKey.bindInt64(2, first + count);
    return readRows(fromKey, rows, count);
}

bool ReportPages::readTableOrder(qint64 first, qint64 count, QList<QVariantList> &rows)
{
    const qint64 page = first / TableOrderIndex::pageRows;
    qint64 start = 0;
    // A page the count has not reached yet is no failure: it gives no rows and no error text.
    if (!source.tableOrder || !source.tableOrder->pageStart(page, start))
        return true;
    if (!fromKey) {
        fromKey = Sqlite::Statement::prepare(
            db.get(),
            QStringLiteral("SELECT %1 FROM access_report WHERE %2 >= ?1 ORDER BY %2 LIMIT ?2")
                .arg(source.columns, source.keyColumn),
            failure);
        if (!fromKey)
            return false;
    }
    // A read that does not start at a page start skips the page's rows before it.
    const qint64 skip = first - page * TableOrderIndex::pageRows;
    fromKey.reset();
    fromKey.bindInt64(1, start);
    fromKey.bindInt64(2, skip + count);
    QList<QVariantList> pageRows;
    if (!readRows(fromKey, pageRows, skip + count))
        return false;
    rows = pageRows.mid(skip);
    return true;
}

bool ReportPages::readKeys(qint64 first, qint64 count, QList<QVariantList> &rows, int &missing)
{
    if (!byKey) {
        byKey =
            Sqlite::Statement::prepare(db.get(),
                                       QStringLiteral("SELECT %1 FROM access_report WHERE %2 = ?1")
                                           .arg(source.columns, source.keyColumn),
                                       failure);
        if (!byKey)
            return false;
    }
    // One lookup for each key keeps the order of the list. A missing row leaves no gap, so the
    // rows after it move up.
    for (const qint64 key : keys.read(first, count)) {
        byKey.reset();
        byKey.bindInt64(1, key);
        const qsizetype before = rows.size();
        if (!readRows(byKey, rows, 1))
            return false;
        missing += rows.size() == before ? 1 : 0;
    }
    return true;
}

bool ReportPages::readRows(Sqlite::Statement &statement, QList<QVariantList> &rows, qint64 limit)
{
    int step = SQLITE_ROW;
    qint64 read = 0;
    while (read < limit && (step = statement.step()) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(statement.columnCount());
        for (int column = 0; column < statement.columnCount(); ++column)
            row << SqliteValue::column(statement.get(), column);
        rows << row;
        ++read;
    }
    // Reaching the limit leaves the step at SQLITE_ROW, which is as good an end as SQLITE_DONE.
    const bool failed = step != SQLITE_ROW && step != SQLITE_DONE;
    if (failed)
        failure = Sqlite::lastError(db.get());
    // A statement left at a row would keep the report's read lock after the page.
    statement.reset();
    return !failed;
}
