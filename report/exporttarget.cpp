#include "exporttarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace ExportTarget {

namespace {

const char *const ownSuffixes[] = {"", "-journal", "-wal", "-shm"};

// stat(2) follows links, so a symbolic link and a second hard link resolve to the same file.
std::optional<struct stat> fileStatus(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The paths a target reaches, also when nothing is there yet: as given, through the links of
// its folder, and through the links it is itself, to a file that need not exist.
QStringList targetNames(const QString &target)
{
    QStringList names;
    QString path = QFileInfo(target).absoluteFilePath();
    // A few steps of links; a loop of them ends as soon as it comes round.
    for (int step = 0; step < 16 && !path.isEmpty() && !names.contains(path); ++step) {
        const QFileInfo info(path);
        names << path;
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty())
            names << QDir(folder).filePath(info.fileName());
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return names;
}

// The report's own files by name, by its path and by the file its links point to; the side
// files need not exist yet.
QStringList reportNames(const QString &reportFile, const QString &canonicalReportFile)
{
    QStringList names;
    const QString canonical = canonicalReportFile.isEmpty()
                                  ? QFileInfo(reportFile).canonicalFilePath()
                                  : canonicalReportFile;
    for (const QString &base : {QFileInfo(reportFile).absoluteFilePath(), canonical}) {
        if (base.isEmpty())
            continue;
        for (const char *suffix : ownSuffixes)
            names << base + QLatin1String(suffix);
    }
    return names;
}

QString ownFileReason()
{
    return QCoreApplication::translate("ExportTarget",
                                       "The file is the open report or one of its files.");
}

} // namespace

std::optional<QString> refusal(const QString &target, const QString &reportFile,
                               const QString &canonicalReportFile)
{
    if (!reportFile.isEmpty()) {
        const QStringList own = reportNames(reportFile, canonicalReportFile);
        for (const QString &name : targetNames(target)) {
            if (own.contains(name))
                return ownFileReason();
        }
    }
    const std::optional<struct stat> chosen = fileStatus(target);
    // A target that is not there yet is a new file; a failure to create it is the export's.
    if (!chosen)
        return std::nullopt;
    if (!reportFile.isEmpty()) {
        for (const QString &base : {reportFile, canonicalReportFile}) {
            if (base.isEmpty())
                continue;
            for (const char *suffix : ownSuffixes) {
                const std::optional<struct stat> own = fileStatus(base + QLatin1String(suffix));
                if (own && sameFile(*chosen, *own))
                    return ownFileReason();
            }
        }
    }
    if (!S_ISREG(chosen->st_mode))
        return QCoreApplication::translate("ExportTarget", "The file is not a regular file.");
    return std::nullopt;
}

} // namespace ExportTarget
