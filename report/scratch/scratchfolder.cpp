#include "scratchfolder.h"
#include "diskchores.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

const QLatin1StringView lockSuffix(".lock");

QString systemReason(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

// Makes `path` and every missing folder above it, readable by the user alone, as `mkdir -p`
// does. Returns the system's reason when one of them cannot be made.
QString makeFolders(const QString &path)
{
#ifdef Q_OS_UNIX
    const QString clean = QDir::cleanPath(path);
    qsizetype end = clean.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (end < clean.size()) {
        end = clean.indexOf(QLatin1Char('/'), end + 1);
        if (end < 0)
            end = clean.size();
        const QByteArray folder = QFile::encodeName(clean.left(end));
        if (::mkdir(folder.constData(), 0700) == 0)
            continue;
        const int code = errno;
        struct stat status;
        if (code != EEXIST)
            return systemReason(code);
        if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return systemReason(ENOTDIR);
    }
    return QString();
#else
    return QDir().mkpath(path) ? QString()
                               : QStringLiteral("The folder %1 cannot be made.")
                                     .arg(QDir::toNativeSeparators(path));
#endif
}

// A name no other running viewer uses: the process id, and a random part for a home folder that
// several machines share.
QString uniqueName()
{
    return QStringLiteral("%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

std::unique_ptr<QLockFile> lockOf(const QString &root, const QString &name)
{
    auto lock = std::make_unique<QLockFile>(root + QLatin1Char('/') + name + lockSuffix);
    // Only a lock whose viewer has ended is free; age makes no lock free, since a viewer may
    // run for weeks.
    lock->setStaleLockTime(0);
    return lock;
}

// The lock file's reason for not being made, taken from the failing call where QLockFile left
// it there.
QString lockReason(const QLockFile &lock, int code)
{
    if (code != 0)
        return systemReason(code);
    if (lock.error() == QLockFile::PermissionError)
        return systemReason(EACCES);
    return QStringLiteral("The lock file %1 cannot be made.")
        .arg(QDir::toNativeSeparators(lock.fileName()));
}

// SQLite takes the name from memory of its own allocator, and only as long as no connection is
// in use on another thread.
bool pointSqliteTemporaryFiles(const ScratchFolder &folder)
{
    if (folder.path().isEmpty())
        return false;
#ifdef Q_OS_WIN
    const QByteArray name = QDir::toNativeSeparators(folder.path()).toUtf8();
#else
    const QByteArray name = QFile::encodeName(folder.path());
#endif
    sqlite3_temp_directory = sqlite3_mprintf("%s", name.constData());
    return true;
}

} // namespace

ScratchFolder::ScratchFolder(const QString &rootFolder)
    : root(QDir::cleanPath(rootFolder)), name(uniqueName())
{
    if (rootFolder.isEmpty()) {
        error = QStringLiteral("The system names no folder for cached files.");
        return;
    }
    lock = lockOf(root, name);
    make();
}

ScratchFolder::~ScratchFolder()
{
    remove();
}

bool ScratchFolder::make()
{
    if (!lock)
        return false;
    error = makeFolders(root);
    if (!error.isEmpty())
        return false;
    if (!swept) {
        removeLeftFolders();
        swept = true;
    }
    // The lock comes first: a folder without one is what another viewer takes for left over.
    errno = 0;
    if (!lock->isLocked() && !lock->tryLock(0)) {
        error = lockReason(*lock, errno);
        return false;
    }
    error = makeFolders(path());
    return error.isEmpty();
}

bool ScratchFolder::isValid() const
{
    return lock && lock->isLocked() && error.isEmpty();
}

QString ScratchFolder::path() const
{
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + name;
}

QString ScratchFolder::errorString() const
{
    return error;
}

QString ScratchFolder::standardRoot()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/scratch");
}

ScratchFolder &ScratchFolder::ofProcess()
{
    static ScratchFolder folder(standardRoot());
    static const bool pointed = pointSqliteTemporaryFiles(folder);
    Q_UNUSED(pointed)
    if (!folder.make())
        qWarning().noquote() << "The scratch folder" << QDir::toNativeSeparators(folder.path())
                             << "cannot be made:" << folder.errorString();
    return folder;
}

// Every folder and lock file under the root whose lock nobody holds: what viewers that were
// killed left behind. A link is never followed out of the root.
void ScratchFolder::removeLeftFolders() const
{
    QSet<QString> names;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                           | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            names.insert(entry.fileName());
        else if (entry.fileName().endsWith(lockSuffix))
            names.insert(entry.fileName().chopped(lockSuffix.size()));
    }
    names.remove(name);
    for (const QString &left : std::as_const(names)) {
        const std::unique_ptr<QLockFile> leftLock = lockOf(root, left);
        if (leftLock->tryLock(0))
            QDir(root + QLatin1Char('/') + left).removeRecursively();
    }
}

// The folder goes before its lock, so that no other viewer sees it unlocked meanwhile.
void ScratchFolder::remove()
{
    if (!lock || !lock->isLocked())
        return;
    QDir(path()).removeRecursively();
    lock->unlock();
}

ScratchSubfolder::ScratchSubfolder(ScratchFolder &parent)
    : unmade(parent.path() + QStringLiteral("/unmade")), error(parent.errorString())
{
    if (!parent.isValid())
        return;
    folder = std::make_unique<QTemporaryDir>(parent.path() + QStringLiteral("/open-XXXXXX"));
    if (!folder->isValid())
        error = folder->errorString();
}

ScratchSubfolder::~ScratchSubfolder()
{
    if (!isValid())
        return;
    folder->setAutoRemove(false);
    DiskChores::remove({folder->path()});
}

bool ScratchSubfolder::isValid() const
{
    return folder && folder->isValid();
}

QString ScratchSubfolder::path() const
{
    return isValid() ? folder->path() : unmade;
}

QString ScratchSubfolder::errorString() const
{
    return isValid() ? QString() : error;
}
