#pragma once

#include "reportfixtures.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The browsing tests' report and the comparisons of what a view shows with the tests' own
// queries; no widgets.
namespace Browsing {

// The entry table's header labels of columns 1 and up, grouped and single-row.
QStringList groupedLabels();
QStringList singleLabels();

// The entry table's columns, written out for the tests' own queries.
inline constexpr char entrySelect[] =
    "SELECT id, datet, url, callerip, username, callermac, action, size, mimetype "
    "FROM access_report";

// The sample rows plus a user name with an apostrophe, a user name that contains another one,
// and an address with a percent sign and an underscore in it.
QList<TestSupport::ReportRow> browseRows();

// Writes a new database file by running `sql` (one or more statements) on it.
bool writeDatabase(const QString &path, const QString &sql);

// Turns a report into a write-ahead-log database, as some producers leave them.
bool makeWriteAheadLog(const QString &path);

// The values of one column of rows.
QStringList column(const QList<QStringList> &rows, int index);

// A report file alone in a fresh folder.
class Report
{
public:
    explicit Report(const QList<TestSupport::ReportRow> &rows = browseRows(),
                    const QStringList &columns = TestSupport::reportColumns(),
                    const QString &fileName = QStringLiteral("report.cvr"));
    bool isValid() const { return written; }
    QString path() const { return filePath; }
    QString folder() const { return dir.path(); }
    QList<QStringList> query(const QString &sql, const QVariantList &binds = {}) const;

private:
    QTemporaryDir dir;
    QString filePath;
    bool written = false;
};

// The row of `rows` whose `column` holds `value`, or -1.
int rowWith(const QList<QStringList> &rows, int column, const QString &value);

// True when `shown` holds the rows of `expected` with the same sequence in column `key`; rows
// that tie on the key may come in any order. Prints both on a mismatch.
bool sameRowsInKeyOrder(const QList<QStringList> &shown, const QList<QStringList> &expected,
                        int key);
// True when both hold the same rows in any order. Prints both on a mismatch.
bool sameRows(const QList<QStringList> &shown, const QList<QStringList> &expected);

// True when the counts in column `countColumn` never rise from one row to the next. Prints the
// first pair that does.
bool countsDescend(const QList<QStringList> &rows, int countColumn);

} // namespace Browsing
