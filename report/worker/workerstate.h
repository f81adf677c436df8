#pragma once

#include "requestcancel.h"
#include "resultsources.h"
#include "statementworker.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <atomic>

// What the worker's front and its thread share: the cancels of the requests on their way, the
// scratch folder's problem, where each result's rows are, and the choice of ranges.
struct StatementWorker::Shared
{
    RequestCancels cancels;
    // Why the viewer's scratch folder cannot be written, when it cannot; under the lock.
    mutable QMutex lock;
    QString scratchProblem;
    ResultSources sources;
    // How many ranges a statement is read in side by side, and from how many rowids on.
    std::atomic<int> rangeCount{StatementWorker::defaultRangeCount()};
    std::atomic<qint64> rangeMinimumRows{StatementWorker::defaultRangeMinimumRows};
    // How many threads format an export of report rows, in chunks of how many rows.
    std::atomic<int> exportThreads{StatementWorker::defaultExportThreads()};
    std::atomic<qint64> exportChunkRows{ChunkPlan::defaultChunkRows};

    QString scratchProblemNow() const
    {
        QMutexLocker locker(&lock);
        return scratchProblem;
    }
};
