#include "diskchores.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QThread>

namespace DiskChores {

namespace {

struct Chores
{
    // Ends with the process for a program that did not finish its chores.
    ~Chores() { finish(); }

    QMutex mutex;
    std::unique_ptr<QThread> thread;
    // Lives on the thread: chores are queued to it.
    std::unique_ptr<QObject> runner;
};

Chores &chores()
{
    static Chores instance;
    return instance;
}

// The chores' thread, started on first use; the caller holds the mutex.
QObject *runner(Chores &all)
{
    if (!all.thread) {
        all.thread = std::make_unique<QThread>();
        all.thread->setObjectName(QStringLiteral("disk chores"));
        all.runner = std::make_unique<QObject>();
        all.runner->moveToThread(all.thread.get());
        all.thread->start();
    }
    return all.runner.get();
}

template <typename Chore> void queue(Chore chore)
{
    Chores &all = chores();
    QMutexLocker locker(&all.mutex);
    QMetaObject::invokeMethod(runner(all), std::move(chore), Qt::QueuedConnection);
}

} // namespace

void flush(std::unique_ptr<QSettings> settings, bool reportOutcome)
{
    Chores &all = chores();
    QMutexLocker locker(&all.mutex);
    QObject *target = runner(all);
    // The object takes its queued update along, so that no flush is left on this thread.
    settings->moveToThread(all.thread.get());
    QSettings *moved = settings.release();
    QMetaObject::invokeMethod(
        target,
        [moved, reportOutcome] {
            moved->sync();
            if (moved->status() != QSettings::NoError)
                qWarning() << "Settings not written:" << moved->fileName() << moved->status();
            else if (reportOutcome)
                qDebug() << "Settings written.";
            delete moved;
        },
        Qt::QueuedConnection);
}

void remove(const QStringList &paths)
{
    queue([paths] {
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
    QMutexLocker locker(&all.mutex);
    if (!all.thread)
        return;
    // Queued behind every chore given so far, so that the thread ends after them.
    QMetaObject::invokeMethod(
        all.runner.get(), [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    all.thread->wait();
    all.runner.reset();
    all.thread.reset();
}

} // namespace DiskChores
