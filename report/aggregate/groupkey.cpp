/*
 * Packs the values a row is grouped by into one byte string, and reads them back. Each value is a
 * class byte, followed by nothing for NULL, eight bytes for a number, or a varint length and the
 * bytes for a text or blob. Values can thus be found by walking from the key's start, without a
 * table of offsets. appendColumns() builds keys from a statement's row; valueAt() gives back
 * values that compare() orders and bind() hands to another statement.
 */
#include "groupkey.h"

#include <QHashFunctions>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace GroupKey {

namespace {

// A quint64 has 64 bits and each byte carries 7: nine bytes hold 63, so the largest values need a
// tenth.
constexpr int maxVarintBytes = 10;

// The eight bytes are in the machine's own order, so comparing keys as bytes does not give the
// order of their numbers; compare() does.
void appendFixed(std::string &key, Class type, const void *bytes)
{
    key.push_back(char(type));
    key.append(static_cast<const char *>(bytes), 8);
}

// The length keeps neighbouring values apart: without it, "ab","c" and "a","bc" would make the
// same key.
void appendSized(std::string &key, Class type, const void *bytes, int size)
{
    key.push_back(char(type));
    appendVarint(quint64(size), key);
    if (size > 0)
        key.append(static_cast<const char *>(bytes), std::size_t(size));
}

// A key's own lengths, which end where they must.
const char *lengthAt(const char *at, quint64 &length)
{
    return readVarint(at, at + maxVarintBytes, length);
}

// Where the value after the one at `at` begins.
const char *skip(const char *at)
{
    switch (Class(*at)) {
    case Null:
        return at + 1;
    case Integer:
    case Real:
        return at + 9;
    default: {
        quint64 length = 0;
        const char *bytes = lengthAt(at + 1, length);
        return bytes + length;
    }
    }
}

// An INTEGER against a REAL by their exact values, as SQLite does.
int compareIntegerReal(qint64 integer, double real)
{
    // Both bounds come before the cast, since converting a double outside the range of qint64 is
    // undefined. -2^63 itself fits and 2^63 does not, hence < here and >= below.
    if (real < -9223372036854775808.0)
        return 1;
    if (real >= 9223372036854775808.0)
        return -1;
    const auto truncated = qint64(real);
    // Comparing whole parts as integers avoids rounding: 9007199254740993 as a double would equal
    // 9007199254740992.0, but here it is greater. If the whole parts agree, the fraction decides:
    // 3 against 3.5 gives -1, -3 against -3.5 gives 1.
    if (integer != truncated)
        return integer < truncated ? -1 : 1;
    const auto widened = double(integer);
    return widened < real ? -1 : (widened > real ? 1 : 0);
}

// Integers and reals share a rank, so that compare() goes on to their values; the other classes
// sort by their enum values.
int rank(Class type)
{
    return type == Real ? int(Integer) : int(type);
}

} // namespace

void appendValue(const Value &value, std::string &key)
{
    switch (value.type) {
    case Null:
        key.push_back(char(Null));
        break;
    case Integer:
        appendFixed(key, Integer, &value.integer);
        break;
    case Real: {
        // 0.0 and -0.0 are one value to SQLite, and so one group.
        const double real = value.real == 0 ? 0.0 : value.real;
        appendFixed(key, Real, &real);
        break;
    }
    default:
        appendSized(key, value.type, value.bytes, value.size);
        break;
    }
}

void appendColumns(sqlite3_stmt *statement, int first, int count, std::string &key)
{
    for (int column = first; column < first + count; ++column) {
        Value value;
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            // Relies on a new Value having the class Null.
            break;
        case SQLITE_INTEGER:
            value.type = Integer;
            value.integer = sqlite3_column_int64(statement, column);
            break;
        case SQLITE_FLOAT:
            value.type = Real;
            value.real = sqlite3_column_double(statement, column);
            break;
        case SQLITE_TEXT:
            // The bytes are asked for after the class, so that SQLite converts nothing.
            value.type = Text;
            value.bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            value.size = sqlite3_column_bytes(statement, column);
            break;
        default:
            value.type = Blob;
            value.bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
            value.size = sqlite3_column_bytes(statement, column);
            break;
        }
        // Copies the bytes into the key at once, as SQLite's pointers last only until the next
        // step or conversion of the column.
        appendValue(value, key);
    }
}

