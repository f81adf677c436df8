#pragma once

#include "chunkplan.h"
#include "reportstatements.h"
#include "resultsource.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantList>

#include <memory>
#include <optional>

// Runs the statements of one view on a thread of its own, so that the window never waits for the
// report. It reads the report through a read-only connection of its own. A view of report rows
// gets the keys of its rows (their rowids, in a key list of the viewer's own, or for the table
// order the page starts in memory), and reads its rows from the report page by page; a result of
// its own (counts, groups) is copied into a scratch database. The report's read lock is held
// only while a statement runs: an idle window holds none.
//
// Every request gets an id and a cancel of its own, and its results arrive as signals in the
// caller's thread. cancelAll() cancels every request made so far: the running statement is
// interrupted inside SQLite, the queued ones are skipped, and each ends with `cancelled` set.
class StatementWorker : public QObject
{
    Q_OBJECT

public:
    // Each result is copied into a file of its own named from `scratchPrefix` (see fileOf()); its
    // folder must exist. A released result's file is removed at once, whatever its size.
    explicit StatementWorker(const QString &scratchPrefix, QObject *parent = nullptr);
    // Interrupts what runs and waits for the thread, which takes milliseconds.
    ~StatementWorker() override;

    // The file that holds the copy of the result `table`, and the one for its keys.
    QString fileOf(const QString &table) const;
    QString keysOf(const QString &table) const;
    // Where the rows of the result `table` are, from its first progress on; from any thread.
    ResultSource sourceOf(const QString &table) const;

    // Opens the report read-only; with `check`, reads its schema and one row of access_report, so
    // that a file that is no readable report fails here.
    quint64 open(const QString &fileName, bool check);
    // Lists the keys of `statement`'s rows, or copies its rows where they are no report rows or
    // the report has no rowid: tableProgress reports the rows so far (first after the first
    // screen), tableFinished the end.
    quint64 runTable(const SqlStatement &statement);
    // Reads a small result whole.
    quint64 runRows(const SqlStatement &statement);
    // Writes the rows of a result as CSV into `fileName`, without their first column: a copy's
    // rows, or a view's rows read from the report on several threads (the table order in ranges
    // of rowids, another view by its keys; while its key list is still being made, the view's
    // statement run again).
    quint64 exportResult(const ResultSource &source, const QString &fileName,
                         const std::optional<QStringList> &header, const QString &delimiter);
    // Removes the copy of a result no view shows any more.
    void release(const QString &table);

    void cancelAll();

    // The scratch folder cannot be written, for this reason: every result that would write
    // there (or let SQLite sort there) fails with it, and so does an export.
    void setScratchProblem(const QString &problem);

    // Statements that can be read in ranges of rowids side by side (see RangeReading) are, in
    // `count` ranges, on a report of at least `minimumRows` rowids; a count below 2 never.
    void setRangeReading(int count, qint64 minimumRows);
    // As many ranges as the cores the program may use, up to 16, from 2 cores on: on two, the
    // counts of a million rows took a third of the single statement's time with two ranges, and
    // more ranges than cores gained no more than the noise of a busy machine.
    static int defaultRangeCount();
    static constexpr qint64 defaultRangeMinimumRows = 500000;

    // An export of report rows is formatted by `count` threads side by side, in chunks of about
    // `chunkRows` rows; the file is the same whatever their number.
    void setExportThreads(int count, qint64 chunkRows = ChunkPlan::defaultChunkRows);
    static int defaultExportThreads();

Q_SIGNALS:
    // `connected` tells an open that failed from a report that opened but could not be read.
    void opened(quint64 id, const QString &error, bool connected);
    void tableProgress(quint64 id, const QString &table, const QStringList &columns, qint64 rows);
    void tableFinished(quint64 id, const QString &table, const QStringList &columns, qint64 rows,
                       const QString &error, bool cancelled);
    void rowsFinished(quint64 id, const QList<QVariantList> &rows, const QString &error,
                      bool cancelled);
    void exportProgress(quint64 id, qint64 rows);
    void exportFinished(quint64 id, bool written, qint64 rows, const QString &error,
                        bool cancelled);

private:
    class Engine;
    struct Shared;

    // The start of the path of every file this worker writes in the scratch folder.
    QString copyPrefix;
    QThread thread;
    std::shared_ptr<Shared> shared;
    Engine *engine = nullptr;
};
