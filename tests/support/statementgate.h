#pragma once

#include <functional>

// Statements held back until the test lets them go, instead of made slow by a pause: every SQLite
// connection the process opens after install() gets a progress handler that makes a chosen
// statement wait on a condition at its first steps, for as long as a Hold lives or until the
// test releases it. Statements on the application's own thread are never held.
//
// A held statement that the program interrupts (its Cancel, Close or Exit, a newer action) goes on
// at once and so meets the interrupt, as a running statement does, and its connection is held no
// more while the hold lives: the test executable is linked with sqlite3_interrupt wrapped (see
// the library's link options), and the wrapper wakes it.
namespace StatementGate {

// Whether the statement `sql` running on the connection to `file` is held.
using Chooser = std::function<bool(const char *file, const char *sql)>;
// Told of every statement that starts on any connection (SQLite's statement trace).
using Observer = std::function<void(const char *file, const char *sql)>;

// Installs the handler for every connection opened from now on, which looks for a hold every
// `steps` virtual machine steps (a statement of fewer steps is never held); `observer`, when
// given, is told of each statement as it starts. Call once, before any connection is opened.
bool install(int steps, Observer observer = {});

// Holds the statements `which` chooses while it lives; only one at a time.
class Hold
{
public:
    explicit Hold(Chooser which);
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // Lets every held statement go, and holds no more.
    void release();
    // Statements waiting now, and every statement that waited since the hold began.
    int waiting() const;
    int heldSoFar() const;
};

} // namespace StatementGate
