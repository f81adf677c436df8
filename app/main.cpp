#include "commandline.h"
#include "diskchores.h"
#include "endingsignals.h"
#include "freedmemory.h"
#include "mainwindow.h"
#include "scratchfolder.h"
#include "translations.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    returnFreedMemorySooner();
    QApplication::setApplicationName(QStringLiteral("cvreport"));
    QApplication::setApplicationVersion(QStringLiteral(CVREPORT_VERSION));
    const CommandLine commandLine = readCommandLine(argc, argv);
    if (commandLine.exits)
        return commandLine.status;
    QApplication application(argc, argv);
    Translations translations;
    translations.load(Translations::installedFolder());
    if (!translations.programFile().isEmpty())
        qDebug() << "Translation loaded." << translations.programFile() << translations.qtFile();

#ifndef Q_OS_WIN
    // Windows takes the program file's own icon; elsewhere the window gets the same picture.
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/cvreport-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
#endif

    // Signals first, so that one that comes while the scratch folder is made still removes it;
    // the folder before the window, whose workers use SQLite on threads of their own.
    endOnTerminationSignals();
    ScratchFolder::ofProcess();
    int status = 0;
    {
        MainWindow window;
        window.show();
        // Opened from the event loop, as File > Open would: the window is up behind a failure box.
        if (!commandLine.report.isEmpty())
            QTimer::singleShot(0, &window,
                               [&window, &commandLine] { window.openReport(commandLine.report); });
        status = QApplication::exec();
    }
    // The window's last settings and its report's scratch files are still on their way.
    DiskChores::finish();
    return status;
}
