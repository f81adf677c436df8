#include "csvrowstream.h"
#include "csvfield.h"
#include "sqlitevalue.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>

namespace {

// A line of no more fields than this, all of them NULL, numbers or ASCII, is written straight into
// the chunk's bytes.
constexpr int plainLineFields = 64;
// Room for a number's text in its quotes.
constexpr qsizetype numberBytes = 40;

bool isAscii(const char *text, int size)
{
    unsigned char any = 0;
    for (int i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

// Writes `text` as one quoted field, inner quotes doubled, at `out`; gives the end.
char *writeQuoted(char *out, const char *text, int size)
{
    *out++ = '"';
    const char *end = text + size;
    while (text != end) {
        const auto *quote = static_cast<const char *>(std::memchr(text, '"', size_t(end - text)));
        const char *upTo = quote ? quote + 1 : end;
        std::memcpy(out, text, size_t(upTo - text));
        out += upTo - text;
        if (quote)
            *out++ = '"';
        text = upTo;
    }
    *out++ = '"';
    return out;
}

char *writeNumber(char *out, sqlite3_stmt *statement, int column, int type)
{
    *out++ = '"';
    if (type == SQLITE_INTEGER) {
        // The decimal text SQLite gives an integer.
        out = std::to_chars(out, out + numberBytes, sqlite3_column_int64(statement, column)).ptr;
    } else {
        // SQLite's text of a REAL.
        char text[numberBytes];
        sqlite3_snprintf(int(sizeof text), text, "%!.15g",
                         sqlite3_column_double(statement, column));
        const size_t size = std::strlen(text);
        std::memcpy(out, text, size);
        out += size;
    }
    *out++ = '"';
    return out;
}

struct PlainField
{
    int type = SQLITE_NULL;
    const char *text = nullptr;
    int size = 0;
};

// Appends the current row's line when every value is NULL, a number or ASCII in a UTF-8 report,
// in one pass over bytes; false, with nothing appended, for any other row.
bool appendPlainLine(QByteArray &chunk, sqlite3_stmt *statement, bool utf8,
                     const QByteArray &delimiter)
{
    const int count = sqlite3_column_count(statement);
    if (!utf8 || count > plainLineFields)
        return false;
    PlainField fields[plainLineFields];
    qsizetype bound = 1 + delimiter.size() * count;
    for (int column = 1; column < count; ++column) {
        PlainField &field = fields[column];
        field.type = sqlite3_column_type(statement, column);
        if (field.type != SQLITE_TEXT && field.type != SQLITE_BLOB) {
            bound += numberBytes + 2;
            continue;
        }
        const void *bytes = field.type == SQLITE_TEXT ? sqlite3_column_text(statement, column)
                                                      : sqlite3_column_blob(statement, column);
        field.text = static_cast<const char *>(bytes);
        field.size = field.text ? sqlite3_column_bytes(statement, column) : 0;
        if (!isAscii(field.text, field.size))
            return false;
        bound += 2 * qsizetype(field.size) + 2;
    }
    const qsizetype start = chunk.size();
    if (start + bound > chunk.capacity())
        chunk.reserve(qMax(2 * chunk.capacity(), start + bound));
    chunk.resize(start + bound);
    char *out = chunk.data() + start;
    for (int column = 1; column < count; ++column) {
        if (column > 1) {
            std::memcpy(out, delimiter.constData(), size_t(delimiter.size()));
            out += delimiter.size();
        }
        const PlainField &field = fields[column];
        if (field.type == SQLITE_NULL)
            out = writeQuoted(out, nullptr, 0);
        else if (field.type == SQLITE_TEXT || field.type == SQLITE_BLOB)
            out = writeQuoted(out, field.text, field.size);
        else
            out = writeNumber(out, statement, column, field.type);
    }
    *out++ = '\n';
    chunk.resize(out - chunk.constData());
    return true;
}

// Appends one value as a quoted field, written as QSqlQuery would give it as text: an ASCII text
// of a UTF-8 report is copied as it is, any other text is read as UTF-16 the way Qt reads it (so
// that odd bytes in a report are written the same way), a REAL as SQLite writes it, a blob as its
// UTF-8 text.
void appendValue(QByteArray &chunk, QString &scratch, sqlite3_stmt *statement, int column,
                 bool utf8)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        chunk += "\"\"";
        return;
    case SQLITE_FLOAT: {
        // SQLite's text of a REAL is ASCII without quotes.
        char text[64];
        sqlite3_snprintf(int(sizeof text), text, "%!.15g",
                         sqlite3_column_double(statement, column));
        chunk += '"';
        chunk += text;
        chunk += '"';
        return;
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, column));
        scratch.clear();
        Csv::appendField(scratch, QString::fromUtf8(blob, sqlite3_column_bytes(statement, column)));
        chunk += scratch.toUtf8();
        return;
    }
    default:
        break;
    }
    // Integers are read as their decimal text, which is ASCII.
    const unsigned char *text = utf8 || sqlite3_column_type(statement, column) == SQLITE_INTEGER
                                    ? sqlite3_column_text(statement, column)
                                    : nullptr;
    const int size = text ? sqlite3_column_bytes(statement, column) : 0;
    if (text) {
        // One pass copies the text into its quotes, doubling inner quotes, and notes whether it
        // was all ASCII; room for every byte doubled is made first.
        const qsizetype start = chunk.size();
        chunk.resize(start + 2 * qsizetype(size) + 2);
        char *out = chunk.data() + start;
        *out++ = '"';
        unsigned char any = 0;
        for (int i = 0; i < size; ++i) {
            const char c = char(text[i]);
            any |= text[i];
            *out++ = c;
            if (c == '"')
                *out++ = '"';
        }
        *out++ = '"';
        if (any < 0x80) {
            chunk.resize(out - chunk.constData());
            return;
        }
        chunk.resize(start);
    }
    const auto *utf16 = static_cast<const QChar *>(sqlite3_column_text16(statement, column));
    scratch.clear();
    Csv::appendField(scratch, QStringView(utf16, sqlite3_column_bytes16(statement, column) / 2));
    chunk += scratch.toUtf8();
}
} // namespace

