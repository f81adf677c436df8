#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QLockFile;

// The viewer's own place on disk for what it writes while it runs: the views' files and SQLite's
// temporary files (its sorts). It is a folder under a root that all running viewers share (the
// user's cache folder, not a temporary folder that may live in memory), held under a lock file
// beside it for the viewer's whole life and removed with its contents when the viewer ends.
//
// A viewer that was killed leaves its folder behind with a lock that nobody holds any more: each
// new viewer removes such folders before it makes its own. A folder whose lock a running viewer
// holds is never touched.
class ScratchFolder
{
public:
    // Makes `root` where it is missing, removes what ended viewers left there, then makes a
    // folder of its own in it.
    explicit ScratchFolder(const QString &root);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Makes the folder when it is not there yet, for instance once space has been freed after a
    // first attempt failed: always the same path for the same object. What ended viewers left
    // is removed once, by the first attempt that finds the root.
    bool make();
    bool isValid() const;
    // Where the folder is or would be; empty only when there is no root.
    QString path() const;
    // Why the folder cannot be made, in the system's words ("Permission denied"); empty when it
    // is there. Nothing is written elsewhere in its place.
    QString errorString() const;

    // The root every viewer shares: "scratch" in the user's cache folder.
    static QString standardRoot();
    // The running viewer's folder, under the standard root, made at the first call. That call
    // also points SQLite's temporary files to it, which SQLite allows only while no other thread
    // uses SQLite: the program makes it at start-up. Later calls retry a folder that could not be
    // made. Its folder is removed when the process ends, by returning from main() or by exit()
    // (as Qt does when the display goes away). Called on the window's thread only.
    //
    // While the folder is missing, SQLite would put its temporary files in the system's
    // temporary folder in its stead: no statement may run then.
    static ScratchFolder &ofProcess();

private:
    void removeLeftFolders() const;
    void remove();

    QString root;
    QString name;
    QString error;
    std::unique_ptr<QLockFile> lock;
    bool swept = false;
};

// A folder of its own inside a ScratchFolder, for what one open report writes: made with the
// open, removed with its contents when it is destroyed. Without its parent it is not made, and
// says why its parent cannot be made.
class ScratchSubfolder
{
public:
    explicit ScratchSubfolder(ScratchFolder &parent);
    // The folder and what it holds go off the calling thread.
    ~ScratchSubfolder();

    bool isValid() const;
    // Where the folder is; when it could not be made, a place inside the parent's path that does
    // not exist, so that nothing can be written in its stead.
    QString path() const;
    QString errorString() const;

private:
    std::unique_ptr<QTemporaryDir> folder;
    QString unmade;
    QString error;
};
