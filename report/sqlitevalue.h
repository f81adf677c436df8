#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <qnamespace.h>

struct sqlite3_stmt;

// Values crossing between SQLite and the views. A value keeps its storage class and its exact
// content (a text keeps its bytes, valid UTF-8 or not), so that a value read from a result and
// bound again finds the very rows that hold it.
namespace SqliteValue {

// The model role under which a table gives a cell's Value, beside its display text.
inline constexpr int ValueRole = Qt::UserRole;

// One value as the report holds it.
struct Value
{
    enum class Type { Null, Integer, Real, Text, Blob };

    Type type = Type::Null;
    qint64 integer = 0;
    double real = 0;
    // A text's bytes as SQLite gives them (UTF-8), or a blob's.
    QByteArray bytes;

    static Value fromInteger(qint64 value);
    static Value fromReal(double value);
    static Value fromText(const QByteArray &utf8);
    static Value fromText(const QString &text);
    static Value fromBlob(const QByteArray &bytes);

    bool isNull() const { return type == Type::Null; }
    // The whole value as plain text, as the clipboard and the browser get it: a null text for
    // NULL, a REAL as SQLite writes it, a text or a blob read as UTF-8.
    QString text() const;
    qint64 toInteger() const;
    double toReal() const;

    friend bool operator==(const Value &a, const Value &b)
    {
        return a.type == b.type && a.integer == b.integer && a.real == b.real && a.bytes == b.bytes;
    }
    friend bool operator!=(const Value &a, const Value &b) { return !(a == b); }
};

// The value of `column` in the current row.
Value valueOf(sqlite3_stmt *statement, int column);
// The same, held by a QVariant that converts to QString, qlonglong, double and QByteArray.
QVariant column(sqlite3_stmt *statement, int column);

// The Value a variant holds: a Value as it is; a null variant (or null text) as NULL; integers,
// doubles, texts and byte arrays (as a blob) as Qt's own SQLite driver binds them.
Value fromVariant(const QVariant &value);
// The plain variant a Qt SQL model gives for the value: a null text for NULL, a qlonglong, a
// double, a QString or a QByteArray.
QVariant plainVariant(const Value &value);
// Whether the variant stands for NULL.
bool isNull(const QVariant &value);

// Binds `value` to the 1-based parameter `index` by its storage class, as fromVariant() reads it.
void bind(sqlite3_stmt *statement, int index, const QVariant &value);

// A REAL as SQLite itself writes it as text (15 significant digits, "%!.15g").
QString realText(double value);

} // namespace SqliteValue

Q_DECLARE_METATYPE(SqliteValue::Value)
