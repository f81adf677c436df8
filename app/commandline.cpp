/*
 * Turns the program's arguments into a CommandLine that either names a report to open or tells the
 * program to end with some text and a status. readCommandLine first parses without creating an
 * application object; only when the program is to end does it create one, load the translations
 * and parse again for translated text. parseCommandLine drops Qt's own options before its parser
 * sees them, because that parser would reject them as unknown.
 */
#include "commandline.h"
#include "translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

// The options that Qt takes off the command line for itself once its application objects exist
// (as its documentation lists them, and X11's, which the xcb platform takes). Each may be written
// with one dash or two.
const QStringList qtOptionsWithValue{QStringLiteral("platform"),
                                     QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"),
                                     QStringLiteral("plugin"),
                                     QStringLiteral("qwindowgeometry"),
                                     QStringLiteral("qwindowicon"),
                                     QStringLiteral("qwindowtitle"),
                                     QStringLiteral("session"),
                                     QStringLiteral("style"),
                                     QStringLiteral("stylesheet"),
                                     QStringLiteral("qmljsdebugger"),
                                     QStringLiteral("display"),
                                     QStringLiteral("geometry"),
                                     QStringLiteral("title"),
                                     QStringLiteral("icon"),
                                     QStringLiteral("name"),
                                     QStringLiteral("visual")};
const QStringList qtOptionsWithJoinedValue{QStringLiteral("style="), QStringLiteral("stylesheet="),
                                           QStringLiteral("qmljsdebugger=")};
const QStringList qtFlags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                          QStringLiteral("testability"), QStringLiteral("sync")};

// Expects the name without its dashes: "style=fusion" matches by its prefix, while a bare "style"
// does not and is left to the list of options with a value.
bool isQtFlag(const QString &name)
{
    if (qtFlags.contains(name))
        return true;
    return std::any_of(qtOptionsWithJoinedValue.cbegin(), qtOptionsWithJoinedValue.cend(),
                       [&name](const QString &prefix) { return name.startsWith(prefix); });
}

QStringList withoutQtOptions(const QStringList &arguments)
{
    // The program's name stays in front, as QCommandLineParser takes the first element for it.
    QStringList kept = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--" every argument is a report's name.
        if (argument == QLatin1String("--")) {
            // The "--" is kept as well, so the parser too stops looking for options there.
            kept.append(arguments.mid(i));
            break;
        }
        // Stays empty for a plain argument and for a lone "-", both of which are kept below.
        const QString name = argument.startsWith(u'-')
                                 ? argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1)
                                 : QString();
        // The extra step skips the value: with app -platform xcb a.txt, i goes from 1 to 3 and app
        // a.txt remains. An option in last place has no value to skip and is kept, so the parser
        // reports it.
        if (qtOptionsWithValue.contains(name) && i + 1 < arguments.size())
            ++i;
        else if (name.isEmpty() || !isQtFlag(name))
            kept.append(argument);
    }
    return kept;
}

// A wrong command line: the parser's message and a hint, and status 2 as command-line tools
// use for usage errors.
CommandLine usageError(const QString &message)
{
    CommandLine commandLine;
    commandLine.exits = true;
    commandLine.status = 2;
    const QString program = QCoreApplication::applicationName();
    commandLine.error =
        QStringLiteral("%1: %2\n").arg(program, message)
        + QCoreApplication::translate("main", "Try '%1 --help' for more information.").arg(program)
        + u'\n';
    return commandLine;
}

// Qt's own help option with its text in Qt's translation, but not addHelpOption's --help-all:
// that would list Qt's options, which only the GUI application knows.
QCommandLineOption qtHelpOption()
{
    // A throwaway parser supplies the description. It is asked at each call, so the second parse
    // gets the translated text.
    QCommandLineParser qtParser;
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              qtParser.addHelpOption().description());
}

// Used for help and version: the status keeps its default, as neither is an error.
CommandLine answer(const QString &output)
{
    CommandLine commandLine;
    commandLine.exits = true;
    commandLine.output = output;
    return commandLine;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Desktop viewer for access reports."));
    const QCommandLineOption helpOption = qtHelpOption();
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("report"),
                                 QCoreApplication::translate("main", "The report file to open."),
                                 QStringLiteral("[report]"));
    // parse only reports a failure, where process would print the message and end the program
    // itself.
    if (!parser.parse(withoutQtOptions(arguments)))
        return usageError(parser.errorText());
    // The order decides: version goes before help, and both before the count of reports, so
    // --version with two reports still prints the version.
    if (parser.isSet(versionOption))
        return answer(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()));
    if (parser.isSet(helpOption))
        return answer(parser.helpText());
    const QStringList reports = parser.positionalArguments();
    if (reports.size() > 1)
        return usageError(
            QCoreApplication::translate("main", "Only one report can be opened at a time."));
    CommandLine commandLine;
    commandLine.report = reports.value(0);
    return commandLine;
}

CommandLine readCommandLine(int &argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    CommandLine commandLine = parseCommandLine(arguments);
    // No application object has been created here at this point, so the caller can still make its
    // own.
    if (!commandLine.exits)
        return commandLine;
    // Read again in the user's language, with the program's path as the usage line shows it.
    QCoreApplication application(argc, argv);
    Translations translations;
    translations.load(Translations::installedFolder());
    // Uses the list copied above, since QCoreApplication may remove arguments it recognises from
    // argc and argv. The translations must be loaded by now, as translate looks a text up when it
    // is called.
    commandLine = parseCommandLine(arguments);
    std::fputs(qPrintable(commandLine.output), stdout);
    std::fputs(qPrintable(commandLine.error), stderr);
    return commandLine;
}
