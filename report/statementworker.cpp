#include "statementworker.h"
#include "csvexport.h"
#include "csvrowstream.h"
#include "reportconnection.h"
#include "sqlitevalue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QHash>

#include <sqlite3.h>

#include <atomic>

namespace {

// Rows copied before the view first shows the result: the first screen of a table.
constexpr qint64 firstScreenRows = 256;
// Later rows become readable for the view in commits about this far apart.
constexpr qint64 commitIntervalMs = 250;
// How long a statement waits for another program's lock before it fails.
constexpr int busyTimeoutMs = 2000;

QString errorText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

sqlite3_stmt *prepare(sqlite3 *db, const SqlStatement &statement)
{
    sqlite3_stmt *prepared = prepare(db, statement.text);
    for (int i = 0; prepared && i < statement.values.size(); ++i)
        SqliteValue::bind(prepared, i + 1, statement.values.at(i));
    return prepared;
}

QStringList columnNames(sqlite3_stmt *statement)
{
    QStringList names;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        names << QString::fromUtf8(sqlite3_column_name(statement, column));
    return names;
}

} // namespace

// Request ids are unique across every worker of the process, so that a result still on its way
// from a worker that is gone never passes for one of its successor's.
namespace {
std::atomic<quint64> nextRequestId{1};
} // namespace

struct StatementWorker::Shared
{
    // Requests with an id up to this one are cancelled.
    std::atomic<quint64> cancelledUpTo{0};
    // The connections a cancel interrupts; changed only under the lock.
    QMutex lock;
    sqlite3 *report = nullptr;
    sqlite3 *scratch = nullptr;

    bool isCancelled(quint64 id) const { return id <= cancelledUpTo.load(); }
};

class StatementWorker::Engine : public QObject
{
public:
    Engine(StatementWorker *worker, std::shared_ptr<Shared> state)
        : owner(worker), shared(std::move(state))
    {
    }
    ~Engine() override { closeAll(); }

    void open(quint64 id, const QString &fileName, bool check)
    {
        closeReport();
        reportName = fileName;
        // Taken before the open, so that a write between the two counts as a change.
        openedAs = ReportConnection::signature(fileName);
        const ReportConnection::OpenParameters parameters =
            ReportConnection::openParameters(fileName);
        readAsImmutable = parameters.immutable;
        QString error;
        sqlite3 *db = connect(parameters.databaseName, parameters.immutable, error);
        if (!db) {
            Q_EMIT owner->opened(id, error, false);
            return;
        }
        if (check)
            error = readProblem(db);
        if (!error.isEmpty()) {
            sqlite3_close(db);
            Q_EMIT owner->opened(id, error, true);
            return;
        }
        {
            QMutexLocker locker(&shared->lock);
            shared->report = db;
        }
        Q_EMIT owner->opened(id, QString(), true);
    }

