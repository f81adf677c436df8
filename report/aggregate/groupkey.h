#pragma once

#include <QtGlobal>

#include <cstddef>
#include <string>
#include <vector>

struct sqlite3_stmt;

// The values of a group's columns packed into bytes, one value after another: a byte for the
// storage class, then an INTEGER's or a REAL's 8 bytes, or a TEXT's or a BLOB's length (as a
// varint) and bytes; NULL is its class byte alone. Two keys are the same group exactly when their
// bytes are equal, which holds for columns whose values compare as stored (the binary collation,
// no two values of different classes taken for equal): those are the only ones grouped this way.
namespace GroupKey {

enum Class : unsigned char { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

// One value of a key, pointing into the key's bytes.
struct Value
{
    Class type = Null;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    int size = 0;
};

// Appends the values of the statement's columns `first` to `first + count - 1` of its current row.
void appendColumns(sqlite3_stmt *statement, int first, int count, std::string &key);
// Appends one value (tests and the bench build keys this way).
void appendValue(const Value &value, std::string &key);

// The value at `column` of a key of at least that many values.
Value valueAt(const char *key, int column);

// How SQLite's ORDER BY ranks two values under the binary collation: NULL first, then numbers
// by their value (an INTEGER against a REAL exactly), then texts, then blobs, each of those byte
// by byte with a shorter prefix first. Negative, zero or positive.
int compare(const Value &a, const Value &b);

// Binds a value to the 1-based parameter `index` with its own storage class.
void bind(sqlite3_stmt *statement, int index, const Value &value);

// The hash a key is filed under: its top bits choose a partition, its low ones a slot.
std::size_t hashOf(const char *key, int size);

// A number in as few bytes as it needs, seven bits a byte, the lowest first; the high bit of a
// byte says that another follows. The lengths in keys and the numbers in the grouping's files
// are mostly small.
void appendVarint(quint64 value, std::string &bytes);
// Reads one from `at` on, never at or past `end`; null where it does not end before `end`.
const char *readVarint(const char *at, const char *end, quint64 &value);

} // namespace GroupKey
