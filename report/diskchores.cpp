#include "diskchores.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace DiskChores {

namespace {

// Runs the chores in order until it is told to end once they are done. A loop of its own, not
// an event loop: it must also end when the application object is gone.
class ChoreThread : public QThread
{
public:
    void give(std::function<void()> chore)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        chores.push_back(std::move(chore));
        wake.notify_one();
    }
    void end()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ending = true;
            wake.notify_one();
        }
        wait();
    }

private:
    void run() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return ending || !chores.empty(); });
            if (chores.empty())
                return;
            std::function<void()> chore = std::move(chores.front());
            chores.pop_front();
            lock.unlock();
            chore();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> chores;
    bool ending = false;
};

struct Chores
{
    // Ends with the process for a program that did not finish its chores.
    ~Chores() { finish(); }

    std::mutex mutex;
    std::unique_ptr<ChoreThread> thread;
};

Chores &chores()
{
    static Chores instance;
    return instance;
}

// The chores' thread, started on first use; the caller holds the mutex.
ChoreThread &started(Chores &all)
{
    if (!all.thread) {
        all.thread = std::make_unique<ChoreThread>();
        all.thread->setObjectName(QStringLiteral("disk chores"));
        all.thread->start();
    }
    return *all.thread;
}

} // namespace

void flush(std::unique_ptr<QSettings> settings, bool reportOutcome)
{
    Chores &all = chores();
    const std::lock_guard<std::mutex> lock(all.mutex);
    ChoreThread &thread = started(all);
    // Its queued update goes along, so that no flush is left on this thread.
    settings->moveToThread(&thread);
    thread.give([moved = settings.release(), reportOutcome] {
        moved->sync();
        if (moved->status() != QSettings::NoError)
            qWarning() << "Settings not written:" << moved->fileName() << moved->status();
        else if (reportOutcome)
            qDebug() << "Settings written.";
        delete moved;
    });
}

void remove(const QStringList &paths)
{
    Chores &all = chores();
    const std::lock_guard<std::mutex> lock(all.mutex);
    started(all).give([paths] {
        for (const QString &path : paths) {
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    });
}

void finish()
{
    Chores &all = chores();
    const std::lock_guard<std::mutex> lock(all.mutex);
    if (!all.thread)
        return;
    all.thread->end();
    all.thread.reset();
}

} // namespace DiskChores
