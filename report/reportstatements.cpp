#include "reportstatements.h"

#include <QStringList>

namespace ReportStatements {

namespace {

QVariant searchValue(const Search &search)
{
    if (search.mode == SearchMode::Like)
        return QString(QLatin1Char('%') + search.text + QLatin1Char('%'));
    // A null text would be bound as NULL, which equals nothing.
    return search.text.isNull() ? QString::fromLatin1("", 0) : search.text;
}

QString searchCondition(const Search &search)
{
    return search.column
           + (search.mode == SearchMode::Like ? QLatin1String(" LIKE ?") : QLatin1String(" = ?"));
}

QString direction(Qt::SortOrder order)
{
    return order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
}

// `then` (columns separated by ", ") decides between rows the order's column ranks alike, each
// ascending, so that every runner (and every reading of ranges) gives one order.
QString orderClause(const Order &order, const QString &then = QString())
{
    QString clause = QLatin1String(" ORDER BY ") + order.column + direction(order.direction);
    const QStringList tieBreakers = then.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    for (const QString &column : tieBreakers) {
        if (column != order.column)
            clause += QLatin1String(", ") + column + QLatin1String(" ASC");
    }
    return clause;
}

// The rows of one range of rowids with the conditions of `where` (" WHERE ..." or empty).
QString rangeCondition(const QString &where)
{
    const QString range = QStringLiteral(" WHERE rowid >= ? AND rowid < ?");
    return where.isEmpty() ? range : range + QLatin1String(" AND ") + where.mid(7);
}

const QLatin1StringView idColumn{"id"};

} // namespace

// " WHERE a IS ? AND b LIKE ? AND datet >= ? AND datet < ?" with the values in the same order,
// or nothing. IS compares a pressed value NULL-safely, so the row of the rows without a value
// lists them.
QString whereClause(const EntryConditions &conditions, QVariantList &values, const QString &extra)
{
    QStringList parts;
    if (conditions.filter) {
        parts << conditions.filter->column + QLatin1String(" IS ?");
        values << conditions.filter->value;
    }
    if (conditions.search) {
        parts << searchCondition(*conditions.search);
        values << searchValue(*conditions.search);
    }
    if (conditions.window) {
        // Both ends are always bound, as texts, so that an open end keeps out what a closed one
        // does: a NULL compares as nothing, numbers sort before every text and blobs after, the
        // first readable time begins with "1000" and ":" follows every digit. The comparison
        // stays a plain one on the column, which no time of a row has to be read for.
        const TimeWindow &window = *conditions.window;
        parts << QStringLiteral("datet >= ? AND datet < ?");
        values << (window.from.isEmpty() ? QString(openFrom) : window.from)
               << (window.to.isEmpty() ? QString(openTo) : window.to);
    }
    if (!extra.isEmpty())
        parts << extra;
    if (parts.isEmpty())
        return {};
    return QLatin1String(" WHERE ") + parts.join(QLatin1String(" AND "));
}

SqlStatement allEntries(const QString &entryColumns)
{
    SqlStatement statement{QStringLiteral("SELECT %1 FROM access_report").arg(entryColumns), {}};
    statement.keys = std::make_shared<KeyReading>(KeyReading{entryColumns, {}, {}});
    return statement;
}

// COUNT(*): the rows without a value are counted like every other value's rows. The share is
// taken of the rows counted, after the grouping, so that it costs no second pass. The times of a
// log (a few rows a second, nearly each a value of its own) have their ranges grouped by hash
// aggregation, whose groups carry their bytes as the counts of other columns do.
SqlStatement valueCounts(const QString &column, const EntryConditions &conditions,
                         const Order &order)
{
    SqlStatement statement;
    const QString where =
        whereClause({std::nullopt, conditions.search, conditions.window}, statement.values);
    const bool manyValues = column == QLatin1String("datet");
    const QString bytesAndShare =
        QStringLiteral(", TOTAL(%1) AS %2, COUNT(*) * 100.0 / SUM(COUNT(*)) OVER () AS %3")
            .arg(rowBytes, bytesAlias, shareAlias);
    statement.text = QStringLiteral("SELECT %1, COUNT(*) AS %2%3 FROM access_report%4 GROUP BY %1")
                         .arg(column, countAlias, bytesAndShare, where)
                     + orderClause(order, column);
    auto ranges = std::make_shared<RangeReading>();
    ranges->kind = RangeReading::Kind::Counts;
    ranges->column = column;
    ranges->order = order;
    const QString rangeColumns = QStringLiteral("%1, %2").arg(column, rowBytes);
    ranges->text =
        QStringLiteral("SELECT %1 FROM access_report%2").arg(rangeColumns, rangeCondition(where));
    ranges->values = statement.values;
    ranges->manyValues = manyValues;
    statement.ranges = std::move(ranges);
    return statement;
}

// Rows the sort column ranks alike follow each other in table order.
SqlStatement entries(const QString &columns, const EntryConditions &conditions, const Order &order)
{
    SqlStatement statement;
    const QString where = whereClause(conditions, statement.values);
    const QString orderBy = orderClause(order, idColumn);
    statement.text = QStringLiteral("SELECT %1 FROM access_report%2").arg(columns, where) + orderBy;
    statement.keys = std::make_shared<KeyReading>(KeyReading{columns, where, orderBy});
    auto ranges = std::make_shared<RangeReading>();
    ranges->kind = RangeReading::Kind::FirstRows;
    ranges->column = order.column;
    ranges->order = order;
    ranges->rows = firstScreenRows;
    ranges->text = QStringLiteral("SELECT %1, %2, %1 FROM access_report%3")
                       .arg(idColumn, order.column, rangeCondition(where))
                   + orderClause(order, idColumn) + QStringLiteral(" LIMIT %1").arg(ranges->rows);
    ranges->values = statement.values;
    statement.ranges = std::move(ranges);
    return statement;
}

// Groups the order ranks alike follow each other by their grouping columns, ascending: the group
// columns tell every group apart, so the order is the same whatever sorts it.
SqlStatement groupedEntries(const QString &columns, const EntryConditions &conditions,
                            const QString &groupBy, const Order &order)
{
    SqlStatement statement;
    const QString where = whereClause(conditions, statement.values);
    // A group's id is its lowest, as the ranges give it: a bare column would be any row's.
    QStringList selected = columns.split(QStringLiteral(", "));
    for (QString &column : selected) {
        if (column == idColumn)
            column = QStringLiteral("min(id) AS id");
    }
    statement.text = QStringLiteral("SELECT %1, COUNT(*) AS %2 FROM access_report%3 GROUP BY %4")
                         .arg(selected.join(QStringLiteral(", ")), countAlias, where, groupBy)
                     + orderClause(order, groupBy);
    auto ranges = std::make_shared<RangeReading>();
    ranges->kind = RangeReading::Kind::Groups;
    ranges->order = order;
    ranges->keys = columns.split(QStringLiteral(", "));
    ranges->keys.removeAll(idColumn);
    ranges->groupBy = groupBy.split(QStringLiteral(", "));
    ranges->column = order.column;
    ranges->text =
        QStringLiteral("SELECT %1, %2 FROM access_report%3")
            .arg(idColumn, ranges->keys.join(QStringLiteral(", ")), rangeCondition(where));
    ranges->values = statement.values;
    statement.ranges = std::move(ranges);
    return statement;
}

SqlStatement detailOfRow(const QString &detailColumns, const QString &idText)
{
    bool whole = false;
    const qlonglong id = idText.toLongLong(&whole);
    // A null value compares unequal to every id.
    const QVariant value = whole ? QVariant(id) : QVariant(QMetaType(QMetaType::LongLong));
    return {QStringLiteral("SELECT %1 FROM access_report WHERE id = ?").arg(detailColumns),
            {value}};
}

} // namespace ReportStatements
