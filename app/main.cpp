#include "endingsignals.h"
#include "freedmemory.h"
#include "mainwindow.h"
#include "scratchfolder.h"
#include "translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QIcon>
#include <QTimer>

#include <cstdio>

namespace {

// A wrong command line: the parser's message and a hint, and status 2 as command-line tools
// use for usage errors (the parser's own error exit uses 1).
int usageError(const QString &message)
{
    std::fprintf(
        stderr, "%s: %s\n%s\n", qPrintable(QCoreApplication::applicationName()),
        qPrintable(message),
        qPrintable(QCoreApplication::translate("main", "Try '%1 --help' for more information.")
                       .arg(QCoreApplication::applicationName())));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    returnFreedMemorySooner();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cvreport"));
    QApplication::setApplicationVersion(QStringLiteral(CVREPORT_VERSION));
    Translations translations;
    translations.load(Translations::installedFolder());
    if (!translations.programFile().isEmpty())
        qDebug() << "Translation loaded." << translations.programFile() << translations.qtFile();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Desktop viewer for access reports."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("report"),
                                 QCoreApplication::translate("main", "The report file to open."),
                                 QStringLiteral("[report]"));
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    const QStringList reports = parser.positionalArguments();
    if (reports.size() > 1)
        return usageError(
            QCoreApplication::translate("main", "Only one report can be opened at a time."));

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
    MainWindow window;
    window.show();
    // Opened from the event loop, as File > Open would: the window is up behind a failure box.
    if (!reports.isEmpty())
        QTimer::singleShot(0, &window, [&window, &reports] { window.openReport(reports.first()); });
    return QApplication::exec();
}
