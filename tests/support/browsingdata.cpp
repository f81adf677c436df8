/*
 * Builds the report files that the browsing tests open and compares the rows a view shows with
 * rows that the tests query for themselves. Rows go from browseRows() through the Report
 * constructor into a file in a temporary folder, and Report::query() supplies the expected side
 * for sameRows() and sameRowsInKeyOrder(). Both comparisons work on text cells and print the two
 * lists as warnings when they differ. Other databases come from running SQL through one shared
 * helper that answers with a bool.
 */
#include "browsingdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace Browsing {

using TestSupport::ReportRow;

QList<ReportRow> browseRows()
{
    QList<ReportRow> rows = TestSupport::sampleRows();
    // Derives the less important fields from the id, so the rows stay distinct: id 22 gets size
    // 534, account A-222 and weight 1 (22 % 7).
    auto extra = [](int id, const char *datet, const char *url, const char *username,
                    const char *ip, const char *mac) {
        ReportRow row;
        row.id = id;
        row.datet = QString::fromLatin1(datet);
        row.url = QString::fromLatin1(url);
        row.username = QString::fromLatin1(username);
        row.callerip = QString::fromLatin1(ip);
        row.callermac = QString::fromLatin1(mac);
        row.action = QStringLiteral("ALLOWED");
        row.size = 512 + id;
        row.mimetype = QStringLiteral("text/html");
        row.accountid = QStringLiteral("A-%1").arg(200 + id);
        row.name = QString::fromLatin1(username).toUpper();
        row.surname = QStringLiteral("Extra");
        row.socialid = QStringLiteral("SID-%1").arg(id);
        row.link = QStringLiteral("page-%1.html").arg(id);
        row.method = QStringLiteral("GET");
        row.weight = id % 7;
        row.category = QStringLiteral("deals");
        row.groupnum = 3;
        row.retcode = 200;
        row.groupname = QStringLiteral("Guests");
        return row;
    };
    // "%" and "_" are wildcards in a LIKE pattern, so the first address tells a literal search
    // from a pattern search. The two "d'arcy" rows share address and machine but differ in day and
    // page, and id 24 is older than 22 and 23, so date order is not id order.
    rows << extra(22, "2026-03-19 07:15:00", "http://deals.example.com/100%_off", "d'arcy",
                  "10.0.0.15", "00:1a:2b:3c:4d:05")
         << extra(23, "2026-03-19 09:40:00", "http://shop.example.com/", "isadora", "10.0.0.14",
                  "00:1a:2b:3c:4d:04")
         << extra(24, "2026-03-09 23:59:00", "http://news.example.org/", "d'arcy", "10.0.0.15",
                  "00:1a:2b:3c:4d:05");
    return rows;
}

namespace {

// The flags decide what a missing file means: without SQLITE_OPEN_CREATE the open fails and the
// SQL is not run.
bool execute(const QString &path, const QString &sql, int flags)
{
    sqlite3 *db = nullptr;
    bool done =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) == SQLITE_OK;
    done =
        done && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // A failed open usually hands back a handle too, so the close does not depend on `done`; on a
    // null handle it does nothing.
    sqlite3_close_v2(db);
    return done;
}

} // namespace

// The flags also accept an existing file, whose tables then stay: a plain CREATE TABLE run twice
// on one path fails the second time.
bool writeDatabase(const QString &path, const QString &sql)
{
    return execute(path, sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

QStringList groupedLabels()
{
    return {QStringLiteral("Address"), QStringLiteral("IP Address"), QStringLiteral("Username"),
            QStringLiteral("MAC Address"), QStringLiteral("Connection")};
}

QStringList singleLabels()
{
    return {QStringLiteral("Date / Time"), QStringLiteral("Address"),
            QStringLiteral("IP Address"),  QStringLiteral("Username"),
            QStringLiteral("MAC Address"), QStringLiteral("Action"),
            QStringLiteral("Size"),        QStringLiteral("Mime Type")};
}

// WAL mode is stored in the database file, so it outlasts this short connection.
bool makeWriteAheadLog(const QString &path)
{
    return execute(path, QStringLiteral("PRAGMA journal_mode=WAL"), SQLITE_OPEN_READWRITE);
}

// `dir` is declared before `filePath` and so exists when the path is built from it. The folder
// goes away with the Report, which therefore has to outlive each use of its path.
Report::Report(const QList<ReportRow> &rows, const QStringList &columns, const QString &fileName)
    : filePath(dir.filePath(fileName))
{
    written = dir.isValid() && QDir().mkpath(QFileInfo(filePath).absolutePath())
              && TestSupport::writeReport(filePath, rows, columns);
}

QList<QStringList> Report::query(const QString &sql, const QVariantList &binds) const
{
    return TestSupport::queryReport(filePath, sql, binds);
}

int rowWith(const QList<QStringList> &rows, int column, const QString &value)
{
    for (int row = 0; row < rows.size(); ++row) {
        // value() gives an empty text for a row that is too short, where at() would assert.
        if (rows.at(row).value(column) == value)
            return row;
    }
    return -1;
}

QStringList column(const QList<QStringList> &rows, int index)
{
    QStringList values;
    for (const QStringList &row : rows)
        values << row.value(index);
    return values;
}

namespace {

// Takes a copy, so the caller's order stays. Duplicates are kept, and a row shown twice does not
// equal the same row shown once.
QList<QStringList> sortedRows(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

void printBoth(const QList<QStringList> &shown, const QList<QStringList> &expected)
{
    qWarning("shown %d rows:", int(shown.size()));
    for (const QStringList &row : shown)
        qWarning("  %s", qPrintable(row.join(QStringLiteral(" | "))));
    qWarning("expected %d rows:", int(expected.size()));
    for (const QStringList &row : expected)
        qWarning("  %s", qPrintable(row.join(QStringLiteral(" | "))));
}

} // namespace

// The key column is compared in sequence, the whole rows without order. With key 1, expected (a,5)
// (b,5) (c,2) matches (b,5) (a,5) (c,2), but not (c,2) (a,5) (b,5).
bool sameRowsInKeyOrder(const QList<QStringList> &shown, const QList<QStringList> &expected,
                        int key)
{
    const bool same =
        column(shown, key) == column(expected, key) && sortedRows(shown) == sortedRows(expected);
    if (!same)
        printBoth(shown, expected);
    return same;
}

bool sameRows(const QList<QStringList> &shown, const QList<QStringList> &expected)
{
    const bool same = sortedRows(shown) == sortedRows(expected);
    if (!same)
        printBoth(shown, expected);
    return same;
}

bool countsDescend(const QList<QStringList> &rows, int countColumn)
{
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // Compared as numbers, since as texts "9" would sort above "10". Equal neighbours pass, as
        // do lists of no or one row.
        if (rows.at(i - 1).at(countColumn).toLongLong() < rows.at(i).at(countColumn).toLongLong()) {
            qWarning("count %s before %s", qPrintable(rows.at(i - 1).at(countColumn)),
                     qPrintable(rows.at(i).at(countColumn)));
            return false;
        }
    }
    return true;
}

} // namespace Browsing
