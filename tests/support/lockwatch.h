#pragma once

// Another program's lock, seen from inside: every connection the process opens after install()
// goes through a thin layer over the system's SQLite file layer that notes each lock it is
// refused because another connection holds the file. A test can then let a lock go once the
// program has met it, instead of after a pause.
namespace LockWatch {

// Makes the layer SQLite's default; call once, before any connection is opened.
bool install();
// The locks refused so far.
int refused();
// Waits until at least `count` locks have been refused, or `timeoutMs` has passed; true when
// they were. Safe on any thread.
bool waitForRefused(int count, int timeoutMs);

} // namespace LockWatch
