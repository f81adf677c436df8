#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

struct sqlite3;

// Report fixtures written and read through the SQLite C API (independently of the program's own
// statements), an isolated settings store and a stand-in browser. Nothing here needs widgets, so
// the tests of the report library link only Qt Core, SQLite and the library.
namespace TestSupport {

// How long a test waits for what must come at all (a dialog, a result, another program's
// answer): long enough for a loaded machine, so that only a fault waits it out. Nothing is ever
// expected to end within a time.
constexpr int eventuallyMs = 60000;

// One row of access_report; a field left unset is NULL.
struct ReportRow
{
    QVariant id, datet, url, callerip, username, callermac, action, size, mimetype, accountid, name,
        surname, socialid, link, method, weight, category, groupnum, retcode, groupname;

    QVariant field(const QString &column) const;
};

// Runs the statements `sql` on `db`; false, with SQLite's message as a warning, when one fails.
bool execute(sqlite3 *db, const QString &sql);
// The same on the database at `path`, made where there is none.
bool runSql(const QString &path, const QString &sql);

// The twenty columns of access_report in table order.
QStringList reportColumns();

// Writes a new report holding `rows`; the table gets only `columns` (default: all twenty).
// Returns false (with a QWARN) when SQLite fails.
bool writeReport(const QString &path, const QList<ReportRow> &rows,
                 const QStringList &columns = reportColumns());

// A small report with a skewed spread of users, addresses and machines, NULLs, quotes,
// separators and line breaks in values.
QList<ReportRow> sampleRows();

// Runs `sql` read-only on the report through the SQLite C API and returns every row as text
// (NULL as empty text). Integers and texts can be bound.
QList<QStringList> queryReport(const QString &path, const QString &sql,
                               const QVariantList &binds = {});

// The bytes of a file, and the sorted names in its folder: a report must stay as it was.
QByteArray fileBytes(const QString &path);
QStringList folderListing(const QString &folder);

// The files this process holds open whose path is `path` or begins with it (a report's side
// files, a folder's contents), as the system names them.
QStringList openFiles(const QString &path);

// Files that are no regular file, made at `path` in a test's own folder, never one of the
// machine's own: a character device node like the null device (making one needs root), a named
// pipe, a socket. False when it cannot be made here.
enum class SpecialFile { CharacterDevice, NamedPipe, Socket };
bool makeSpecialFile(const QString &path, SpecialFile kind);

// Points the native settings store at a fresh temporary folder for as long as it lives.
class IsolatedSettings
{
public:
    IsolatedSettings();
    ~IsolatedSettings();
    QString folder() const { return dir.path(); }
    // Removes every key.
    void clear();

private:
    QTemporaryDir dir;
};

// The program's settings store (its organisation and application names).
QSettings settingsStore();

// A browser program that notes each start, one argument to a line, in a log beside it. Its
// folder has a space in its name, and so has the script's.
class RecordingBrowser
{
public:
    RecordingBrowser();
    bool isValid() const { return written; }
    QString program() const { return script; }
    // The arguments of every start that has finished writing.
    QList<QStringList> calls() const;
    // Waits up to `timeoutMs` for at least `count` finished starts; true when they came.
    bool waitForCalls(int count, int timeoutMs) const;

private:
    QTemporaryDir dir;
    QString script;
    QString log;
    bool written = false;
};

} // namespace TestSupport