CsvRowStream::CsvRowStream(sqlite3 *database, const QString &text, const QVariantList &values)
    : db(database), lastStep(SQLITE_DONE)
{
    if (!db)
        return;
    const QByteArray utf8Text = text.toUtf8();
    if (sqlite3_prepare_v2(db, utf8Text.constData(), int(utf8Text.size()), &statement, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
        lastStep = SQLITE_ERROR;
        return;
    }
    for (int i = 0; i < values.size(); ++i)
        SqliteValue::bind(statement, i + 1, values.at(i));
    utf8 = storesUtf8(db);
}

CsvRowStream::~CsvRowStream()
{
    sqlite3_finalize(statement);
}

int CsvRowStream::fieldCount() const
{
    return statement ? sqlite3_column_count(statement) : 0;
}

CsvRowStream::CsvRowStream(sqlite3 *connection, KeyFeed keys, const QString &byKey)
    : CsvRowStream(connection, byKey, QVariantList())
{
    feed = std::move(keys);
}

bool CsvRowStream::step()
{
    if (!feed) {
        lastStep = sqlite3_step(statement);
        return lastStep == SQLITE_ROW;
    }
    // A key whose row has gone since the view was made gives no line.
    qint64 key = 0;
    while (feed(key)) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, key);
        lastStep = sqlite3_step(statement);
        if (lastStep != SQLITE_DONE)
            return lastStep == SQLITE_ROW;
    }
    lastStep = SQLITE_DONE;
    return false;
}

bool CsvRowStream::appendNextLine(QByteArray &chunk, const QByteArray &delimiter)
{
    if (!statement || !step())
        return false;
    appendLine(chunk, scratch, statement, utf8, delimiter);
    return true;
}

void CsvRowStream::appendLine(QByteArray &chunk, QString &scratch, sqlite3_stmt *statement,
                              bool utf8, const QByteArray &delimiter)
{
    if (appendPlainLine(chunk, statement, utf8, delimiter))
        return;
    const int count = sqlite3_column_count(statement);
    for (int field = 1; field < count; ++field) {
        if (field > 1)
            chunk += delimiter;
        appendValue(chunk, scratch, statement, field, utf8);
    }
    chunk += '\n';
}

// Whether the report stores its text as UTF-8, so that an ASCII text read as UTF-8 is the stored
// text itself.
bool CsvRowStream::storesUtf8(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    bool utf8 = false;
    if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        utf8 = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "UTF-8")
               == 0;
    sqlite3_finalize(statement);
    return utf8;
}

QString CsvRowStream::errorText() const
{
    if (!db || lastStep == SQLITE_ROW || lastStep == SQLITE_DONE)
        return {};
    return QString::fromUtf8(sqlite3_errmsg(db));
}
