#pragma once

#include "resultsource.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// Where each result's rows are, by its table, for the views that show them: written by the
// worker's thread, read from any.
class ResultSources
{
public:
    void set(const QString &table, const ResultSource &source)
    {
        QMutexLocker locker(&lock);
        sources.insert(table, source);
    }
    ResultSource value(const QString &table) const
    {
        QMutexLocker locker(&lock);
        return sources.value(table);
    }
    void remove(const QString &table)
    {
        QMutexLocker locker(&lock);
        sources.remove(table);
    }
    QStringList tables() const
    {
        QMutexLocker locker(&lock);
        return sources.keys();
    }

private:
    mutable QMutex lock;
    QHash<QString, ResultSource> sources;
};
