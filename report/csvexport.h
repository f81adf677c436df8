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

// Gives the next piece of the file into `chunk` (what it held goes) and the rows it holds; false
// after the last piece, and on an error, whose reason is then in `error`.
using ChunkFeed = std::function<bool(QByteArray &chunk, qint64 &rows, QString &error)>;

// Writes the header line (when there is one) and every piece `feed` gives to `device`, then
// flushes it. A feed that stops on an error is a failed export, not a shorter file.
ExportResult writeChunks(const ChunkFeed &feed, QIODevice &device,
                         const std::optional<QStringList> &header, const QString &delimiter,
                         const ExportProgress &progress = {});

// The same into `fileName`: a complete export replaces the file, a failed or cancelled one leaves
// what was there.
ExportResult exportToFile(const ChunkFeed &feed, const QString &fileName,
                          const std::optional<QStringList> &header, const QString &delimiter,
                          const ExportProgress &progress = {});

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

// Runs `hold` (or nothing, when empty) on the exporting thread once the last piece is written,
// before the export looks for a cancel a last time and the file commits. For tests, which hold an
// export at that point; set it while no export runs.
void setBeforeCommit(std::function<void()> hold);

} // namespace Csv
