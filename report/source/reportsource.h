#pragma once

#include "rangeplanning.h"
#include "rangereads.h"
#include "reportconnection.h"

#include <QString>

#include <optional>

struct sqlite3;

// The report as the worker reads it: one read-only connection of its own, opened by the report's
// path or as an immutable file, checked, tuned, and read again by its path once another program
// has written the file. Used by the worker's thread only.
class ReportSource
{
public:
    ReportSource() = default;
    ReportSource(const ReportSource &) = delete;
    ReportSource &operator=(const ReportSource &) = delete;
    ~ReportSource() { close(); }

    // Opens `fileName` in place of the report open before; with `check`, reads its schema and one
    // row of access_report. Empty when it opened; else the reason, with `opened` telling an
    // open that failed from a report that opened but could not be read.
    QString open(const QString &fileName, bool check, bool &opened);
    void close();

    // An immutable read trusts the file never to change; once another program has written it,
    // the report is read by its path as an ordinary one, which follows a writer's log and locks.
    // Empty when the connection reads the report as it is; otherwise why it cannot.
    QString readCurrentReport();
    // The file changed while it was read as immutable: what was read may mix both states.
    bool changedDuringRead() const;

    // The connection, null while none is open; it changes only in open() and
    // readCurrentReport().
    sqlite3 *connection() const { return db; }
    // The column that holds the report's rowid; empty where there is none, and views copy their
    // rows.
    const QString &keyColumn() const { return key; }
    // The name the connection was opened with; an address when read as immutable.
    const QString &connectedName() const { return connectedAs; }
    bool readAsImmutable() const { return immutable; }
    // The file's signature when it was opened.
    const ReportConnection::FileSignature &openedAs() const { return signature; }

    // The ranges to read `statement` in, in up to `count` ranges on a report of at least
    // `minimumRows` rowids (see RangePlanning::rangesFor).
    std::optional<RangeReads::Ranges> rangesFor(const SqlStatement &statement, int count,
                                                qint64 minimumRows) const;
    // Another read-only connection to the report as this one reads it.
    RangeReads::Connect rangeConnector() const;

    // Opens a report read-only with the worker's busy timeout and tuning; null with SQLite's
    // reason when it cannot. `range`: the connection reads one range of rowids, each page of it
    // once.
    // `ownThread`: one thread alone uses the connection, which then takes no lock of its own
    // for each call.
    static sqlite3 *connect(const QString &databaseName, bool uri, QString &error,
                            bool range = false, bool tuned = true, bool ownThread = false);

private:
    static void tune(sqlite3 *db, bool range = false);

    sqlite3 *db = nullptr;
    // The report as opened: its path, whether it is read as an immutable file, the name its
    // connection was opened with, the column that holds its rowid, and the file's signature then.
    QString reportName;
    bool immutable = false;
    QString connectedAs;
    QString key;
    ReportConnection::FileSignature signature;
};
