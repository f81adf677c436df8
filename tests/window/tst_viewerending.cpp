// The real program and its scratch folder, each run with a cache and a settings folder of its own:
// a viewer killed with SIGKILL leaves its folder for the next start to remove; SIGTERM, SIGINT
// and SIGHUP end it as File > Exit does (settings saved, folder removed, status 0), also behind a
// failure box and with a report open; a display that goes away ends it with its folder removed.
#include "reportfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace TestSupport;

namespace {

// Generous bounds for a loaded machine; each wait ends as soon as its condition holds.
constexpr int startMs = 120000;

// One run of the program with the folders of `home`.
class Viewer
{
public:
    Viewer(const QTemporaryDir &home, const QStringList &arguments,
           const QStringList &platform = {QStringLiteral("QT_QPA_PLATFORM=offscreen")})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        for (const QString &setting : platform)
            environment.insert(setting.section(QLatin1Char('='), 0, 0),
                               setting.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
        // As a terminal starts it: the ending signals neither ignored nor blocked, whatever the
        // test runner was started with.
        process.setChildProcessModifier([] {
            sigset_t signals;
            sigemptyset(&signals);
            for (int number : {SIGTERM, SIGINT, SIGHUP}) {
                ::signal(number, SIG_DFL);
                sigaddset(&signals, number);
            }
            ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        });
        process.start(QStringLiteral(CVREPORT_PATH), arguments);
    }
    ~Viewer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
        }
    }
    Viewer(const Viewer &) = delete;
    Viewer &operator=(const Viewer &) = delete;

    void send(int number) const { ::kill(pid_t(process.processId()), number); }
    bool waitForEnd()
    {
        return process.state() == QProcess::NotRunning || process.waitForFinished(startMs);
    }
    QString output()
    {
        said += process.readAllStandardError();
        return QString::fromLocal8Bit(said);
    }
    QProcess process;

private:
    QByteArray said;
};

QString scratchRoot(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("cache/cvreport/scratch"));
}

QString settingsFile(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("config/cvreport/cvreport.conf"));
}

// The viewers' folders under the root, without their lock files.
QStringList folders(const QTemporaryDir &home)
{
    return QDir(scratchRoot(home)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList everything(const QTemporaryDir &home)
{
    return QDir(scratchRoot(home))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The one folder of `home` that is not among `known`, once it is there.
QString newFolder(const QTemporaryDir &home, const QStringList &known)
{
    QString found;
    [[maybe_unused]] const bool came = QTest::qWaitFor(
        [&] {
            for (const QString &name : folders(home)) {
                if (!known.contains(name))
                    found = name;
            }
            return !found.isEmpty();
        },
        startMs);
    return found;
}

// Whether a report's subfolder is made in the viewer's folder: the open has started.
bool waitForOpen(const QTemporaryDir &home, const QString &folder)
{
    const QDir viewer(scratchRoot(home) + QLatin1Char('/') + folder);
    return QTest::qWaitFor(
        [&] { return !viewer.entryList({QStringLiteral("open-*")}, QDir::Dirs).isEmpty(); },
        startMs);
}

bool endedNormally(Viewer &viewer, int code)
{
    if (!viewer.waitForEnd()) {
        qWarning("The viewer is still running.");
        return false;
    }
    if (viewer.process.exitStatus() != QProcess::NormalExit || viewer.process.exitCode() != code) {
        qWarning("The viewer ended with status %d (%s):\n%s", viewer.process.exitCode(),
                 viewer.process.exitStatus() == QProcess::NormalExit ? "exit" : "crash",
                 qPrintable(viewer.output()));
        return false;
    }
    return true;
}

} // namespace

class TestViewerEnding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedViewerLeftovers();
    void endingSignal_data();
    void endingSignal();
    void displayGoesAway();

private:
    QString writeSmallReport(const QTemporaryDir &home);
};

QString TestViewerEnding::writeSmallReport(const QTemporaryDir &home)
{
    const QString path = home.filePath(QStringLiteral("small.cvr"));
    return writeReport(path, sampleRows()) ? path : QString();
}

// A viewer killed with SIGKILL leaves its folder and saves nothing; the next viewer removes that
// folder before it makes its own, and a third keeps the second's, which is running.
void TestViewerEnding::killedViewerLeftovers()
{
    QTemporaryDir home;
    QString killedFolder;
    {
        Viewer killed(home, {});
        killedFolder = newFolder(home, {});
        QVERIFY2(!killedFolder.isEmpty(), qPrintable(killed.output()));
        killed.send(SIGKILL);
        QVERIFY(killed.waitForEnd());
        QCOMPARE(killed.process.exitStatus(), QProcess::CrashExit);
    }
    QCOMPARE(folders(home), QStringList{killedFolder});
    QVERIFY(QFileInfo::exists(scratchRoot(home) + QLatin1Char('/') + killedFolder + ".lock"));
    QVERIFY(!QFileInfo::exists(settingsFile(home)));

    Viewer second(home, {});
    const QString secondFolder = newFolder(home, {killedFolder});
    QVERIFY2(!secondFolder.isEmpty(), qPrintable(second.output()));
    QCOMPARE(folders(home), QStringList{secondFolder});
    QCOMPARE(everything(home).size(), 2);

    Viewer third(home, {});
    const QString thirdFolder = newFolder(home, {secondFolder});
    QVERIFY2(!thirdFolder.isEmpty(), qPrintable(third.output()));
    QCOMPARE(folders(home).size(), 2);
    QVERIFY(folders(home).contains(secondFolder));

    second.send(SIGTERM);
    third.send(SIGTERM);
    QVERIFY(endedNormally(second, 0));
    QVERIFY(endedNormally(third, 0));
    QCOMPARE(everything(home), QStringList());
}

void TestViewerEnding::endingSignal_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("shown");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "window";
    QTest::newRow("SIGINT") << int(SIGINT) << "window";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "window";
    QTest::newRow("SIGTERM with a report open") << int(SIGTERM) << "report";
    QTest::newRow("SIGHUP with a report open") << int(SIGHUP) << "report";
    QTest::newRow("SIGTERM behind a failure box") << int(SIGTERM) << "box";
}

