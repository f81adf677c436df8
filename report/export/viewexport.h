#pragma once

#include "chunkedexport.h"
#include "chunkplan.h"
#include "csvexport.h"
#include "resultsource.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct sqlite3;

// The export of a view of report rows: how it is cut into chunks, and its run.
namespace ViewExport {

// What an export reads with and how.
struct Context
{
    // The worker's own connection to the report, and how the threads open theirs.
    sqlite3 *report = nullptr;
    ChunkedExport::Connect connect;
    // Whether the report is read as an immutable file.
    bool immutable = false;
    int threads = 1;
    qint64 chunkRows = ChunkPlan::defaultChunkRows;
    // Makes the running export reachable for a cancel, and at its end nothing (null).
    std::function<void(ChunkedExport *)> reachable;
};

// Whether `source`'s rows are read in chunks: the table order always, a key list once it holds
// every key of its view.
bool readsInChunks(const ResultSource &source);

// Writes `source`'s rows into `fileName` as Csv::exportToFile does, formatted on the context's
// threads; the report's read ends with the export.
Csv::ExportResult run(const Context &context, const ResultSource &source, const QString &fileName,
                      const std::optional<QStringList> &header, const QString &delimiter,
                      const Csv::ExportProgress &progress);

// The chunks of `source`'s rows: rowid ranges for the table order, ranges of the key list
// otherwise, of about `chunkRows` rows each. `report` is left inside a read, which keeps a writer
// of a rollback-journal report out until the caller ends it, so that every thread's connection
// reads the report as it is now. None, with SQLite's reason, when the report cannot be read.
std::optional<ChunkPlan> plan(const ResultSource &source, sqlite3 *report, qint64 chunkRows,
                              QString &error);

// How many threads may read for the export: connections of their own see the report as
// `report` does only where it cannot change under them, a file read as immutable or a rollback
// journal's. A write-ahead log gives each connection its own moment, so one thread reads it all.
int threads(sqlite3 *report, bool immutable, int wanted);

} // namespace ViewExport
