#pragma once

// SIGTERM, SIGHUP and SIGINT (a logout, Ctrl+C in the terminal the viewer was started from) end
// the viewer as File > Exit does: its windows close the normal way, the settings are saved and the
// scratch folder is removed. A signal the viewer was started with ignored (nohup) stays ignored.
// Call once the application object exists; does nothing where there are no such signals.
void endOnTerminationSignals();
