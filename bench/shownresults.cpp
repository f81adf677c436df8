/*
 * Turns results into JSON arrays of tagged cell texts and finds the first row where two such
 * arrays part. Rows come from a list of values, a model's cells or a chart's bars, and all pass
 * through row() and cell(), so arrays from different sources compare text for text.
 * firstDifference() takes two of these arrays and words the first mismatch.
 */
#include "shownresults.h"

#include <QAbstractItemModel>
#include <QJsonDocument>
#include <QStringDecoder>

namespace ShownResults {

QString cell(const SqliteValue::Value &value)
{
    using Type = SqliteValue::Value::Type;
    switch (value.type) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Integer:
        return QStringLiteral("integer %1").arg(value.integer);
    case Type::Real:
        // The 'g' format drops trailing zeros, so 7.0 gives "real 7" and only the tag tells it
        // from "integer 7".
        return QStringLiteral("real %1").arg(value.real, 0, 'g', 17);
    case Type::Blob:
        return QStringLiteral("blob ") + QString::fromLatin1(value.bytes.toHex());
    case Type::Text:
        break;
    }
    // Stateless makes a sequence cut off at the end an error instead of a start kept for a later
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() works lazily: the conversion to QString runs it, so hasError() means something only
    // after this line.
    const QString text = utf8.decode(value.bytes);
    if (utf8.hasError())
        return QStringLiteral("bytes ") + QString::fromLatin1(value.bytes.toHex());
    return QStringLiteral("text ") + text;
}

QJsonArray row(const QList<SqliteValue::Value> &values)
{
    QJsonArray cells;
    for (const SqliteValue::Value &value : values)
        cells.append(cell(value));
    return cells;
}

QJsonArray modelRows(const QAbstractItemModel &model, int rows)
{
    QJsonArray shown;
    // Asking for more rows than the model has gives just those it has.
    for (int r = 0; r < qMin(rows, model.rowCount()); ++r) {
        QList<SqliteValue::Value> values;
        for (int column = 0; column < model.columnCount(); ++column)
            values << model.data(model.index(r, column), SqliteValue::ValueRole)
                          .value<SqliteValue::Value>();
        shown.append(row(values));
    }
    return shown;
}

QJsonArray barsWithRows(const QList<Activity::Bar> &bars)
{
    QJsonArray shown;
    for (const Activity::Bar &bar : bars) {
        if (bar.count > 0)
            shown.append(row({SqliteValue::Value::fromText(bar.key),
                              SqliteValue::Value::fromInteger(bar.count)}));
    }
    return shown;
}

namespace {

QString rowText(const QJsonArray &rows, qsizetype index)
{
    return index < rows.size() ? QString::fromUtf8(
               QJsonDocument(rows.at(index).toArray()).toJson(QJsonDocument::Compact))
                               : QStringLiteral("no row");
}

bool sameFrom(const QJsonValue &row, const QJsonValue &other, int fromColumn)
{
    const QJsonArray cells = row.toArray();
    const QJsonArray otherCells = other.toArray();
    // Rows of different widths differ even when the extra cells lie before `fromColumn`.
    if (cells.size() != otherCells.size())
        return false;
    for (qsizetype column = fromColumn; column < cells.size(); ++column) {
        if (cells.at(column) != otherCells.at(column))
            return false;
    }
    return true;
}

} // namespace

QString firstDifference(const QJsonArray &shown, const QJsonArray &expected, int fromColumn)
{
    for (qsizetype index = 0; index < qMax(shown.size(), expected.size()); ++index) {
        // The bounds come first, so a missing row never passes for an empty one: with 2 rows
        // shown, 3 expected and the first two equal, index 2 reports "row 3: no row where ...".
        // Both row texts go into one arg() call, which keeps a "%3" inside a cell from being
        // replaced.
        if (index >= shown.size() || index >= expected.size()
            || !sameFrom(shown.at(index), expected.at(index), fromColumn))
            return QStringLiteral("row %1: %2 where the statement gives %3")
                .arg(index + 1)
                .arg(rowText(shown, index), rowText(expected, index));
    }
    return {};
}

} // namespace ShownResults
