#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

class QSqlDatabase;
struct sqlite3;

// How the program opens a report: read-only, by its path or as an immutable file.
namespace ReportConnection {

inline constexpr QLatin1StringView name{"default_connection"};
inline constexpr QLatin1StringView driver{"QSQLITE"};

// Connect options: the viewer never creates, rolls back, checkpoints or otherwise writes a report.
QString connectOptions();

// The database name and connect options a report file is opened with.
struct OpenParameters
{
    QString databaseName;
    QString connectOptions;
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

// The SQLite handle behind a Qt connection: Qt's driver and the program link the same system
// SQLite library, so the handle is valid for its calls. Null when there is none.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

} // namespace ReportConnection
