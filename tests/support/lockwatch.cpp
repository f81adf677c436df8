/*
 * Puts a thin SQLite file layer over the system's default one and counts the locks that come back
 * busy. install() copies the system layer and swaps in openFile, which gives an opened file the
 * method table filled by forwardEveryMethod(). Calls on that file then go on to the real file
 * behind it, and lockFile also looks at the answer on the way back. The counter is shared by the
 * threads that use SQLite and the thread that waits, so a mutex guards it and a condition variable
 * announces a change.
 */
#include "lockwatch.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace LockWatch {

namespace {

std::mutex lock;
std::condition_variable changed;
int refusals = 0;

// Set by install() and read without the mutex in openFile, so install() has to finish before
// another thread opens a connection.
sqlite3_vfs *systemVfs = nullptr;
// SQLite keeps a pointer to a registered layer instead of a copy, so this object has to outlive
// the connections.
sqlite3_vfs watching;
sqlite3_io_methods methods;

// The system's file follows this one in the memory SQLite gives for it.
struct File
{
    // Has to stay the first member: SQLite passes a pointer to it, and realOf() casts that pointer
    // back to File.
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->real;
}

// Counts attempts, not waits: a busy handler that tries the same lock three times in vain adds
// three. Other errors are passed back uncounted.
int lockFile(sqlite3_file *file, int level)
{
    const int result = realOf(file)->pMethods->xLock(realOf(file), level);
    if (result == SQLITE_BUSY) {
        const std::lock_guard<std::mutex> guard(lock);
        ++refusals;
        changed.notify_all();
    }
    return result;
}

int openFile(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    File *watched = reinterpret_cast<File *>(file);
    watched->real = reinterpret_cast<sqlite3_file *>(watched + 1);
    const int result = systemVfs->xOpen(systemVfs, name, watched->real, flags, outFlags);
    // SQLite calls xClose after a failed open when pMethods is set, so a real file without methods
    // must leave this one without them too.
    watched->base.pMethods = watched->real->pMethods ? &methods : nullptr;
    return result;
}

// Every call but the lock goes to the systemVfs's file as it is.
void forwardEveryMethod()
{
    methods.iVersion = 3;
    methods.xClose = [](sqlite3_file *f) { return realOf(f)->pMethods->xClose(realOf(f)); };
    methods.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) {
        return realOf(f)->pMethods->xRead(realOf(f), b, n, o);
    };
    methods.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
        return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
    };
    methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
        return realOf(f)->pMethods->xTruncate(realOf(f), size);
    };
    methods.xSync = [](sqlite3_file *f, int flags) {
        return realOf(f)->pMethods->xSync(realOf(f), flags);
    };
    methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
        return realOf(f)->pMethods->xFileSize(realOf(f), size);
    };
    methods.xLock = lockFile;
    methods.xUnlock = [](sqlite3_file *f, int level) {
        return realOf(f)->pMethods->xUnlock(realOf(f), level);
    };
    methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
        return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
    };
    methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
        return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file *f) {
        return realOf(f)->pMethods->xSectorSize(realOf(f));
    };
    methods.xDeviceCharacteristics = [](sqlite3_file *f) {
        return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
    };
    methods.xShmMap = [](sqlite3_file *f, int page, int size, int extend, void volatile **p) {
        return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, p);
    };
    methods.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
        return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
    };
    methods.xShmBarrier = [](sqlite3_file *f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); };
    methods.xShmUnmap = [](sqlite3_file *f, int deleting) {
        return realOf(f)->pMethods->xShmUnmap(realOf(f), deleting);
    };
    methods.xFetch = [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) {
        return realOf(f)->pMethods->xFetch(realOf(f), o, n, p);
    };
    methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 o, void *p) {
        return realOf(f)->pMethods->xUnfetch(realOf(f), o, p);
    };
}

} // namespace

bool install()
{
    systemVfs = sqlite3_vfs_find(nullptr);
    if (!systemVfs || systemVfs->iVersion < 1)
        return false;
    forwardEveryMethod();
    // The copy keeps the system layer's own data pointer and its remaining calls, such as deleting
    // a file or reading the clock, so these work unchanged.
    watching = *systemVfs;
    watching.zName = "lockwatch";
    // SQLite allocates this many bytes for a file: our File first, then the space that openFile
    // hands to the system layer.
    watching.szOsFile = int(sizeof(File)) + systemVfs->szOsFile;
    watching.xOpen = openFile;
    return sqlite3_vfs_register(&watching, 1) == SQLITE_OK;
}

int refused()
{
    const std::lock_guard<std::mutex> guard(lock);
    return refusals;
}

bool waitForRefused(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock);
    // The condition is tested before the first wait, so refusals that were counted earlier make
    // this return at once.
    return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [count] { return refusals >= count; });
}

} // namespace LockWatch
