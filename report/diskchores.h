#pragma once

#include <QStringList>

#include <memory>

class QSettings;

// Disk work the window's thread must not wait for: a settings flush or a file removal can take a
// second when other writes are queued on the disk. The chores run in the order given, on one
// thread of the process that is started when the first is given.
namespace DiskChores {

// Flushes `settings`, whose values were set on the calling thread, and deletes it there. Any
// QSettings of the store made later in the process sees the values at once. With
// `reportOutcome`, the outcome goes to the debug output as the window's own save reports it.
void flush(std::unique_ptr<QSettings> settings, bool reportOutcome = false);

// Removes the files, and the folders with all they hold; one that is not there is no failure.
void remove(const QStringList &paths);

// Waits until every chore given so far is done and ends the thread; a later chore starts it
// again. Called on the way out, so that nothing is lost at quit.
void finish();

} // namespace DiskChores