// The key must hold more than `column` values, as nothing here checks for its end. In a key of 7,
// "ab" and NULL, column 2 begins at byte 13: 9 for the integer, then 4 for class, length and two
// letters. A text or blob points into the key and lives no longer than it.
Value valueAt(const char *key, int column)
{
    const char *at = key;
    for (int i = 0; i < column; ++i)
        at = skip(at);
    Value value;
    value.type = Class(*at);
    switch (value.type) {
    case Null:
        break;
    case Integer:
        // Copied rather than cast, because a number may begin at any offset in the key, aligned or
        // not.
        std::memcpy(&value.integer, at + 1, 8);
        break;
    case Real:
        std::memcpy(&value.real, at + 1, 8);
        break;
    default: {
        quint64 length = 0;
        value.bytes = lengthAt(at + 1, length);
        value.size = int(length);
        break;
    }
    }
    return value;
}

// Only the sign of the result has a meaning. Two NULLs are equal, as grouping needs, and when one
// text or blob begins the other, the shorter comes first: "ab" before "abc".
int compare(const Value &a, const Value &b)
{
    if (rank(a.type) != rank(b.type))
        return rank(a.type) < rank(b.type) ? -1 : 1;
    switch (a.type) {
    case Null:
        return 0;
    case Integer:
        if (b.type == Real)
            return compareIntegerReal(a.integer, b.real);
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    case Real:
        if (b.type == Integer)
            return -compareIntegerReal(b.integer, a.real);
        return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
    default: {
        const int common = std::min(a.size, b.size);
        const int bytes = common > 0 ? std::memcmp(a.bytes, b.bytes, std::size_t(common)) : 0;
        if (bytes != 0)
            return bytes;
        return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    }
    }
}

// Texts and blobs are bound without a copy, so their bytes must stay in place until the statement
// has run or is bound anew.
void bind(sqlite3_stmt *statement, int index, const Value &value)
{
    switch (value.type) {
    case Null:
        sqlite3_bind_null(statement, index);
        break;
    case Integer:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case Real:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case Text:
        // An empty text is a text, never NULL.
        sqlite3_bind_text(statement, index, value.size > 0 ? value.bytes : "", value.size,
                          SQLITE_STATIC);
        break;
    case Blob:
        // SQLite binds NULL for a blob with a null pointer; a zeroblob of length 0 stays a blob
        // whatever the pointer is.
        if (value.size > 0)
            sqlite3_bind_blob(statement, index, value.bytes, value.size, SQLITE_STATIC);
        else
            sqlite3_bind_zeroblob(statement, index, 0);
        break;
    }
}

std::size_t hashOf(const char *key, int size)
{
    // The process's seed, as QHash's: a report cannot be made to collide on purpose.
    return qHashBits(key, std::size_t(size), QHashSeed::globalSeed());
}

// The low seven bits go first, and the high bit marks that more bytes follow: 300 becomes 0xAC
// 0x02.
void appendVarint(quint64 value, std::string &bytes)
{
    while (value >= 0x80) {
        bytes.push_back(char(value & 0x7f) | char(0x80));
        value >>= 7;
    }
    bytes.push_back(char(value));
}

// Returns the position after the number, or null if `end` or the tenth byte is reached without a
// closing byte; `value` is then only partly filled.
const char *readVarint(const char *at, const char *end, quint64 &value)
{
    value = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= quint64(byte & 0x7f) << shift;
        if (byte < 0x80)
            return at;
    }
    return nullptr;
}

} // namespace GroupKey
