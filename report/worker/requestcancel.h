#pragma once

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ChunkedExport;
class RangeReads;
struct sqlite3;

// The cancel of one request: a flag that the request looks at between its steps, and the
// statements it runs at this moment, which a cancel interrupts inside SQLite at once. Cancelled
// from any thread; watched only by the thread that runs the request.
class RequestCancel
{
public:
    RequestCancel() = default;
    RequestCancel(const RequestCancel &) = delete;
    RequestCancel &operator=(const RequestCancel &) = delete;

    // While it lives, a cancel interrupts what it watches; it must end before that is closed.
    class Watch
    {
    public:
        Watch() = default;
        Watch(Watch &&other) noexcept;
        Watch &operator=(Watch &&other) = delete;
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
        ~Watch() { end(); }

        // A cancel reaches what it watched no more.
        void end();

    private:
        friend class RequestCancel;
        Watch(RequestCancel *cancel, quint64 watchKey) : owner(cancel), key(watchKey) {}
        RequestCancel *owner = nullptr;
        quint64 key = 0;
    };

    void cancel();
    bool isCancelled() const { return cancelled.load(); }

    // A cancel interrupts the statement running on `db`, or every range `reads` reads. Watched
    // after a cancel, `reads` stops at once; a connection has nothing running yet, and the
    // request sees the flag before its first step.
    [[nodiscard]] Watch interrupts(sqlite3 *db);
    [[nodiscard]] Watch interrupts(RangeReads *reads);
    // A cancel interrupts every thread of an export in chunks.
    [[nodiscard]] Watch interrupts(ChunkedExport *chunks);

private:
    Watch watch(std::function<void()> interrupt);
    void forget(quint64 key);

    std::atomic<bool> cancelled{false};
    // What a cancel interrupts; changed only under the lock, so that a cancel never reaches a
    // connection that is closed.
    QMutex lock;
    quint64 nextKey = 1;
    std::vector<std::pair<quint64, std::function<void()>>> watched;
};

// The cancels of a worker's requests not yet ended: cancelAll() cancels every request made so
// far, and none made after it.
class RequestCancels
{
public:
    // A cancel for a new request, kept here for as long as the request holds it.
    std::shared_ptr<RequestCancel> make();
    void cancelAll();

private:
    QMutex lock;
    std::vector<std::weak_ptr<RequestCancel>> live;
};
