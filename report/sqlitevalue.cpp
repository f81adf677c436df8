/*
 * Carries single values out of SQLite's result rows and back into statement parameters. Outward,
 * valueOf() reads a cell by its storage class and column() wraps it in a QVariant; inward, bind()
 * sends a variant through fromVariant() and picks the matching SQLite call. Converters registered
 * at program start let code ask such a QVariant for a string or number directly. Apart from those
 * registrations no state is kept.
 */
#include "sqlitevalue.h"

#include <sqlite3.h>

namespace SqliteValue {

namespace {

// Code that reads results as plain variants (toString(), toLongLong()) reads a Value the same.
bool registerConversions()
{
    QMetaType::registerConverter<Value, QString>(&Value::text);
    QMetaType::registerConverter<Value, qlonglong>(&Value::toInteger);
    QMetaType::registerConverter<Value, int>(
        [](const Value &value) { return int(value.toInteger()); });
    QMetaType::registerConverter<Value, double>(&Value::toReal);
    QMetaType::registerConverter<Value, QByteArray>([](const Value &value) {
        return value.type == Value::Type::Text || value.type == Value::Type::Blob
                   ? value.bytes
                   : value.text().toUtf8();
    });
    return true;
}

// Only the initializer matters: it registers the converters during static initialization, and the
// bool itself is not read.
[[maybe_unused]] const bool conversionsRegistered = registerConversions();

} // namespace

Value Value::fromInteger(qint64 value)
{
    Value result;
    result.type = Type::Integer;
    result.integer = value;
    return result;
}

Value Value::fromReal(double value)
{
    Value result;
    result.type = Type::Real;
    result.real = value;
    return result;
}

Value Value::fromText(const QByteArray &utf8)
{
    Value result;
    result.type = Type::Text;
    // An empty text is a text, distinct from NULL.
    result.bytes = utf8.isNull() ? QByteArray("") : utf8;
    return result;
}

Value Value::fromText(const QString &text)
{
    // A null QString ends up as an empty text here, not as NULL; fromVariant() filters null texts
    // out before calling this.
    return fromText(text.toUtf8());
}

Value Value::fromBlob(const QByteArray &bytes)
{
    Value result;
    result.type = Type::Blob;
    result.bytes = bytes.isNull() ? QByteArray("") : bytes;
    return result;
}

QString Value::text() const
{
    switch (type) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(integer);
    case Type::Real:
        return realText(real);
    case Type::Text:
    case Type::Blob:
        break;
    }
    return QString::fromUtf8(bytes);
}

qint64 Value::toInteger() const
{
    switch (type) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return integer;
    case Type::Real:
        return qint64(real);
    case Type::Text:
    case Type::Blob:
        break;
    }
    // The whole text must be an integer, unlike in SQLite's CAST: "12" gives 12, but "12abc" and
    // "12.5" give 0.
    return text().toLongLong();
}

double Value::toReal() const
{
    switch (type) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return double(integer);
    case Type::Real:
        return real;
    case Type::Text:
    case Type::Blob:
        break;
    }
    return text().toDouble();
}

Value valueOf(sqlite3_stmt *statement, int column)
{
    // Asked before any read, since SQLite leaves the type undefined once a read has converted the
    // value.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Value::fromInteger(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return Value::fromReal(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return Value::fromBlob(
            QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                       sqlite3_column_bytes(statement, column)));
    case SQLITE_NULL:
        return {};
    default:
        break;
    }
    // Fetched before its length is asked: this call may convert the text to UTF-8, and
    // sqlite3_column_bytes() then counts the converted bytes. The explicit length also keeps text
    // after an embedded NUL.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return Value::fromText(QByteArray(text ? text : "", sqlite3_column_bytes(statement, column)));
}

QVariant column(sqlite3_stmt *statement, int column)
{
    return QVariant::fromValue(valueOf(statement, column));
}

Value fromVariant(const QVariant &value)
{
    // Must come first: a Value passes through unchanged, while the string conversion at the end
    // would replace bytes that are not valid UTF-8.
    if (value.metaType() == QMetaType::fromType<Value>())
        return value.value<Value>();
    // A null text is NULL, as Qt's driver binds it.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isNull()))
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Value::fromInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::fromReal(value.toDouble());
    case QMetaType::QByteArray:
        return Value::fromBlob(value.toByteArray());
    default:
        break;
    }
    // Other types go in as their string form, a QDate as ISO text; one without a string form
    // becomes an empty text.
    return Value::fromText(value.toString());
}

QVariant plainVariant(const Value &value)
{
    switch (value.type) {
    case Value::Type::Null:
        return QVariant(QMetaType::fromType<QString>());
    case Value::Type::Integer:
        return QVariant(qlonglong(value.integer));
    case Value::Type::Real:
        return QVariant(value.real);
    case Value::Type::Text:
        return QVariant(QString::fromUtf8(value.bytes));
    case Value::Type::Blob:
        break;
    }
    return QVariant(value.bytes);
}

bool isNull(const QVariant &value)
{
    // QVariant::isNull() alone is false for a variant holding a NULL Value, so the content has to
    // be looked at.
    return fromVariant(value).isNull();
}

void bind(sqlite3_stmt *statement, int index, const QVariant &variant)
{
    const Value value = fromVariant(variant);
    switch (value.type) {
    case Value::Type::Null:
        sqlite3_bind_null(statement, index);
        return;
    case Value::Type::Integer:
        sqlite3_bind_int64(statement, index, value.integer);
        return;
    case Value::Type::Real:
        sqlite3_bind_double(statement, index, value.real);
        return;
    case Value::Type::Text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which the local `value` may free on
        // return.
        sqlite3_bind_text(statement, index, value.bytes.constData(), int(value.bytes.size()),
                          SQLITE_TRANSIENT);
        return;
    case Value::Type::Blob:
        sqlite3_bind_blob(statement, index, value.bytes.constData(), int(value.bytes.size()),
                          SQLITE_TRANSIENT);
        return;
    }
}

QString realText(double value)
{
    char text[64];
    // The "!" keeps a decimal point, so 2.0 gives "2.0" and not "2", which would look like an
    // INTEGER. Fifteen digits can round: 0.1 + 0.2 gives "0.3", which reads back as a different
    // double.
    sqlite3_snprintf(int(sizeof text), text, "%!.15g", value);
    return QString::fromLatin1(text);
}

} // namespace SqliteValue