    void runTable(quint64 id, const SqlStatement &statement)
    {
        QString table = QStringLiteral("r%1").arg(id);
        QStringList columns;
        qint64 rows = 0;
        QString error;
        int rereads = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            error = readCurrentReport();
            if (!error.isEmpty())
                break;
            const bool wasImmutable = readAsImmutable;
            announced = false;
            error = copy(id, statement, table, columns, rows);
            if (wasImmutable && !shared->isCancelled(id) && changedDuringRead()) {
                // The file changed under an immutable read: what it copied may mix both states
                // or end in an error. It is read again, into a table of its own, from the report
                // read as an ordinary one; the view switches to it at its first rows.
                if (error.isEmpty() && !announced)
                    release(table);
                table = QStringLiteral("r%1_%2").arg(id).arg(++rereads);
                --attempt;
                continue;
            }
            // An interrupt meant for the request before this one can still reach its first
            // statement; it is run once more.
            if (error.isEmpty() || shared->isCancelled(id) || !interrupted)
                break;
        }
        const bool cancelled = !error.isEmpty() && shared->isCancelled(id);
        Q_EMIT owner->tableFinished(id, table, columns, rows, error, cancelled);
    }

    void runRows(quint64 id, const SqlStatement &statement)
    {
        QList<QVariantList> rows;
        QString error;
        if (shared->isCancelled(id)) {
            error = QStringLiteral("interrupted");
        } else {
            error = readCurrentReport();
            const bool wasImmutable = readAsImmutable;
            if (error.isEmpty())
                error = readRows(statement, rows);
            // A change under an immutable read: read again from the report as it is now.
            if (wasImmutable && changedDuringRead()) {
                rows.clear();
                error = readCurrentReport();
                if (error.isEmpty())
                    error = readRows(statement, rows);
            }
            // A cancel that came before the first step reached no running statement.
            if (error.isEmpty() && shared->isCancelled(id))
                error = QStringLiteral("interrupted");
        }
        if (!error.isEmpty())
            rows.clear();
        Q_EMIT owner->rowsFinished(id, rows, error, !error.isEmpty() && shared->isCancelled(id));
    }

    void exportTable(quint64 id, const QString &table, const QString &fileName,
                     const std::optional<QStringList> &header, const QString &delimiter)
    {
        if (shared->isCancelled(id)) {
            Q_EMIT owner->exportFinished(id, false, 0, QStringLiteral("interrupted"), true);
            return;
        }
        sqlite3 *copyDb = copies.value(table);
        {
            QMutexLocker locker(&shared->lock);
            shared->scratch = copyDb;
        }
        const auto stopInterrupts = qScopeGuard([this] {
            QMutexLocker locker(&shared->lock);
            shared->scratch = nullptr;
        });
        CsvRowStream rows(copyDb, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table), {});
        QElapsedTimer sinceReport;
        sinceReport.start();
        const Csv::ExportResult result =
            Csv::exportToFile(rows, fileName, header, delimiter, [&](qint64 written) {
                if (sinceReport.elapsed() >= commitIntervalMs) {
                    Q_EMIT owner->exportProgress(id, written);
                    sinceReport.restart();
                }
                return !shared->isCancelled(id);
            });
        const bool cancelled = !result.written && shared->isCancelled(id);
        Q_EMIT owner->exportFinished(id, result.written, result.rows, result.error, cancelled);
    }

    // A copy no view shows any more goes with its file, at once whatever its size.
    void release(const QString &table)
    {
        sqlite3 *db = copies.take(table);
        {
            // A cancel must never reach a connection that is closed.
            QMutexLocker locker(&shared->lock);
            if (shared->scratch == db)
                shared->scratch = nullptr;
        }
        sqlite3_close(db);
        removeCopyFiles(owner->fileOf(table));
    }

    void closeAll()
    {
        closeReport();
        const QStringList tables = copies.keys();
        for (const QString &table : tables)
            release(table);
    }

