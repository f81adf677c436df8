/*
 * Carries a cancel from any thread to whatever a request is running. Each watch files a callback
 * under a key, cancel() sets the flag and calls every filed callback, and ending the watch removes
 * its own. RequestCancels keeps weak references to the requests' cancels so that all can be
 * cancelled together.
 */
#include "requestcancel.h"
#include "chunkedexport.h"
#include "rangereads.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

RequestCancel::Watch::Watch(Watch &&other) noexcept
    : owner(std::exchange(other.owner, nullptr)), key(other.key)
{
}

void RequestCancel::Watch::end()
{
    // Clearing the owner first makes a second end(), or the destructor after it, do nothing.
    if (owner)
        std::exchange(owner, nullptr)->forget(key);
}

void RequestCancel::cancel()
{
    // The flag is set before the lock is taken: a watch() that gets the lock first is found in the
    // list, and one that comes later sees the flag.
    cancelled = true;
    QMutexLocker locker(&lock);
    // Callbacks run under the lock, so they must not start or end a watch here; in return,
    // forget() waits until they are done.
    for (const auto &[key, interrupt] : watched)
        interrupt();
}

RequestCancel::Watch RequestCancel::interrupts(sqlite3 *db)
{
    return watch([db] { sqlite3_interrupt(db); });
}

RequestCancel::Watch RequestCancel::interrupts(RangeReads *reads)
{
    return watch([reads] { reads->interrupt(); });
}

RequestCancel::Watch RequestCancel::interrupts(ChunkedExport *chunks)
{
    return watch([chunks] { chunks->interrupt(); });
}

RequestCancel::Watch RequestCancel::watch(std::function<void()> interrupt)
{
    QMutexLocker locker(&lock);
    if (cancelled.load())
        interrupt();
    const quint64 key = nextKey++;
    watched.emplace_back(key, std::move(interrupt));
    return Watch(this, key);
}

void RequestCancel::forget(quint64 key)
{
    QMutexLocker locker(&lock);
    watched.erase(std::remove_if(watched.begin(), watched.end(),
                                 [key](const auto &entry) { return entry.first == key; }),
                  watched.end());
}

std::shared_ptr<RequestCancel> RequestCancels::make()
{
    auto cancel = std::make_shared<RequestCancel>();
    QMutexLocker locker(&lock);
    live.erase(std::remove_if(
                   live.begin(), live.end(),
                   [](const std::weak_ptr<RequestCancel> &request) { return request.expired(); }),
               live.end());
    live.push_back(cancel);
    return cancel;
}

void RequestCancels::cancelAll()
{
    // Strong references keep each request's cancel alive while it is called, outside this lock.
    std::vector<std::shared_ptr<RequestCancel>> requests;
    {
        QMutexLocker locker(&lock);
        for (const std::weak_ptr<RequestCancel> &request : live)
            if (auto held = request.lock())
                requests.push_back(std::move(held));
        live.clear();
    }
    for (const std::shared_ptr<RequestCancel> &request : requests)
        request->cancel();
}
