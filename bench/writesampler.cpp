/*
 * Tracks the highest total size of the files below some folders, and reads this process's write
 * counters. A background thread samples with a 10 ms pause between walks; each sample goes through
 * the folders, then this process's open descriptors, with one set of device and inode pairs so
 * that a file counts once. The thread and the callers share `peak` under `lock`. restartPeak()
 * begins a measurement and peakBytes() reads it.
 */
#include "benchsides.h"

#include <QDir>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileIds = std::set<std::pair<dev_t, ino_t>>;

// Adds the size of every regular file below `path` that is not in `seen` yet; a file removed
// while the walk passes it is left out.
void addTree(const std::string &path, FileIds &seen, qint64 &bytes)
{
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string child = path + '/' + entry->d_name;
        struct stat status;
        // lstat() does not follow symbolic links, so the walk cannot leave the tree or loop
        // through one.
        if (::lstat(child.c_str(), &status) != 0)
            continue;
        // insert() reports false for a file already seen, so a second hard link adds nothing.
        if (S_ISDIR(status.st_mode))
            addTree(child, seen, bytes);
        else if (S_ISREG(status.st_mode) && seen.insert({status.st_dev, status.st_ino}).second)
            bytes += status.st_size;
    }
    ::closedir(dir);
}

// Adds the files this process holds open below one of `folders` that the walk did not find:
// SQLite removes its temporary files as soon as it has opened them.
void addOpenFiles(const std::vector<std::string> &folders, FileIds &seen, qint64 &bytes)
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return;
    static const char removed[] = " (deleted)";
    while (const dirent *entry = ::readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        // "." and ".." are no links, so readlink() fails for them and they drop out here.
        if (length <= 0)
            continue;
        std::string path(target, size_t(length));
        // Without the terminating zero: the array has 11 bytes, the suffix 10.
        const size_t suffix = sizeof removed - 1;
        if (path.size() > suffix && path.compare(path.size() - suffix, suffix, removed) == 0)
            path.resize(path.size() - suffix);
        bool inside = false;
        // The added slash keeps "/tmp/ab" from counting as inside "/tmp/a".
        for (const std::string &folder : folders)
            inside = inside || path.compare(0, folder.size() + 1, folder + '/') == 0;
        struct stat status;
        // stat() through the /proc link reaches the open file itself, even when its name is gone.
        if (inside && ::stat(link.c_str(), &status) == 0 && S_ISREG(status.st_mode)
            && seen.insert({status.st_dev, status.st_ino}).second)
            bytes += status.st_size;
    }
    ::closedir(fds);
}

} // namespace

QStringList programFolders()
{
    QStringList folders;
    for (const char *variable : {"TMPDIR", "XDG_CACHE_HOME"}) {
        const QString folder = qEnvironmentVariable(variable);
        // Links are resolved because the targets under /proc/self/fd are resolved paths too; a
        // folder that does not exist gives an empty string, removed below.
        if (!folder.isEmpty())
            folders << QDir(folder).canonicalPath();
    }
    folders.removeAll(QString());
    return folders;
}

IoCounts IoCounts::now()
{
    return {procField("/proc/self/io", "write_bytes:"), procField("/proc/self/io", "wchar:")};
}

FolderSampler::FolderSampler(const QStringList &folders)
{
    for (const QString &folder : folders)
        roots.push_back(QFile::encodeName(folder).toStdString());
    if (roots.empty())
        return;
    // Started only once `roots` is filled: the thread reads it without the lock, so it must not
    // change afterwards.
    thread = std::thread([this] {
        while (!stop.load()) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

FolderSampler::~FolderSampler()
{
    // The flag must be set before the join, or the loop would never end. Without roots no thread
    // was started, hence the joinable() test.
    stop.store(true);
    if (thread.joinable())
        thread.join();
}

qint64 FolderSampler::bytesNow() const
{
    FileIds seen;
    qint64 bytes = 0;
    for (const std::string &root : roots)
        addTree(root, seen, bytes);
    addOpenFiles(roots, seen, bytes);
    return bytes;
}

void FolderSampler::sample()
{
    // The lock covers the walk as well, so a total measured before restartPeak() cannot be stored
    // after it.
    const std::lock_guard<std::mutex> locker(lock);
    peak = qMax(peak, bytesNow());
}

void FolderSampler::restartPeak()
{
    const std::lock_guard<std::mutex> locker(lock);
    // Starts from what is there now, not from zero: 5 MB at the restart, then 8, then 2 gives a
    // peak of 8 MB.
    peak = bytesNow();
}

qint64 FolderSampler::peakBytes()
{
    // Catches growth since the thread's last sample. It must come before the lock below, since
    // sample() takes the same non-recursive mutex.
    sample();
    const std::lock_guard<std::mutex> locker(lock);
    return roots.empty() ? -1 : peak;
}
