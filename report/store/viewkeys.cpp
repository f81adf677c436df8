/*
 * Lists which report rows a view shows and in what order, as page starts of the table order or as
 * a file of sorted keys. listKeys reads the column names, publishes the view's source and then
 * fills it, so rows can be shown while the listing goes on. For a sorted view a second thread may
 * write the first screen's keys early; it shares one KeyListWriter with the statement's listing
 * without a lock, so it is joined before the first row's handler looks at the writer.
 */
#include "viewkeys.h"
#include "backgroundpriority.h"
#include "rangereads.h"
#include "sortdirection.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <memory>
#include <thread>

namespace {

QStringList columnNames(sqlite3_stmt *statement)
{
    QStringList names;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        names << QString::fromUtf8(sqlite3_column_name(statement, column));
    return names;
}

// Writes the keys of the first rows of all ranges, in the statement's order, into the key list;
// false when it could not. SQLite orders them, in memory, so that they compare as in the
// statement; the ranges give at most a screen each.
bool writeFirstKeys(const RangeReading &reading, const RangeReads::Rows &rows,
                    KeyListWriter &writer)
{
    Sqlite::Error error;
    const Sqlite::Connection merge = Sqlite::Connection::open(
        QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    // The columns have no declared type, so each value keeps its storage class and the number 10
    // does not compare as the text '10'.
    if (!merge || !merge.exec("CREATE TABLE first (k, s, i)"))
        return false;
    Sqlite::Statement insert = Sqlite::Statement::prepare(
        merge.get(), QStringLiteral("INSERT INTO first VALUES (?,?,?)"), error);
    for (const std::vector<sqlite3_value *> &row : rows.rows) {
        if (!insert || row.size() != 3)
            return false;
        for (int column = 0; column < 3; ++column)
            sqlite3_bind_value(insert.get(), column + 1, row[size_t(column)]);
        if (insert.step() != SQLITE_DONE)
            return false;
        // Without the reset the next row's binds would fail, as the statement has been stepped.
        insert.reset();
    }
    // Equal s fall back to ascending i in either direction: descending with a limit of 2, (k 7, s
    // 5, i 2), (k 3, s 5, i 1) and (k 9, s 8, i 4) give 9, then 3.
    Sqlite::Statement first = Sqlite::Statement::prepare(
        merge.get(),
        QStringLiteral("SELECT k FROM first ORDER BY s%1, i ASC LIMIT %2")
            .arg(Store::direction(reading.order))
            .arg(reading.rows),
        error);
    QString reason;
    while (first && first.step() == SQLITE_ROW) {
        if (!writer.append(sqlite3_column_int64(first.get(), 0), reason))
            return false;
    }
    return first && writer.flush(reason);
}

// The keys of a sort's first screen, read in ranges on a thread of its own and written into the
// key list while the statement itself still sorts.
class EarlyScreen
{
public:
    EarlyScreen(ViewRun &run, const RangeReading &reading, const RangeReads::Ranges &ranges,
                const QString &table, const QStringList &columns, KeyListWriter &writer)
        : reads(run.report.rangeConnector()), watch(run.cancel.interrupts(&reads))
    {
        // Started once the cancel's watch covers the reads. The reading, ranges, table and columns
        // are copied; run and writer are references and must outlive the join in finish().
        thread = std::thread([this, &run, reading, ranges, table, columns, &writer] {
            lowerThisThreadsPriority();
            RangeReads::Rows rows;
            QString error;
            if (reads.firstRows(reading, ranges, rows, error) == RangeReads::Outcome::Done
                && writeFirstKeys(reading, rows, writer) && writer.count() > 0
                && !run.isCancelled()) {
                // Reached only with the whole screen written and no cancel, so a partial screen
                // leaves the count at 0. Progress is called directly because run.show would set
                // the plain bool announced from this thread.
                written = writer.count();
                run.progress(table, columns, written);
            }
        });
    }
    EarlyScreen(const EarlyScreen &) = delete;
    EarlyScreen &operator=(const EarlyScreen &) = delete;
    ~EarlyScreen() { finish(); }

    // Stops the ranges if they still run; the keys written then, if any.
    qint64 finish()
    {
        // Only the first call joins; later ones, the destructor's included, just return the count,
        // which needs no lock after the join.
        if (thread.joinable()) {
            reads.interrupt();
            thread.join();
            watch.end();
        }
        return written;
    }

private:
    RangeReads reads;
    RequestCancel::Watch watch;
    qint64 written = 0;
    std::thread thread;
};

} // namespace

namespace ViewKeys {

QString listKeys(ViewRun &run, const SqlStatement &statement, const QString &table,
                 QStringList &columns, qint64 &rows)
{
    run.interrupted = false;
    rows = 0;
    sqlite3 *report = run.report.connection();
    run.release(table);
    Sqlite::Error error;
    {
        // The columns a page shows, as the statement names them.
        const Sqlite::Statement select = Sqlite::Statement::prepare(report, statement.text, error);
        if (!select)
            return error.text;
        columns = columnNames(select.get());
    }
    ResultSource source = sourceOf(run, statement, table);
    KeyListing listing(
        KeyListing::Context{report, run.report.keyColumn(), [&run] { return run.isCancelled(); },
                            [&](qint64 listed) { run.show(table, columns, listed); }});
    if (source.kind == ResultSource::Kind::TableOrder) {
        auto index = std::make_shared<TableOrderIndex>();
        // The stored source shares this index, so the page starts added later are reachable
        // through it.
        source.tableOrder = index;
        run.sources.set(table, source);
        error = listing.listTableOrder(*index, rows);
    } else {
        run.sources.set(table, source);
        error = listSortedKeys(run, statement, table, columns, listing, rows);
        // The stored source holds the same flag, so setting it here reaches its copies. After an
        // error it stays false.
        if (!error.isError())
            source.keysListed->store(true);
    }
    run.interrupted = error.isInterrupt();
    if (error.isError())
        run.release(table);
    return error.isError() ? error.text : QString();
}

ResultSource sourceOf(const ViewRun &run, const SqlStatement &statement, const QString &table)
{
    ResultSource source;
    // Needs statement.keys to be set. In table order keysListed stays null, and tableOrder is left
    // for listKeys to fill.
    source.kind =
        statement.keys->order.isEmpty() ? ResultSource::Kind::TableOrder : ResultSource::Kind::Keys;
    source.file = run.keysOf(table);
    source.reportName = run.report.connectedName();
    source.uri = run.report.readAsImmutable();
    source.keyColumn = run.report.keyColumn();
    source.columns = statement.keys->columns;
    source.statement = statement;
    source.madeFrom = run.report.openedAs();
    if (source.kind == ResultSource::Kind::Keys)
        source.keysListed = std::make_shared<std::atomic<bool>>(false);
    return source;
}

Sqlite::Error listSortedKeys(ViewRun &run, const SqlStatement &statement, const QString &table,
                             const QStringList &columns, KeyListing &listing, qint64 &rows)
{
    KeyListWriter writer(run.keysOf(table));
    QString reason;
    if (!writer.open(reason))
        return {SQLITE_CANTOPEN, reason};
    sqlite3 *report = run.report.connection();
    // Declared before early, so on each way out the thread is joined before the connection's read
    // ends.
    const auto endRead = qScopeGuard([report] {
        if (!sqlite3_get_autocommit(report))
            sqlite3_exec(report, "COMMIT", nullptr, nullptr, nullptr);
    });
    std::unique_ptr<EarlyScreen> early;
    if (const std::optional<RangeReads::Ranges> ranges = run.rangesFor(statement);
        ranges && statement.ranges->kind == RangeReading::Kind::FirstRows)
        early =
            std::make_unique<EarlyScreen>(run, *statement.ranges, *ranges, table, columns, writer);
    // The statement's first row comes once it has sorted: the ranges' keys are its first.
    const auto firstRow = [&]() -> qint64 {
        // The count returned is how many of the statement's leading rows are already in the list.
        const qint64 skip = early ? early->finish() : 0;
        // Keys present with a count of 0 come from a screen that broke off or was cancelled; left
        // in place, they would stand before the statement's own.
        if (skip == 0 && writer.count() > 0)
            writer.clear(reason);
        return skip;
    };
    Sqlite::Error error = listing.listKeys(statement, writer, firstRow, rows);
    // The handler may not have run, as when the statement fails before its first row, so the
    // thread is stopped here too.
    if (early)
        early->finish();
    // A failed clear shows only in its reason; an error of the listing itself takes precedence.
    if (!error.isError() && !reason.isEmpty())
        error = {SQLITE_IOERR, reason};
    return error;
}

} // namespace ViewKeys
