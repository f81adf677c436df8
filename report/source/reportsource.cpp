#include "reportsource.h"
#include "keycolumn.h"
#include "sqlite.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// How long a statement waits for another program's lock before it fails.
constexpr int busyTimeoutMs = ReportConnection::lockWaitMs;

} // namespace

QString ReportSource::open(const QString &fileName, bool check, bool &opened)
{
    close();
    reportName = fileName;
    // Taken before the open, so that a write between the two counts as a change.
    signature = ReportConnection::signature(fileName);
    const ReportConnection::OpenParameters parameters = ReportConnection::openParameters(fileName);
    immutable = parameters.immutable;
    QString error;
    // Tuned after the read check, so that a report another program holds locked is waited for
    // once, by the check.
    sqlite3 *report = connect(parameters.databaseName, parameters.immutable, error, false, !check);
    opened = report != nullptr;
    if (!report)
        return error;
    connectedAs = parameters.databaseName;
    if (check)
        error = ReportConnection::readProblem(report);
    if (!error.isEmpty()) {
        sqlite3_close(report);
        return error;
    }
    if (check)
        tune(report);
    key = KeyColumn::chooseKeyColumn(report);
    db = report;
    return {};
}

void ReportSource::close()
{
    sqlite3_close(db);
    db = nullptr;
}

QString ReportSource::readCurrentReport()
{
    if (!db)
        return QStringLiteral("The report is not open.");
    if (!immutable || !ReportConnection::changedSince(signature))
        return {};
    close();
    immutable = false;
    QString error;
    sqlite3 *report = connect(reportName, false, error);
    if (!report)
        return error;
    connectedAs = reportName;
    db = report;
    return {};
}

bool ReportSource::changedDuringRead() const
{
    return immutable && ReportConnection::changedSince(signature);
}

std::optional<RangeReads::Ranges> ReportSource::rangesFor(const SqlStatement &statement, int count,
                                                          qint64 minimumRows) const
{
    return RangePlanning::rangesFor(db, statement,
                                    RangePlanning::Settings{count, minimumRows, immutable, key});
}

RangeReads::Connect ReportSource::rangeConnector() const
{
    return [name = connectedAs, uri = immutable](QString &error) {
        return connect(name, uri, error, true);
    };
}

sqlite3 *ReportSource::connect(const QString &databaseName, bool uri, QString &error, bool range,
                               bool tuned, bool ownThread)
{
    int flags = SQLITE_OPEN_READONLY;
    if (uri)
        flags |= SQLITE_OPEN_URI;
    if (ownThread)
        flags |= SQLITE_OPEN_NOMUTEX;
    Sqlite::Error failed;
    Sqlite::Connection report = Sqlite::Connection::open(databaseName, flags, failed);
    if (!report) {
        error = failed.text;
        return nullptr;
    }
    // Whatever another program leaves in a log stays its own to move into the report.
    sqlite3_db_config(report.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A range prepares one statement and only steps it: the memory SQLite keeps for many small
    // allocations, and all but a few pages of its cache, would be spent once per core and never
    // used.
    if (range)
        sqlite3_db_config(report.get(), SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
    sqlite3_busy_timeout(report.get(), busyTimeoutMs);
    if (tuned)
        tune(report.get(), range);
    return report.release();
}

// The connection's settings. Setting the page cache reads the schema, which waits for another
// program's lock as long as the busy timeout allows.
void ReportSource::tune(sqlite3 *report, bool range)
{
    for (const QString &tuning : ReportConnection::tuningStatements())
        sqlite3_exec(report, tuning.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (range)
        sqlite3_exec(report, "PRAGMA cache_size = -64", nullptr, nullptr, nullptr);
}
