#pragma once

#include "chunkplan.h"
#include "resultsource.h"

#include <QString>

#include <optional>

struct sqlite3;

// How the export of a view of report rows is cut into chunks for ChunkedExport.
namespace ViewExport {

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