private:
    static bool exec(sqlite3 *db, const QByteArray &sql) { return ::exec(db, sql.constData()); }
    static bool exec(sqlite3 *db, const char *sql) { return ::exec(db, sql); }

    // SQLite's reason when the report's schema or its table cannot be read, else empty.
    static QString readProblem(sqlite3 *db)
    {
        for (const QString &check : ReportConnection::readCheckStatements()) {
            sqlite3_stmt *probe = prepare(db, check);
            if (!probe)
                return errorText(db);
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(probe)) == SQLITE_ROW) {
            }
            sqlite3_finalize(probe);
            if (step != SQLITE_DONE)
                return errorText(db);
        }
        return {};
    }

    // Opens the report read-only with the worker's busy timeout and tuning; null with SQLite's
    // reason when it cannot.
    static sqlite3 *connect(const QString &databaseName, bool uri, QString &error)
    {
        int flags = SQLITE_OPEN_READONLY;
        if (uri)
            flags |= SQLITE_OPEN_URI;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(databaseName).constData(), &db, flags, nullptr)
            != SQLITE_OK) {
            error = db ? errorText(db) : QStringLiteral("out of memory");
            sqlite3_close(db);
            return nullptr;
        }
        // Whatever another program leaves in a log stays its own to move into the report.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db, busyTimeoutMs);
        for (const QString &tuning : ReportConnection::tuningStatements())
            exec(db, tuning.toUtf8().constData());
        return db;
    }

    // An immutable read trusts the file never to change; once another program has written it,
    // the report is read by its path as an ordinary one, which follows a writer's log and locks.
    // Empty when the connection reads the report as it is; otherwise why it cannot.
    QString readCurrentReport()
    {
        if (!shared->report)
            return QStringLiteral("The report is not open.");
        if (!readAsImmutable || !ReportConnection::changedSince(openedAs))
            return {};
        closeReport();
        readAsImmutable = false;
        QString error;
        sqlite3 *db = connect(reportName, false, error);
        if (!db)
            return error;
        QMutexLocker locker(&shared->lock);
        shared->report = db;
        return {};
    }

    bool changedDuringRead() const
    {
        return readAsImmutable && ReportConnection::changedSince(openedAs);
    }

    QString readRows(const SqlStatement &statement, QList<QVariantList> &rows)
    {
        sqlite3_stmt *prepared = prepare(shared->report, statement);
        if (!prepared)
            return errorText(shared->report);
        QString error;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(prepared)) == SQLITE_ROW) {
            QVariantList row;
            for (int column = 0; column < sqlite3_column_count(prepared); ++column)
                row << SqliteValue::column(prepared, column);
            rows << row;
        }
        if (step != SQLITE_DONE)
            error = errorText(shared->report);
        sqlite3_finalize(prepared);
        return error;
    }

    void closeReport()
    {
        QMutexLocker locker(&shared->lock);
        sqlite3_close(shared->report);
        shared->report = nullptr;
    }

    // Copies the rows of `statement` into `table`; SQLite's reason when it stopped, else empty.
    QString copy(quint64 id, const SqlStatement &statement, const QString &table,
                 QStringList &columns, qint64 &rows)
    {
        interrupted = false;
        rows = 0;
        sqlite3 *report = shared->report;
        if (!report)
            return QStringLiteral("The report is not open.");
        release(table);
        sqlite3 *scratch = openCopy(owner->fileOf(table));
        if (!scratch)
            return QStringLiteral("The viewer's scratch file cannot be written.");
        copies.insert(table, scratch);
        {
            QMutexLocker locker(&shared->lock);
            shared->scratch = scratch;
        }
        const auto stopInterrupts = qScopeGuard([this] {
            QMutexLocker locker(&shared->lock);
            shared->scratch = nullptr;
        });
        if (shared->isCancelled(id))
            return QStringLiteral("interrupted");
        sqlite3_stmt *select = prepare(report, statement);
        if (!select)
            return finish(report, nullptr, nullptr, table);
        columns = columnNames(select);
        QStringList definitions;
        QStringList parameters;
        for (int column = 0; column < columns.size(); ++column) {
            definitions << QStringLiteral("c%1").arg(column);
            parameters << QStringLiteral("?");
        }
        if (!exec(scratch, QStringLiteral("CREATE TABLE %1 (%2)")
                               .arg(table, definitions.join(QLatin1Char(',')))
                               .toUtf8()))
            return finish(scratch, select, nullptr, table);
        sqlite3_stmt *insert = prepare(scratch, QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                                    .arg(table, parameters.join(QLatin1Char(','))));
        if (!insert)
            return finish(scratch, select, nullptr, table);

        // SQLite forgets an interrupt that comes while none of the connection's statements runs,
        // so a cancel during the preparation is looked at once more here and after each row.
        if (shared->isCancelled(id)) {
            sqlite3_finalize(insert);
            sqlite3_finalize(select);
            release(table);
            interrupted = true;
            return QStringLiteral("interrupted");
        }
        QElapsedTimer sinceCommit;
        sinceCommit.start();
        exec(scratch, "BEGIN");
        int step = SQLITE_ROW;
        const int count = int(columns.size());
        while ((step = sqlite3_step(select)) == SQLITE_ROW) {
            for (int column = 0; column < count; ++column)
                sqlite3_bind_value(insert, column + 1, sqlite3_column_value(select, column));
            if (sqlite3_step(insert) != SQLITE_DONE) {
                sqlite3_reset(insert);
                exec(scratch, "ROLLBACK");
                return finish(scratch, select, insert, table);
            }
            sqlite3_reset(insert);
            ++rows;
            if (rows == firstScreenRows
                || ((rows & 1023) == 0 && sinceCommit.elapsed() >= commitIntervalMs)) {
                exec(scratch, "COMMIT");
                announced = true;
                Q_EMIT owner->tableProgress(id, table, columns, rows);
                exec(scratch, "BEGIN");
                sinceCommit.restart();
            }
            if (shared->isCancelled(id)) {
                step = SQLITE_INTERRUPT;
                break;
            }
        }
        // A result finished after its cancel is not shown either.
        if (step == SQLITE_DONE && shared->isCancelled(id))
            step = SQLITE_INTERRUPT;
        if (step != SQLITE_DONE) {
            const QString reason =
                step == SQLITE_INTERRUPT && sqlite3_errcode(report) != SQLITE_INTERRUPT
                    ? QStringLiteral("interrupted")
                    : errorText(report);
            interrupted = step == SQLITE_INTERRUPT;
            exec(scratch, "ROLLBACK");
            sqlite3_finalize(insert);
            sqlite3_finalize(select);
            release(table);
            return reason;
        }
        sqlite3_finalize(select);
        sqlite3_finalize(insert);
        exec(scratch, "COMMIT");
        return {};
    }

    // A file of the viewer's own for one result, rebuilt whenever it is needed: losing it in a
    // crash loses nothing. Its write-ahead log lets the view read while rows are being added, and
    // it is never checkpointed on close, since the file goes as a whole.
    static sqlite3 *openCopy(const QString &fileName)
    {
        removeCopyFiles(fileName);
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        exec(db, "PRAGMA journal_mode = WAL");
        exec(db, "PRAGMA synchronous = OFF");
        return db;
    }

    static void removeCopyFiles(const QString &fileName)
    {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(fileName + QLatin1String(suffix));
    }

    QString finish(sqlite3 *failed, sqlite3_stmt *select, sqlite3_stmt *insert,
                   const QString &table)
    {
        const QString reason = errorText(failed);
        interrupted = sqlite3_errcode(failed) == SQLITE_INTERRUPT;
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        release(table);
        return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    }

    StatementWorker *owner;
    std::shared_ptr<Shared> shared;
    // Each result's copy and the connection that wrote it, kept open while it is shown.
    QHash<QString, sqlite3 *> copies;
    bool interrupted = false;
    // Whether the running copy has shown its table to the view.
    bool announced = false;
    // The report as opened: its path, whether it is read as an immutable file, and the file's
    // signature then.
    QString reportName;
    bool readAsImmutable = false;
    ReportConnection::FileSignature openedAs;
};

