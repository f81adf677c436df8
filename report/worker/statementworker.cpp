#include "statementworker.h"
#include "backgroundpriority.h"
#include "workerengine.h"
#include "workerstate.h"

#include <atomic>

namespace {
// Request ids are unique across every worker of the process, so that a result still on its way
// from a worker that is gone never passes for one of its successor's.
std::atomic<quint64> nextRequestId{1};

// Queues `call` for the engine's thread as a request with a new id and a cancel of its own.
template <typename Target, typename Call>
quint64 queue(Target *engine, RequestCancels &cancels, Call call)
{
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [engine, id, cancel = cancels.make(), call] { call(*engine, id, *cancel); },
        Qt::QueuedConnection);
    return id;
}
} // namespace

StatementWorker::StatementWorker(const QString &scratchPrefix, QObject *parent)
    : QObject(parent), copyPrefix(scratchPrefix), shared(std::make_shared<Shared>())
{
    engine = new Engine(this, shared);
    engine->moveToThread(&thread);
    connect(
        &thread, &QThread::started, engine, [] { lowerThisThreadsPriority(); },
        Qt::DirectConnection);
    thread.start();
}

StatementWorker::~StatementWorker()
{
    cancelAll();
    thread.quit();
    thread.wait();
    // The thread has ended: nothing else touches the engine now.
    delete engine;
}

QString StatementWorker::fileOf(const QString &table) const
{
    return copyPrefix + QLatin1Char('-') + table + QLatin1String(".sqlite");
}

QString StatementWorker::keysOf(const QString &table) const
{
    return copyPrefix + QLatin1Char('-') + table + QLatin1String(".keys");
}

ResultSource StatementWorker::sourceOf(const QString &table) const
{
    return shared->sources.value(table);
}

quint64 StatementWorker::open(const QString &fileName, bool check)
{
    // An open is never skipped: a cancelled one still closes what was open before.
    const quint64 id = nextRequestId++;
    QMetaObject::invokeMethod(
        engine, [e = engine, id, fileName, check] { e->open(id, fileName, check); },
        Qt::QueuedConnection);
    return id;
}

quint64 StatementWorker::runTable(const SqlStatement &statement)
{
    return queue(engine, shared->cancels,
                 [statement](Engine &e, quint64 id, RequestCancel &cancel) {
                     e.runTable(id, cancel, statement);
                 });
}

quint64 StatementWorker::runRows(const SqlStatement &statement)
{
    return queue(engine, shared->cancels,
                 [statement](Engine &e, quint64 id, RequestCancel &cancel) {
                     e.runRows(id, cancel, statement);
                 });
}

quint64 StatementWorker::exportResult(const ResultSource &source, const QString &fileName,
                                      const std::optional<QStringList> &header,
                                      const QString &delimiter)
{
    return queue(
        engine, shared->cancels,
        [source, fileName, header, delimiter](Engine &e, quint64 id, RequestCancel &cancel) {
            e.exportResult(id, cancel, source, fileName, header, delimiter);
        });
}

void StatementWorker::release(const QString &table)
{
    QMetaObject::invokeMethod(
        engine, [e = engine, table] { e->release(table); }, Qt::QueuedConnection);
}

void StatementWorker::cancelAll()
{
    shared->cancels.cancelAll();
}

void StatementWorker::setScratchProblem(const QString &problem)
{
    QMutexLocker locker(&shared->lock);
    shared->scratchProblem = problem;
}

void StatementWorker::setRangeReading(int count, qint64 minimumRows)
{
    shared->rangeCount = count;
    shared->rangeMinimumRows = minimumRows;
}

void StatementWorker::setExportThreads(int count, qint64 chunkRows)
{
    shared->exportThreads = qMax(1, count);
    shared->exportChunkRows = qMax(qint64(1), chunkRows);
}

int StatementWorker::defaultExportThreads()
{
    // One core is left to the writer and the window, but never below two threads: on two cores
    // one thread took about twice as long as two, and three gained nothing over two.
    const int cores = QThread::idealThreadCount();
    return cores < 2 ? 1 : qBound(2, cores - 1, 8);
}

int StatementWorker::defaultRangeCount()
{
    const int cores = QThread::idealThreadCount();
    return cores < 2 ? 1 : qMin(cores, 16);
}
