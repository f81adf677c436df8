#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Broken and hostile report files, as other systems leave them: damaged or foreign files, odd
// schemas and values, journal and write-ahead-log side files, file modes and awkward paths.
// Each report lies alone in a folder of its own, so that what a session leaves beside it shows.
namespace HostileCorpus {

// What opening the report must show.
enum class Expect {
    Rows,       // it opens; the tables list the counts below
    Empty,      // it opens; every statement fails or finds nothing, so every view stays empty
    Anything,   // it opens and shows whatever SQLite can still read of a damaged file
    CannotOpen, // the critical box of a file that cannot be opened; no report is open after it
};

// The kinds of report the corpus holds, each swept by a test function of its own.
enum class Family {
    Sound,        // a sound report, to show that the sweep reaches every view
    NoDatabase,   // files that are no database, or no longer one
    OtherSchema,  // schemas other than the report's
    OddValues,    // values other systems write
    LongValues,   // values of up to a megabyte, whose views take longest
    SideFiles,    // journals and write-ahead logs, as interrupted or other writers leave them
    ModesAndPaths // file modes, odd files and paths
};

struct Report
{
    QString name;
    Family family = Family::Sound;
    QString folder;
    QString path;
    Expect expect = Expect::Rows;
    int entryRows = 0; // rows of the entry table right after opening (Expect::Rows)
    int userCount = 0; // rows of the filter table right after opening (Expect::Rows)
    // A write-ahead-log report: SQLite may create or rewrite its "-shm" index and create an
    // empty "-wal" beside it, even on a read-only connection.
    bool walIndex = false;
    // The file is removed once the open dialog has accepted it: it is gone when it is opened.
    bool vanishes = false;
    // The expectation holds only where file modes bind (see makeFileModesBind()).
    bool needsModes = false;
    // A sound sample behind the damage: the detail tree and both exports must show rows.
    bool full = false;
};

// Writes every report of the corpus under `root`.
QList<Report> write(const QString &root);

// A sound report of `rows` generated rows, written by SQLite itself.
bool writeBulkReport(const QString &path, int rows);

// Gives the corpus's read-only files and folders their write permission back, so that the
// corpus can be removed.
void release(const QString &root);

// Root overrides file modes. This gives up that right for the calling thread (the one that
// opens the reports), so that read-only and unreadable files behave as they do for a user.
// Returns true when file modes bind the thread afterwards.
bool makeFileModesBind();

// The files in a folder with their bytes (or, for a file that cannot be read, its size), to
// check that a session left the folder as it was.
using FolderState = QMap<QString, QByteArray>;
FolderState folderState(const QString &folder);

// Empty when `after` is `before`, allowing for what SQLite's write-ahead log does on a read-only
// connection when `walIndex` is set; otherwise what changed, for the failure message.
QString changes(const FolderState &before, const FolderState &after, const QString &reportName,
                bool walIndex);

} // namespace HostileCorpus
