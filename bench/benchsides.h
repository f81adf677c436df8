#pragma once

#include "benchoperations.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What one measuring process is asked to do: one operation, one side, `repeat` times.
struct SideRequest
{
    QString report;
    QString operation;
    int repeat = 1;
    bool tuned = true;    // bare side: the program's connection settings or SQLite's defaults
    QStringList settings; // bare side, when tuned: other settings to try than the program's
    QString exportFile;   // where an export writes
    BenchOperations::ReportFacts facts;
};

// Each measuring process prints one JSON object: "times" (ms per repetition), "hwmKb",
// "anonPeakKb", "statements" (the SQL run with its values, in order) and, for an export, "rows";
// the program's also "longestDelayMs", "cancelTimes" (ms from Cancel to the previous rows) and
// what it wrote during the operation, the largest of the repetitions: "writeBytes" and "wchar"
// (its /proc/self/io counts) and "folderPeakBytes" (the peak size of its own folders).
QJsonObject runProgramSide(int &argc, char **argv, const SideRequest &request);
QJsonObject runBareSide(const SideRequest &request);

// Another program committing one row to `report` the way a writer would beside the viewer: this
// executable as `--side writer`, waiting up to 5 s for locks, BEGIN IMMEDIATE, one INSERT,
// COMMIT. It times itself from opening the report to the commit, so that what starting a
// process costs in the starting one stays out.
void startCommitOneRow(QProcess &writer, const QString &report);
// The writer's time in ms once it has finished, or -1 when it failed.
double commitMilliseconds(QProcess &writer);
QJsonObject runWriterSide(const QString &report);

// The number after `field` in the /proc file `path` (a line "field value"), or -1.
qint64 procField(const char *path, const char *field);

// Samples the process's anonymous resident memory while it lives; the kernel keeps only the
// peak of all resident memory (VmHWM), which includes the report's mapped pages.
class MemorySampler
{
public:
    MemorySampler();
    ~MemorySampler();
    qint64 anonPeakKb() const { return peak.load(); }
    static qint64 statusKb(const char *field);

private:
    std::atomic<bool> stop{false};
    std::atomic<qint64> peak{0};
    std::thread thread;
};

// The JSON object a measuring process prints, with the memory figures of the process.
QJsonObject sideResult(bool ok, const QJsonArray &times, const QJsonArray &statements, qint64 rows,
                       const MemorySampler &sampler);

// The program's own temporary and cache folders: TMPDIR and XDG_CACHE_HOME, which the bench sets
// to empty folders of their own for the program side, so that the viewer's scratch files are
// found there wherever in them it keeps them.
QStringList programFolders();

// The process's write counts so far (-1 where the kernel does not keep them): `writeBytes` what
// it made the file system write, `wchar` what it passed to write calls.
struct IoCounts
{
    qint64 writeBytes = -1;
    qint64 wchar = -1;
    static IoCounts now();
};

// Samples the size of every file in `folders` while it lives, as MemorySampler samples memory:
// the files in them and the files this process holds open there that are already removed (as
// SQLite's temporary files are).
class FolderSampler
{
public:
    explicit FolderSampler(const QStringList &folders);
    ~FolderSampler();
    // Starts a new peak from the folders' size now.
    void restartPeak();
    // The peak since the last restart, the size now included; -1 without folders.
    qint64 peakBytes();

private:
    qint64 bytesNow() const;
    void sample();

    std::vector<std::string> roots;
    std::mutex lock;
    qint64 peak = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};
