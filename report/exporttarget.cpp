#include "exporttarget.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

namespace ExportTarget {

namespace {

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

} // namespace

std::optional<QString> refusal(const QString &target, const QString &reportFile)
{
    const std::optional<struct stat> chosen = fileStatus(target);
    // A target that is not there yet is a new file; a failure to create it is the export's.
    if (!chosen)
        return std::nullopt;
    if (!reportFile.isEmpty()) {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            const std::optional<struct stat> own = fileStatus(reportFile + QLatin1String(suffix));
            if (own && sameFile(*chosen, *own))
                return QCoreApplication::translate(
                    "ExportTarget", "The file is the open report or one of its files.");
        }
    }
    if (!S_ISREG(chosen->st_mode))
        return QCoreApplication::translate("ExportTarget", "The file is not a regular file.");
    return std::nullopt;
}

} // namespace ExportTarget
