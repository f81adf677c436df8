#include "reportconnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

namespace ReportConnection {

QString canonicalPath(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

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
    return {url.toString(QUrl::FullyEncoded),
            connectOptions() + QStringLiteral(";QSQLITE_OPEN_URI"), true};
}

QStringList tuningStatements()
{
    // Lets SQLite sort with helper threads of its own inside a statement (it caps the number at
    // its build's limit); every count, grouping and header sort of a whole report is a sort.
    // Each helper sorts up to the page cache's size in memory (and at least 250 pages) before it
    // writes a run out, so a small cache keeps a large sort's memory small; the report's pages
    // stay in the system's file cache anyway, and the sorts took no longer.
    return {QStringLiteral("PRAGMA threads = %1").arg(qMax(1, QThread::idealThreadCount())),
            QStringLiteral("PRAGMA cache_size = -512")};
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

QString reportFile(const QSqlDatabase &db)
{
    sqlite3 *handle = db.isOpen() ? sqliteHandle(db) : nullptr;
    const char *file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    return file ? QString::fromUtf8(file) : QString();
}

namespace {

// Qt's SQLite driver waits this long for a lock unless the connect options say otherwise.
int busyTimeoutMs(const QSqlDatabase &db)
{
    const QStringList options = db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &option : options) {
        const QString trimmed = option.trimmed();
        if (trimmed.startsWith(QLatin1String("QSQLITE_BUSY_TIMEOUT"))) {
            bool ok = false;
            const int value = trimmed.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
            if (ok)
                return value;
        }
    }
    return 5000;
}

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Runs `sql` for up to `rows` rows (all of them when negative); false on the first error.
bool readRows(sqlite3 *handle, const char *sql, int rows)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const Statement statement(raw, &sqlite3_finalize);
    for (int read = 0; rows < 0 || read < rows; ++read) {
        const int code = sqlite3_step(statement.get());
        if (code == SQLITE_DONE)
            return true;
        if (code != SQLITE_ROW)
            return false;
    }
    return true;
}

} // namespace

QStringList readCheckStatements()
{
    return {QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"),
            QStringLiteral("SELECT * FROM access_report LIMIT 1")};
}

QString readProblem(const QSqlDatabase &db)
{
    sqlite3 *handle = db.isOpen() ? sqliteHandle(db) : nullptr;
    if (!handle)
        return QCoreApplication::translate("ReportConnection", "The report is not open.");
    sqlite3_busy_timeout(handle, lockWaitMs);
    const QStringList statements = readCheckStatements();
    const bool read = readRows(handle, statements.at(0).toUtf8().constData(), -1)
                      && readRows(handle, statements.at(1).toUtf8().constData(), 1);
    const QString problem = read ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_busy_timeout(handle, busyTimeoutMs(db));
    return problem;
}

bool operator==(const FileSignature &a, const FileSignature &b)
{
    return a.fileName == b.fileName && a.exists == b.exists && a.writeAheadLog == b.writeAheadLog
           && a.journal == b.journal && a.device == b.device && a.inode == b.inode
           && a.size == b.size && a.modifiedNs == b.modifiedNs
           && a.changeCounter == b.changeCounter;
}

FileSignature signature(const QString &fileName)
{
    FileSignature result;
    result.fileName = fileName;
    result.writeAheadLog = QFileInfo::exists(fileName + QLatin1String("-wal"));
    result.journal = QFileInfo::exists(fileName + QLatin1String("-journal"));
    struct stat status = {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return result;
    result.exists = true;
    result.device = quint64(status.st_dev);
    result.inode = quint64(status.st_ino);
    result.size = qint64(status.st_size);
    result.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // A pipe or device is never read: reading it could wait.
    QFile file(fileName);
    if (S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly)) {
        const QByteArray header = file.read(28);
        if (header.size() == 28) {
            const auto byte = [&header](int i) { return quint32(quint8(header.at(i))); };
            result.changeCounter = byte(24) << 24 | byte(25) << 16 | byte(26) << 8 | byte(27);
        }
    }
    return result;
}

bool changedSince(const FileSignature &before)
{
    return signature(before.fileName) != before;
}

} // namespace ReportConnection
