#include "reportconnection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>
#include <QUrl>
#include <QVariant>

namespace ReportConnection {

QString connectOptions()
{
    return QStringLiteral("QSQLITE_OPEN_READONLY");
}

namespace {

// The file header's format versions are 2 for a write-ahead-log database.
bool isWriteAheadLogFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayView("SQLite format 3\0", 16))
           && header.at(18) == 2 && header.at(19) == 2;
}

} // namespace

OpenParameters openParameters(const QString &fileName)
{
    const bool sideFiles = QFileInfo::exists(fileName + QLatin1String("-wal"))
                           || QFileInfo::exists(fileName + QLatin1String("-journal"));
    if (sideFiles || !QFileInfo(fileName).isFile() || !isWriteAheadLogFile(fileName))
        return {fileName, connectOptions(), false};
    QUrl url = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    url.setQuery(QStringLiteral("immutable=1"));
    return {url.toString(QUrl::FullyEncoded), connectOptions() + QStringLiteral(";QSQLITE_OPEN_URI"),
            true};
}

QStringList tuningStatements()
{
    // Lets SQLite sort with helper threads of its own inside a statement (it caps the number at
    // its build's limit); every count, grouping and header sort of a whole report is a sort.
    return {QStringLiteral("PRAGMA threads = %1").arg(qMax(1, QThread::idealThreadCount()))};
}

bool opensWithoutWaiting(const QString &fileName)
{
    for (const char *suffix : {"", "-journal", "-wal"}) {
        const QFileInfo file(fileName + QLatin1String(suffix));
        if (file.exists() && !file.isFile())
            return false;
    }
    return true;
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace ReportConnection
