#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct sqlite3;

// How the program opens a report: read-only, by its path or as an immutable file.
namespace ReportConnection {

// The file a report's path names, with every symbolic link resolved: SQLite keeps the side files
// (journal, log and its index) beside it. The absolute path itself when it names nothing.
QString canonicalPath(const QString &fileName);

// The name a report file is opened with, always read-only: the viewer never creates, rolls back,
// checkpoints or otherwise writes a report. An immutable report's name is an address (a URI).
struct OpenParameters
{
    QString databaseName;
    bool immutable = false;
};

// A report in write-ahead-log mode with neither log nor journal beside it holds every row in the
// file itself. Read-only SQLite would still leave an empty log and its index beside it, so such a
// report is read as an immutable file, which creates nothing. Every other report is opened by its
// path, as chosen.
OpenParameters openParameters(const QString &fileName);

// Connection-level settings run right after opening. None of them writes to the file.
QStringList tuningStatements();

// False when the report, or a journal that SQLite reads beside it, is there but is no plain
// file: opening a named pipe waits until some other program writes to it.
bool opensWithoutWaiting(const QString &fileName);

// Whether an opened connection can read the report: its whole schema and the first row of
// access_report. Opening alone reads nothing, so a file that is no database, a damaged one, one of
// a newer format, one without the table, one whose journal needs a rollback and one that another
// program holds locked all open. Empty when the report reads; otherwise SQLite's reason. A lock
// is waited for as long as the connection's busy timeout, which is lockWaitMs for every
// connection of the viewer.
inline constexpr int lockWaitMs = 2000;
QString readProblem(sqlite3 *db);
// The statements of that read: the whole schema, then the first row of access_report.
QStringList readCheckStatements();

// What shows that another program has written a report since it was opened: the side files of a
// writer, the file's identity, size and modification time, and the change counter that SQLite
// raises in the header with every committed write.
struct FileSignature
{
    QString fileName;
    bool exists = false;
    bool writeAheadLog = false; // a "-wal" beside it
    bool journal = false;       // a "-journal" beside it
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint32 changeCounter = 0; // header bytes 24..27, big-endian

    friend bool operator==(const FileSignature &a, const FileSignature &b);
    friend bool operator!=(const FileSignature &a, const FileSignature &b) { return !(a == b); }
};

FileSignature signature(const QString &fileName);

// True when the file named in `before` no longer has that signature.
bool changedSince(const FileSignature &before);

} // namespace ReportConnection
