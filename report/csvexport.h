#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CsvRowStream;
class QIODevice;

namespace Csv {

// How an export ended: the rows written, or the reason it was not.
struct ExportResult
{
    bool written = false;
    bool cancelled = false;
    qint64 rows = 0;
    QString error;
};

// Called after each piece written with the rows so far; returning false stops the export.
using ExportProgress = std::function<bool(qint64 rows)>;

// Writes the header line (when there is one) and every row of `rows` to `device` in
// pieces, then flushes it. A read error in the middle of the rows is a failed export, not a
// shorter file.
ExportResult writeRows(CsvRowStream &rows, QIODevice &device,
                       const std::optional<QStringList> &header, const QString &delimiter,
                       const ExportProgress &progress = {});

// The same into `fileName`: a complete export replaces the file, a failed or cancelled one leaves
// what was there.
ExportResult exportToFile(CsvRowStream &rows, const QString &fileName,
                          const std::optional<QStringList> &header, const QString &delimiter,
                          const ExportProgress &progress = {});

} // namespace Csv
