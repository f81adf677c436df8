#pragma once

#include "chunkplan.h"
#include "keylist.h"
#include "sqlite.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct sqlite3;

// Formats the chunks of a plan on one connection, each row's line as CsvRowStream writes it.
class ChunkReader
{
public:
    ChunkReader(const ChunkPlan &plan, sqlite3 *db, const QByteArray &delimiter);

    // Whether the plan's statement was prepared; SQLite's reason when not.
    bool isValid(QString &error) const;
    // Appends the lines of chunk `chunk` to `bytes` and counts them in `rows`; false with the
    // reason when a row or a key could not be read.
    bool read(qint64 chunk, QByteArray &bytes, qint64 &rows, QString &error);

private:
    bool readRange(qint64 chunk, QByteArray &bytes, qint64 &rows, QString &error);
    bool readKeys(qint64 chunk, QByteArray &bytes, qint64 &rows, QString &error);
    void appendLine(QByteArray &bytes);

    const ChunkPlan &plan;
    sqlite3 *db;
    const QByteArray delimiter;
    Sqlite::Error prepareError;
    Sqlite::Statement statement;
    std::optional<KeyListReader> keys;
    bool utf8 = false;
    QString scratch;
};
