#pragma once

#include "activity.h"
#include "reportstatements.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The user operations the bench measures, and the statements each one runs on the report. The
// program side performs the operation through the window; the bare sides run these statements
// through the SQLite C API. The program side's traced statements are checked against them, so a
// statement run twice or built differently shows up as a failed run.
namespace BenchOperations {

// The rows a table fetches up front when it gets a result (the model's first batch).
inline constexpr int firstScreenRows = 256;

// The values the statements depend on that only the report itself knows.
struct ReportFacts
{
    QString topUsername; // the most frequent username: the filter panel's first row
    QString searchText;  // an address fragment the entry search looks for
    // The activity chart's bucket for every row of the report, as its span chooses it.
    Activity::BucketKind activityKind = Activity::BucketKind::Minute;
    // The hour of the report's middle row, as typed into the filter panel's time fields
    // ("yyyy-MM-dd HH:00:00" and the next hour's).
    QString hourFrom;
    QString hourTo;
};

struct Operation
{
    QString id;    // command-line and table name
    QString title; // what the user does
    bool exports = false;
    // The column the filter table counts in the operation's result; empty when the operation
    // changes the entry table.
    QString countedColumn = {};
};

QList<Operation> operations();
std::optional<Operation> operation(const QString &id);

// What the user sees of a statement's result, which the bench compares with bare SQLite's.
enum class Shown {
    Nothing,    // the statement's result is no view's (the open's look at the schema)
    EntryTable, // the entry table's first screen
    // The entry table's first screen in the grouped layout. A group's id is that of one of its
    // rows, which the single statement leaves to SQLite to choose: it is compared by the row it
    // names, whose values must be the group's.
    GroupedTable,
    FilterTable, // the filter table's first screen
    ChartBars,   // the activity chart's bars with rows
};

// The view's name in the program side's results and in the bench's messages.
QString shownName(Shown shown);

// What each of `statements(operationId, ...)` gives the user, in the same order; an export's
// file is compared as a whole.
QList<Shown> shownResults(const QString &operationId);

// The column names the five filter choices count, by chooser index.
QStringList chooserColumns();

// The statements of an operation, in the order the program runs them. For an export, the
// statement that is written out in full.
QList<SqlStatement> statements(const QString &operationId, const ReportFacts &facts);

// The columns of the entry table and of its grouped layout, as the window selects them.
QString entryColumns();
QString groupedEntryColumns();
QString groupingColumns();

} // namespace BenchOperations
