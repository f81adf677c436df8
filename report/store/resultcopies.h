#pragma once

#include "rangereads.h"
#include "reportstatements.h"
#include "sqlite.h"
#include "viewrun.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The results of their own (counts, groups, and report rows where the report has no rowid),
// each copied into a scratch database of the viewer's own, from which its view reads. Used by
// the worker's thread only.
class ResultCopies
{
public:
    ResultCopies() = default;
    ResultCopies(const ResultCopies &) = delete;
    ResultCopies &operator=(const ResultCopies &) = delete;
    ~ResultCopies();

    // Copies the rows of `statement` into `table`; SQLite's reason when it stopped, or the
    // failing write's, else empty.
    QString copy(ViewRun &run, const SqlStatement &statement, const QString &table,
                 QStringList &columns, qint64 &rows);
    // Closes the copy of `table` and removes its files, at once whatever their size.
    void close(const QString &table, const QString &fileName);
    QStringList tables() const { return copies.keys(); }
    // Closes the copy of `table` and names the files it leaves, for removal elsewhere.
    QStringList closeLeavingFiles(const QString &table, const QString &fileName);
    // The files a copy named `fileName` can have.
    static QStringList copyFiles(const QString &fileName);

private:
    Sqlite::Error fill(ViewRun &run, Sqlite::Statement &select, sqlite3 *scratch,
                       const SqlStatement &statement, const QString &table,
                       const QStringList &columns, qint64 &rows);
    sqlite3 *startCopy(ViewRun &run, const QString &table, int columns, Sqlite::Error &error);
    std::optional<Sqlite::Error> copyInRanges(ViewRun &run, const SqlStatement &statement,
                                              const QString &table, const QStringList &columns,
                                              qint64 &rows);
    Sqlite::Error copyRows(ViewRun &run, Sqlite::Statement &select, sqlite3 *scratch,
                           const QString &table, const QStringList &columns, qint64 &rows);
    RangeReads::Outcome copyCounts(ViewRun &run, const RangeReading &reading,
                                   const RangeReads::Ranges &ranges, const QString &table,
                                   const QStringList &columns, qint64 &rows, QString &error);
    static bool writeCountPart(sqlite3_stmt *insert, const RangeReads::Counts &counts);
    static void bindCounted(sqlite3_stmt *insert, const ValueCounts::Value &value);
    static RangeReads::Outcome mergeCountParts(ViewRun &run, sqlite3 *scratch,
                                               const RangeReading &reading, const QString &table,
                                               const QString &parts, qint64 &rows, QString &error);
    RangeReads::Outcome copyGrouped(ViewRun &run, const RangeReading &reading,
                                    const RangeReads::Ranges &ranges, const QString &table,
                                    const QStringList &columns, qint64 &rows, QString &error);
    static sqlite3 *openCopy(const QString &fileName, Sqlite::Error &error);
    static void removeCopyFiles(const QString &fileName);

    // Each result's copy and the connection that wrote it, kept open while it is shown.
    QHash<QString, sqlite3 *> copies;
};
