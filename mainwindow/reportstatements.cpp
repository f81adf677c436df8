/*
 * Builds the SQL text for reading access_report and settles how a report file is opened. Each
 * statement builder that takes a filter or a search lets whereClause write the "?" marks and
 * append their values to the statement's own list, then adds grouping and sorting around that
 * clause. In the connection half, openParameters picks between a plain read-only open and an
 * immutable one by looking at the file and its neighbours, and the tuning statements follow once
 * the connection is open.
 */
#include "reportstatements.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <QUrl>

namespace ReportStatements {

namespace {

// The value for the "?" that searchCondition writes: "adm" is bound as "%adm%" for Like and as
// "adm" for Exact. Both functions branch on the mode, so a new mode needs a case in each.
QString searchValue(const Search &search)
{
    if (search.mode == ReportStatement::SearchMode::Like)
        return QLatin1Char('%') + search.text + QLatin1Char('%');
    return search.text;
}

QString searchCondition(const Search &search)
{
    return search.column
           + (search.mode == ReportStatement::SearchMode::Like ? QLatin1String(" LIKE ?")
                                                               : QLatin1String(" = ?"));
}

// " WHERE a = ? AND b LIKE ?" with the values in the same order, or nothing.
QString whereClause(const std::optional<ValueFilter> &filter, const std::optional<Search> &search,
                    QVariantList &values)
{
    QStringList conditions;
    // Marks are bound by position, so each condition and its value are added together, the filter
    // before the search.
    if (filter) {
        conditions << filter->column + QLatin1String(" = ?");
        values << filter->value;
    }
    if (search) {
        conditions << searchCondition(*search);
        values << searchValue(*search);
    }
    // Without conditions the clause is empty, and the statement reads every row.
    if (conditions.isEmpty())
        return {};
    return QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

// A column or a sort direction cannot be a bound value in SQL, so both go into the text as they
// are.
QString orderClause(const Order &order)
{
    return QLatin1String(" ORDER BY ") + order.column + QLatin1Char(' ') + order.word;
}

} // namespace

QString orderWord(bool descending)
{
    return descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
}

ReportStatement allEntries(const QString &entryColumns)
{
    return {QStringLiteral("SELECT %1 FROM access_report").arg(entryColumns), {}};
}

ReportStatement valueCounts(const QString &column, const std::optional<Search> &search,
                            const Order &order)
{
    ReportStatement statement;
    const QString where = whereClause(std::nullopt, search, statement.values);
    // The arguments go in with one arg() call, which replaces every %1 at once and does not scan
    // inserted text for further marks. COUNT of the column counts only rows where it is not null.
    statement.text = QStringLiteral("SELECT %1, COUNT(%1) AS %2 FROM access_report%3 GROUP BY %1")
                         .arg(column, countAlias, where)
                     + orderClause(order);
    return statement;
}

ReportStatement fieldProbe(const QString &column)
{
    return {QStringLiteral("SELECT %1 FROM access_report LIMIT 1").arg(column), {}};
}

ReportStatement entries(const QString &columns, const std::optional<ValueFilter> &filter,
                        const std::optional<Search> &search, const Order &order)
{
    ReportStatement statement;
    const QString where = whereClause(filter, search, statement.values);
    statement.text =
        QStringLiteral("SELECT %1 FROM access_report%2").arg(columns, where) + orderClause(order);
    return statement;
}

ReportStatement groupedEntries(const QString &columns, const QString &countedColumn,
                               const std::optional<ValueFilter> &filter,
                               const std::optional<Search> &search, const QString &groupBy,
                               const Order &order)
{
    ReportStatement statement;
    const QString where = whereClause(filter, search, statement.values);
    statement.text = QStringLiteral("SELECT %1, COUNT(%2) AS %3 FROM access_report%4 GROUP BY %5")
                         .arg(columns, countedColumn, countAlias, where, groupBy)
                     + orderClause(order);
    return statement;
}

ReportStatement detailOfRow(const QString &detailColumns, const QString &idText)
{
    bool whole = false;
    // "42" binds 42; "", "4.2" and a number too large for 64 bits leave `whole` false and bind a
    // null of the same type.
    const qlonglong id = idText.toLongLong(&whole);
    // A null value compares unequal to every id.
    const QVariant value = whole ? QVariant(id) : QVariant(QMetaType(QMetaType::LongLong));
    return {QStringLiteral("SELECT %1 FROM access_report WHERE id = ?").arg(detailColumns),
            {value}};
}

} // namespace ReportStatements

namespace ReportConnection {

QString connectOptions()
{
    return QStringLiteral("QSQLITE_OPEN_READONLY");
}

namespace {

// The file header's format versions are 2 for a write-ahead-log database.
bool isWriteAheadLogFile(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be read counts as no write-ahead-log file, so openParameters falls back
    // to the plain path.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Twenty bytes reach just past the two version bytes at 18 and 19. The size is tested first,
    // so a shorter file never gets as far as at(). The explicit length 16 keeps the zero byte that
    // ends the signature in the comparison.
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayView("SQLite format 3\0", 16))
           && header.at(18) == 2 && header.at(19) == 2;
}

} // namespace

OpenParameters openParameters(const QString &fileName)
{
    const bool sideFiles = QFileInfo::exists(fileName + QLatin1String("-wal"))
                           || QFileInfo::exists(fileName + QLatin1String("-journal"));
    // An immutable open ignores a log or journal, and rows held only there would be missed, so
    // either side file rules it out. The header is read last, and only from a plain file.
    if (sideFiles || !QFileInfo(fileName).isFile() || !isWriteAheadLogFile(fileName))
        return {fileName, connectOptions()};
    QUrl url = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    url.setQuery(QStringLiteral("immutable=1"));
    // Without the URI option SQLite would take the whole URL for a file name.
    return {url.toString(QUrl::FullyEncoded),
            connectOptions() + QStringLiteral(";QSQLITE_OPEN_URI")};
}

QStringList tuningStatements()
{
    // Lets SQLite sort with helper threads of its own inside a statement (it caps the number at
    // its build's limit); every count, grouping and header sort of a whole report is a sort.
    return {QStringLiteral("PRAGMA threads = %1").arg(qMax(1, QThread::idealThreadCount()))};
}

bool opensWithoutWaiting(const QString &fileName)
{
    // The empty suffix tests the report itself. A name that does not exist passes, so a missing
    // report is left for the open to deal with.
    for (const char *suffix : {"", "-journal", "-wal"}) {
        const QFileInfo file(fileName + QLatin1String(suffix));
        if (file.exists() && !file.isFile())
            return false;
    }
    return true;
}

} // namespace ReportConnection
