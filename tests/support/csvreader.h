#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A strict reader for the export's CSV: RFC 4180 fields, every one of them enclosed in double
// quotes, a single LF after every record (the last one too), valid UTF-8 without a byte-order
// mark, and the same number of fields in every record. Anything else is an error, so a test that
// reads a file back also checks its form.
namespace CsvReader {

struct Result
{
    QList<QStringList> rows;
    QString error; // empty when the whole input was read

    bool ok() const { return error.isEmpty(); }
};

Result read(const QByteArray &bytes, QChar delimiter);

} // namespace CsvReader
