// A whole user session leaks nothing of the program's: what an operation makes for itself goes
// away with it, so the window's object tree and the set of top-level widgets stay the same from
// one session to the next and no file of the report stays open once it is closed; and in the
// sanitizer build, LeakSanitizer finds no unreachable memory once the window is gone.
#include "browsing.h"
#include "fullsession.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define CVREPORT_LEAK_CHECK 1
#endif

class SessionLeaksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sessionsLeaveNothingBehind();
    void nothingUnreachableAfterExit();

private:
    // Opens the report, drives every operation on it and closes it again.
    void runSession(FullSession::Driver &driver, const QString &path);

    std::unique_ptr<TestSupport::IsolatedSettings> settings;
};

namespace {

int objectCount(QWidget *window)
{
    // Objects handed to deleteLater() are gone only once their deletion event has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(window->findChildren<QObject *>().size());
}

int topLevelCount()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(QApplication::topLevelWidgets().size());
}

} // namespace

void SessionLeaksTest::init()
{
    settings = std::make_unique<TestSupport::IsolatedSettings>();
    // Address launches start a program that does nothing.
    TestSupport::settingsStore().setValue(QStringLiteral("http_application"),
                                          QStandardPaths::findExecutable(QStringLiteral("true")));
}

void SessionLeaksTest::cleanup()
{
    settings.reset();
}

void SessionLeaksTest::runSession(FullSession::Driver &driver, const QString &path)
{
    driver.open(path);
    QVERIFY(driver.reportIsOpen());
    // What the check after the close looks for: the report is open while it is shown.
    QVERIFY(!TestSupport::openFiles(path).isEmpty());
    driver.browseEverything();
    driver.close();
    QVERIFY(!driver.reportIsOpen());
    QVERIFY2(driver.badCopies().isEmpty(),
             qPrintable(driver.badCopies().join(QStringLiteral("; "))));
    QVERIFY(driver.messageBoxes().isEmpty());
}

void SessionLeaksTest::sessionsLeaveNothingBehind()
{
    Browsing::Report report;
    QVERIFY(report.isValid());
    QTemporaryDir exports;
    Browsing::Session session;
    FullSession::Driver driver(session, exports.path());

    // The first session makes what Qt keeps for good (the file dialog's icons, a tooltip).
    runSession(driver, report.path());
    const int objects = objectCount(session.window());
    const int topLevels = topLevelCount();
    QCOMPARE(TestSupport::openFiles(report.path()), QStringList());

    for (int again = 0; again < 2; ++again) {
        runSession(driver, report.path());
        QCOMPARE(objectCount(session.window()), objects);
        QCOMPARE(topLevelCount(), topLevels);
        QCOMPARE(TestSupport::openFiles(report.path()), QStringList());
    }
}

// The window goes with a report still open, so its destructor releases the report's statements
// and connections itself. Only the sanitizer build can see unreachable memory, so no other build
// drives the session.
void SessionLeaksTest::nothingUnreachableAfterExit()
{
#ifndef CVREPORT_LEAK_CHECK
    QSKIP("LeakSanitizer looks for unreachable memory in the sanitizer build");
#else
    Browsing::Report report;
    QVERIFY(report.isValid());
    {
        QTemporaryDir exports;
        Browsing::Session session;
        FullSession::Driver driver(session, exports.path());
        runSession(driver, report.path());
        driver.open(report.path());
        QVERIFY(driver.reportIsOpen());
        driver.browseEverything();
        driver.exit();
        QVERIFY(!session.window()->isVisible());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(TestSupport::openFiles(report.path()), QStringList());
    QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
}

QTEST_MAIN(SessionLeaksTest)
#include "tst_session_leaks.moc"
