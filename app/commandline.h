#pragma once

#include <QString>
#include <QStringList>

// What the program's command line asks for. It is read before the window system is reached, so
// that --help, --version and a wrong command line are answered without a display (in a terminal
// over ssh, in a script).
struct CommandLine
{
    bool exits = false; // the program ends at once with `status`, after printing the texts
    int status = 0;
    QString report; // the report to open at start; empty for none
    QString output; // for stdout
    QString error;  // for stderr
};

// Reads `arguments` (the program's path first), leaving out the options Qt's GUI application
// takes for itself (-platform, -style, -reverse, ...). The texts are translated by the
// application object's translators, if there is one.
CommandLine parseCommandLine(const QStringList &arguments);

// The command line of main(): when it asks for an answer rather than the window, answers it in
// the user's language under a short-lived QCoreApplication and returns with `exits` set; the GUI
// application is made afterwards only for a run.
CommandLine readCommandLine(int &argc, char **argv);
