// The command line as main() reads it before any window system is reached: what runs, what is
// answered, and with which status.
#include "commandline.h"

#include <QCoreApplication>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
};

void TestCommandLine::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("cvreport"));
    QCoreApplication::setApplicationVersion(QStringLiteral("7.3"));
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's path
    QTest::addColumn<bool>("exits");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("output"); // the first line of stdout
    QTest::addColumn<QString>("error");  // the first line of stderr

    // The usage line names the program as it was started.
    const QString usage = QStringLiteral("Usage: %1 [options] [report]")
                              .arg(QCoreApplication::arguments().constFirst());
    QTest::newRow("nothing") << QStringList() << false << 0 << QString() << QString() << QString();
    QTest::newRow("a report") << QStringList{"week 1.cvr"} << false << 0 << "week 1.cvr"
                              << QString() << QString();
    QTest::newRow("a report named like an option, after --")
        << QStringList{"--", "-v.cvr"} << false << 0 << "-v.cvr" << QString() << QString();
    // Qt's GUI application takes these once it exists; they are neither errors nor reports.
    QTest::newRow("Qt's options around a report")
        << QStringList{"-platform",         "offscreen", "-reverse",      "--style", "Fusion",
                       "-stylesheet=a.qss", "week.cvr",  "-qwindowtitle", "x.cvr"}
        << false << 0 << "week.cvr" << QString() << QString();
    QTest::newRow("--version") << QStringList{"--version"} << true << 0 << QString()
                               << "cvreport 7.3" << QString();
    QTest::newRow("-v after Qt's option") << QStringList{"-platform", "xcb", "-v"} << true << 0
                                          << QString() << "cvreport 7.3" << QString();
    QTest::newRow("--version before --help") << QStringList{"--help", "--version"} << true << 0
                                             << QString() << "cvreport 7.3" << QString();
    QTest::newRow("--help") << QStringList{"--help"} << true << 0 << QString() << usage
                            << QString();
    QTest::newRow("-h with two reports")
        << QStringList{"a.cvr", "-h", "b.cvr"} << true << 0 << QString() << usage << QString();
    QTest::newRow("unknown option")
        << QStringList{"--no-such-option", "week.cvr"} << true << 2 << QString() << QString()
        << "cvreport: Unknown option 'no-such-option'.";
    // Qt's own help of its options is the GUI application's: here it is an unknown option.
    QTest::newRow("--help-all") << QStringList{"--help-all"} << true << 2 << QString() << QString()
                                << "cvreport: Unknown option 'help-all'.";
    QTest::newRow("Qt's option without its value")
        << QStringList{"-session"} << true << 2 << QString() << QString()
        << "cvreport: Unknown options: s, e, s, s, i, o, n.";
    QTest::newRow("two reports") << QStringList{"a.cvr", "b.cvr"} << true << 2 << QString()
                                 << QString()
                                 << "cvreport: Only one report can be opened at a time.";
    QTest::newRow("a second report after --")
        << QStringList{"a.cvr", "--", "--help"} << true << 2 << QString() << QString()
        << "cvreport: Only one report can be opened at a time.";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, exits);
    QFETCH(int, status);
    QFETCH(QString, report);
    QFETCH(QString, output);
    QFETCH(QString, error);

    arguments.prepend(QStringLiteral("/usr/bin/cvreport"));
    const CommandLine commandLine = parseCommandLine(arguments);
    QCOMPARE(commandLine.exits, exits);
    QCOMPARE(commandLine.status, status);
    QCOMPARE(commandLine.report, report);
    QCOMPARE(commandLine.output.section(u'\n', 0, 0), output);
    QCOMPARE(commandLine.error.section(u'\n', 0, 0), error);
    if (!error.isEmpty())
        QCOMPARE(commandLine.error.section(u'\n', 1),
                 QStringLiteral("Try 'cvreport --help' for more information.\n"));
    // The help names every option and the report, and no option that is not there.
    if (output.startsWith(QLatin1String("Usage: "))) {
        QVERIFY(commandLine.output.contains(QLatin1String("\n  -h, --help ")));
        QVERIFY(commandLine.output.contains(QLatin1String("\n  -v, --version ")));
        QVERIFY(commandLine.output.contains(QLatin1String("\n  report ")));
        QVERIFY(!commandLine.output.contains(QLatin1String("help-all")));
    }
    if (output.startsWith(QLatin1String("cvreport ")))
        QCOMPARE(commandLine.output, output + u'\n');
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
