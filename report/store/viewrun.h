#pragma once

#include "reportsource.h"
#include "requestcancel.h"
#include "resultsources.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One request's making of a view, as the views' stores see it: the report it reads, its cancel,
// where the view learns of its rows, and how a result that failed is let go.
struct ViewRun
{
    RequestCancel &cancel;
    ReportSource &report;
    ResultSources &sources;
    // How many ranges a statement is read in side by side, and from how many rowids on.
    int rangeCount = 1;
    qint64 rangeMinimumRows = 0;
    // The view may show `rows` rows of `table` so far; from any thread.
    std::function<void(const QString &table, const QStringList &columns, qint64 rows)> progress;
    // Removes everything kept for `table`: its copy, its keys and its source.
    std::function<void(const QString &table)> release;
    // The result's file names: a copy's database, a key list.
    std::function<QString(const QString &table)> fileOf;
    std::function<QString(const QString &table)> keysOf;

    // SQLite's own interrupt stopped the last statement (a cancel, maybe one meant for the
    // request before).
    bool interrupted = false;
    // The view has been shown rows of the running result.
    bool announced = false;

    bool isCancelled() const { return cancel.isCancelled(); }
    void show(const QString &table, const QStringList &columns, qint64 rows)
    {
        announced = true;
        progress(table, columns, rows);
    }
    std::optional<RangeReads::Ranges> rangesFor(const SqlStatement &statement) const
    {
        return report.rangesFor(statement, rangeCount, rangeMinimumRows);
    }
};
