#pragma once

#include "reportstatements.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantList>

#include <memory>
#include <optional>

// Runs the statements of one view on a thread of its own, so that the window never waits for the
// report. It reads the report through a read-only connection of its own and copies each table
// result into a scratch database of the viewer's own (a file it alone writes), from which the
// view reads its rows page by page. The report's read lock is held only while a statement runs:
// an idle window holds none, and a result stays as it was when its statement ran.
//
// Every request gets an id, and its results arrive as signals in the caller's thread. cancelAll()
// stops every request made so far: the running statement is interrupted inside SQLite, the
// queued ones are skipped, and each ends with `cancelled` set.
class StatementWorker : public QObject
{
    Q_OBJECT

public:
    // Each result is copied into a file of its own named from `scratchPrefix` (see fileOf()); its
    // folder must exist. A released result's file is removed at once, whatever its size.
    explicit StatementWorker(const QString &scratchPrefix, QObject *parent = nullptr);
    // Interrupts what runs and waits for the thread, which takes milliseconds.
    ~StatementWorker() override;

    // The file that holds the copy of the result `table`.
    QString fileOf(const QString &table) const;

    // Opens the report read-only; with `check`, reads its schema and one row of access_report, so
    // that a file that is no readable report fails here.
    quint64 open(const QString &fileName, bool check);
    // Copies the rows of `statement` into a new scratch table: tableProgress reports the rows
    // copied so far (first after the first screen), tableFinished the end.
    quint64 runTable(const SqlStatement &statement);
    // Reads a small result whole.
    quint64 runRows(const SqlStatement &statement);
    // Writes the scratch table `table` as CSV into `fileName`, without its first column.
    quint64 exportTable(const QString &table, const QString &fileName,
                        const std::optional<QStringList> &header, const QString &delimiter);
    // Removes the copy of a result no view shows any more.
    void release(const QString &table);

    void cancelAll();

    // Statements that can be read in ranges of rowids side by side (see RangeReading) are, in
    // `count` ranges, on a report of at least `minimumRows` rowids; a count below 2 never.
    void setRangeReading(int count, qint64 minimumRows);
    // As many ranges as the machine has cores, up to 16, and none below 4 cores, where
    // SQLite's own helper threads of the single statement do as well.
    static int defaultRangeCount();
    static constexpr qint64 defaultRangeMinimumRows = 500000;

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

    QString scratch;
    QThread thread;
    std::shared_ptr<Shared> shared;
    Engine *engine = nullptr;
};
