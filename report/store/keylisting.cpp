#include "keylisting.h"

#include <QElapsedTimer>

#include <sqlite3.h>

namespace {
constexpr qint64 firstScreenRows = ReportStatements::firstScreenRows;
constexpr qint64 progressIntervalMs = 250;

Sqlite::Error interrupted()
{
    return {SQLITE_INTERRUPT, QStringLiteral("interrupted")};
}
} // namespace

QString KeyListing::keyStatement(const KeyReading &keys, const QString &keyColumn)
{
    const QString order =
        keys.order.isEmpty() ? QStringLiteral(" ORDER BY %1").arg(keyColumn) : keys.order;
    return QStringLiteral("SELECT %1 FROM access_report%2").arg(keyColumn, keys.where) + order;
}

Sqlite::Error KeyListing::listTableOrder(TableOrderIndex &index, qint64 &rows)
{
    rows = 0;
    return run(
        keyStatement(KeyReading{}, context.keyColumn), {},
        [&](qint64 key, Sqlite::Error &) {
            index.noteRow(rows, key);
            return true;
        },
        {}, rows);
}

Sqlite::Error KeyListing::listKeys(const SqlStatement &statement, KeyListWriter &writer,
                                   const std::function<qint64()> &firstRow, qint64 &rows)
{
    rows = 0;
    bool first = true;
    qint64 skip = 0;
    QString reason;
    const auto failed = [&](Sqlite::Error &error) {
        error = {SQLITE_IOERR, reason};
        return false;
    };
    Sqlite::Error error = run(
        keyStatement(*statement.keys, context.keyColumn), statement.values,
        [&](qint64 key, Sqlite::Error &failure) {
            if (first) {
                first = false;
                skip = firstRow ? firstRow() : 0;
            }
            // The first rows came from the ranges already.
            if (rows < skip)
                return true;
            return writer.append(key, reason) || failed(failure);
        },
        [&](Sqlite::Error &failure) { return writer.flush(reason) || failed(failure); }, rows);
    if (!error.isError() && !writer.flush(reason))
        failed(error);
    return error;
}

// Steps the statement and hands each key to `take`, counting the rows; the progress comes at the
// first screen and then every quarter second, each time after `sync` has made the keys so far
// readable.
Sqlite::Error KeyListing::run(const QString &text, const QVariantList &values,
                              const std::function<bool(qint64, Sqlite::Error &)> &take,
                              const std::function<bool(Sqlite::Error &)> &sync, qint64 &rows)
{
    Sqlite::Error error;
    Sqlite::Statement statement = Sqlite::Statement::prepare(context.report, text, error);
    if (!statement)
        return error;
    statement.bindAll(values);
    // SQLite forgets an interrupt that comes while no statement runs.
    if (context.cancelled())
        return interrupted();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int step = SQLITE_ROW;
    while ((step = statement.step()) == SQLITE_ROW) {
        if (!take(sqlite3_column_int64(statement.get(), 0), error))
            return error;
        ++rows;
        if (rows == firstScreenRows
            || ((rows & 1023) == 0 && sinceProgress.elapsed() >= progressIntervalMs)) {
            if (context.cancelled())
                return interrupted();
            if (sync && !sync(error))
                return error;
            context.progress(rows);
            sinceProgress.restart();
        }
    }
    if (step != SQLITE_DONE) {
        error = Sqlite::lastError(context.report);
        // An interrupt meant for another statement of the connection reads as a plain one.
        return error.isInterrupt() && context.cancelled() ? interrupted() : error;
    }
    if (context.cancelled())
        return interrupted();
    return {};
}
