#include "reportconnection.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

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
        return {fileName, false};
    QUrl url = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    url.setQuery(QStringLiteral("immutable=1"));
    return {url.toString(QUrl::FullyEncoded), true};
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

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Steps `sql` through all of its rows; false on the first error.
bool readAll(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const Statement statement(raw, &sqlite3_finalize);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return step == SQLITE_DONE;
}

} // namespace

QStringList readCheckStatements()
{
    return {QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"),
            QStringLiteral("SELECT * FROM access_report LIMIT 1")};
}

QString readProblem(sqlite3 *db)
{
    if (!db)
        return QCoreApplication::translate("ReportConnection", "The report is not open.");
    for (const QString &check : readCheckStatements()) {
        if (!readAll(db, check))
            return Sqlite::lastError(db).text;
    }
    return {};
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