// The viewer closes as on Ctrl+Q: its settings are written, its folder with a report's files
// is gone, and it exits with status 0.
void TestViewerEnding::endingSignal()
{
    QFETCH(int, number);
    QFETCH(QString, shown);
    QTemporaryDir home;
    QStringList arguments;
    if (shown == QLatin1String("report"))
        arguments << writeSmallReport(home);
    else if (shown == QLatin1String("box"))
        arguments << home.path();
    QVERIFY(arguments.isEmpty() || !arguments.first().isEmpty());

    Viewer viewer(home, arguments);
    const QString folder = newFolder(home, {});
    QVERIFY2(!folder.isEmpty(), qPrintable(viewer.output()));
    if (shown == QLatin1String("report"))
        QVERIFY2(waitForOpen(home, folder), qPrintable(viewer.output()));
    if (shown == QLatin1String("box")) {
        QVERIFY2(
            QTest::qWaitFor([&] { return viewer.output().contains("Cannot connect"); }, startMs),
            qPrintable(viewer.output()));
    }
    viewer.send(number);
    QVERIFY(endedNormally(viewer, 0));
    QCOMPARE(everything(home), QStringList());
    QVERIFY2(QFileInfo::exists(settingsFile(home)), qPrintable(viewer.output()));
    // Flushed off the window's thread, the last save is still in the file after the quit.
    const QSettings stored(settingsFile(home), QSettings::IniFormat);
    QVERIFY(stored.value(QStringLiteral("main_window_size")).toSize().isValid());
    const QStringList recent = stored.value(QStringLiteral("recent_reports")).toStringList();
    QCOMPARE(recent, shown == QLatin1String("report") ? arguments : QStringList());
}

// Qt's X11 platform ends the program with exit(1) when its display connection breaks: the
// folder goes then too, with a report open and its workers running.
void TestViewerEnding::displayGoesAway()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed.");
    QTemporaryDir home;
    const QString report = writeSmallReport(home);
    QVERIFY(!report.isEmpty());
    QProcess display;
    display.start(xvfb,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QByteArray number;
    while (!number.endsWith('\n') && display.waitForReadyRead(startMs))
        number += display.readAllStandardOutput();
    QVERIFY2(!number.trimmed().isEmpty(), display.readAllStandardError().constData());

    Viewer viewer(home, {report},
                  {QStringLiteral("QT_QPA_PLATFORM=xcb"),
                   QStringLiteral("DISPLAY=:") + QString::fromLatin1(number.trimmed())});
    const QString folder = newFolder(home, {});
    QVERIFY2(!folder.isEmpty(), qPrintable(viewer.output()));
    QVERIFY2(waitForOpen(home, folder), qPrintable(viewer.output()));
    display.kill();
    QVERIFY(display.waitForFinished(-1));
    QVERIFY(endedNormally(viewer, 1));
    QVERIFY2(viewer.output().contains("X11 connection broke"), qPrintable(viewer.output()));
    QCOMPARE(everything(home), QStringList());
}

QTEST_GUILESS_MAIN(TestViewerEnding)

#include "tst_viewerending.moc"
