/*
 * Writes the groups of an aggregation as rows of a scratch table. copy() gets the layout, lets a
 * Writer prepare one INSERT, and gives the aggregation a callback that passes each group to
 * Writer::add(). A transaction opens with the first row after a commit and closes at the first
 * screen, after enough time, or in finish(). A scope guard rolls back what is still open when
 * copy() returns, while rows committed earlier stay in the table.
 */
#include "groupcopy.h"
#include "groupkey.h"
#include "hashaggregation.h"
#include "sqlite.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <sqlite3.h>

namespace GroupCopy {

namespace {

constexpr qint64 firstScreenRows = ReportStatements::firstScreenRows;
constexpr qint64 commitIntervalMs = 250;

// Inserts each group as a row of the copy, committing as the copy of a statement does.
class Writer
{
public:
    Writer(const Target &to, const HashAggregation::Layout &shape) : target(to), layout(shape) {}

    bool prepare(QString &error)
    {
        QStringList parameters;
        for (int column = 0; column < target.columns.size(); ++column)
            parameters << QStringLiteral("?");
        Sqlite::Error failed;
        insert =
            Sqlite::Statement::prepare(target.scratch,
                                       QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                           .arg(target.table, parameters.join(QLatin1Char(','))),
                                       failed);
        error = failed.text;
        sinceCommit.start();
        return bool(insert);
    }

    bool add(const HashAggregation::Group &group, QString &error)
    {
        // Autocommit is on only outside a transaction, so the first row and the first one after
        // each commit begin a new one.
        if (sqlite3_get_autocommit(target.scratch) && !run("BEGIN", error))
            return false;
        for (int column = 0; column < int(layout.output.size()); ++column)
            bindColumn(column, group);
        if (insert.step() != SQLITE_DONE) {
            error = Sqlite::lastError(target.scratch).text;
            return false;
        }
        // SQLite takes new bindings only on a reset statement, so this must come before the next
        // group.
        insert.reset();
        ++rows;
        // The clock is read only at every 1024th row, which keeps it cheap. Past the first screen,
        // a commit therefore falls on rows 1024, 2048 and so on, once the interval has passed.
        if (rows == firstScreenRows
            || ((rows & 1023) == 0 && sinceCommit.elapsed() >= commitIntervalMs))
            return commit(error);
        return true;
    }

    // With no transaction open there is nothing left to commit: either no group came, or the last
    // one ended in a commit of its own.
    bool finish(QString &error) { return sqlite3_get_autocommit(target.scratch) || commit(error); }

    void rollBack()
    {
        if (!sqlite3_get_autocommit(target.scratch))
            sqlite3_exec(target.scratch, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    qint64 rows = 0;

private:
    // Layout columns count from 0, SQLite's parameters from 1. Key texts and blobs are bound
    // without a copy, so `group` must live until add() has stepped the insert.
    void bindColumn(int column, const HashAggregation::Group &group)
    {
        using Column = HashAggregation::Layout::Column;
        const HashAggregation::Layout::Output &output = layout.output[std::size_t(column)];
        switch (output.what) {
        case Column::Key:
            GroupKey::bind(insert.get(), column + 1, GroupKey::valueAt(group.key, output.key));
            break;
        case Column::Id:
        case Column::Count:
            insert.bindInt64(column + 1, output.what == Column::Id ? group.id : group.rows);
            break;
        case Column::Bytes:
        case Column::Share:
            sqlite3_bind_double(insert.get(), column + 1,
                                output.what == Column::Bytes ? group.bytes : group.share);
            break;
        }
    }

    bool run(const char *sql, QString &error)
    {
        if (sqlite3_exec(target.scratch, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        error = Sqlite::lastError(target.scratch).text;
        return false;
    }

    bool commit(QString &error)
    {
        if (!run("COMMIT", error))
            return false;
        // Told only after COMMIT succeeded, so the number never includes rows that a rollback
        // could still take away.
        if (target.progress)
            target.progress(rows);
        sinceCommit.restart();
        return true;
    }

    const Target &target;
    const HashAggregation::Layout &layout;
    Sqlite::Statement insert;
    QElapsedTimer sinceCommit;
};

} // namespace

bool applies(const RangeReading &reading, const QStringList &columns)
{
    return HashAggregation::layoutOf(reading, columns).has_value();
}

RangeReads::Outcome copy(RangeReads &reads, const RangeReading &reading,
                         const RangeReads::Ranges &ranges, const Target &target, qint64 &rows,
                         QString &error)
{
    rows = 0;
    const std::optional<HashAggregation::Layout> layout =
        HashAggregation::layoutOf(reading, target.columns);
    if (!layout)
        return RangeReads::Outcome::Failed;
    Writer writer(target, *layout);
    // Declared after the writer, so it runs before the writer is destroyed. After a successful
    // finish() it finds no transaction and does nothing.
    const auto rollBack = qScopeGuard([&writer] { writer.rollBack(); });
    if (!writer.prepare(error))
        return RangeReads::Outcome::Failed;
    HashAggregation aggregation(reads, target.folder, *layout);
    RangeReads::Outcome outcome = aggregation.run(
        reading, ranges,
        [&writer](const HashAggregation::Group &group, QString &failure) {
            return writer.add(group, failure);
        },
        error);
    if (outcome == RangeReads::Outcome::Done && !writer.finish(error))
        outcome = RangeReads::Outcome::Failed;
    // Counts the rows inserted, including those the guard is about to roll back, so it is the
    // table's size only when the outcome is Done.
    rows = writer.rows;
    // An interruption outranks the other outcomes, even that of a copy that finished or failed.
    return reads.interrupted() ? RangeReads::Outcome::Interrupted : outcome;
}

} // namespace GroupCopy