StatementWorker::StatementWorker(const QString &scratchPrefix, QObject *parent)
    : QObject(parent), scratch(scratchPrefix), shared(std::make_shared<Shared>())
{
    engine = new Engine(this, shared);
    engine->moveToThread(&thread);
    thread.start();
}

StatementWorker::~StatementWorker()
{
    cancelAll();
    thread.quit();
    thread.wait();
    // The thread has ended: nothing else touches the engine now.
    delete engine;
}

QString StatementWorker::fileOf(const QString &table) const
{
    return scratch + QLatin1Char('-') + table + QLatin1String(".sqlite");
}

quint64 StatementWorker::open(const QString &fileName, bool check)
{
    // An open is never skipped: a cancelled one still closes what was open before.
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [e = engine, id, fileName, check] { e->open(id, fileName, check); },
        Qt::QueuedConnection);
    return id;
}

quint64 StatementWorker::runTable(const SqlStatement &statement)
{
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [e = engine, id, statement] { e->runTable(id, statement); }, Qt::QueuedConnection);
    return id;
}

quint64 StatementWorker::runRows(const SqlStatement &statement)
{
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [e = engine, id, statement] { e->runRows(id, statement); }, Qt::QueuedConnection);
    return id;
}

quint64 StatementWorker::exportTable(const QString &table, const QString &fileName,
                                     const std::optional<QStringList> &header,
                                     const QString &delimiter)
{
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine,
        [e = engine, id, table, fileName, header, delimiter] {
            e->exportTable(id, table, fileName, header, delimiter);
        },
        Qt::QueuedConnection);
    return id;
}

void StatementWorker::release(const QString &table)
{
    QMetaObject::invokeMethod(
        engine, [e = engine, table] { e->release(table); }, Qt::QueuedConnection);
}

void StatementWorker::cancelAll()
{
    shared->cancelledUpTo = nextRequestId.load() - 1;
    QMutexLocker locker(&shared->lock);
    if (shared->report)
        sqlite3_interrupt(shared->report);
    if (shared->scratch)
        sqlite3_interrupt(shared->scratch);
}
