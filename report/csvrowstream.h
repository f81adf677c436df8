#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// Reads the rows of one statement straight from SQLite and appends each as a CSV line of its
// columns 1 and up (column 0 is the id, which is never exported), quoted as Csv::appendField
// quotes. The text of every value is the one Qt would show for it; nothing is held beyond the
// current row.
class CsvRowStream
{
public:
    CsvRowStream(sqlite3 *db, const QString &statement, const QVariantList &values);
    // Gives the next key, false after the last.
    using KeyFeed = std::function<bool(qint64 &key)>;
    // The rows of the keys `keys` gives, in that order, each read by `byKey`, whose one
    // parameter is the key.
    CsvRowStream(sqlite3 *db, KeyFeed keys, const QString &byKey);
    ~CsvRowStream();
    CsvRowStream(const CsvRowStream &) = delete;
    CsvRowStream &operator=(const CsvRowStream &) = delete;

    // Whether the statement was prepared; its number of result columns.
    bool isValid() const { return statement != nullptr; }
    int fieldCount() const;

    // Appends the next row's line, LF included. False at the end of the rows or on an error.
    bool appendNextLine(QByteArray &chunk, const QByteArray &delimiter);

    // SQLite's reason when preparing or reading stopped on an error, else empty.
    QString errorText() const;

    // Appends the line of `statement`'s current row, as appendNextLine does; `scratch` is room
    // for the texts that go through UTF-16, `utf8` whether the report stores UTF-8.
    static void appendLine(QByteArray &chunk, QString &scratch, sqlite3_stmt *statement, bool utf8,
                           const QByteArray &delimiter);
    // Whether the report stores its text as UTF-8.
    static bool storesUtf8(sqlite3 *db);

private:
    bool step();

    KeyFeed feed;
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    bool utf8 = false;
    int lastStep = 0;
    QString scratch;
};
