// Opening a report the ways people open files besides File > Open: a file dropped on the window
// and the recently opened reports in the File menu. Each opens the report as File > Open does.
#include "browsingdata.h"
#include "mainwindow.h"
#include "preferences.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

using TestSupport::child;

namespace {

// The title of a window with no report open; titleOf() builds on it, so the tests tell both states
// apart by the title alone.
const QString viewerTitle = QStringLiteral("Corvane Report Viewer");

// For a report at /tmp/x/report 1.cvr this gives "Corvane Report Viewer - /tmp/x/report 1.cvr",
// the path unshortened and with its suffix.
QString titleOf(const QString &path)
{
    return viewerTitle + QStringLiteral(" - ") + path;
}

// Drags `data` over the window's central area and drops it there, as a file manager does; the
// events go to the widget under the pointer and reach the window from there. Returns whether
// the window took the drag.
bool dragAndDrop(QMainWindow *window, const QMimeData &data)
{
    QWidget *target = window->centralWidget();
    const QPoint at = target->rect().center();
    // Copy, move and link are offered together, and the window may settle on one of them; the drop
    // below carries the settled action. The events keep a pointer to `data`, which therefore has
    // to outlive both sends.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A drag that is refused on entry never ends in a drop, so none is sent and the caller gets
    // false.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), enter.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Opening may go on after the drop handler has returned, so wait before the caller looks at
    // the window.
    TestSupport::waitUntilIdle(target);
    return drop.isAccepted();
}

// The File menu as a user reads it: texts, "-" for a separator.
QStringList fileMenuLayout(QMainWindow *window)
{
    QStringList layout;
    const QList<QAction *> actions = child<QMenu>(window, "menuFile")->actions();
    for (QAction *action : actions)
        layout << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return layout;
}

// The entries between the File menu's two separators.
QList<QAction *> recentEntries(QMainWindow *window)
{
    // The separator count is 0 before the first separator, 1 between the two and 2 after the
    // second, so entries are collected while it is 1. The actions belong to the menu: fetch the
    // list again after a report was opened or removed instead of keeping old pointers.
    QList<QAction *> entries;
    int separators = 0;
    const QList<QAction *> actions = child<QMenu>(window, "menuFile")->actions();
    for (QAction *action : actions) {
        if (action->isSeparator())
            ++separators;
        else if (separators == 1)
            entries << action;
    }
    return entries;
}

// Reads the settings through an object of its own, so the tests compare what was stored and not
// what the window remembers. A missing key gives an empty list.
QStringList storedRecentReports()
{
    return QSettings(Preferences::organisation, Preferences::application)
        .value(Preferences::recentReportsKey)
        .toStringList();
}

// Asks for two signs at once: the close action is enabled and the filter box holds its 11 choices.
// A title alone would not show that the window's controls were set up for the report.
bool reportIsOpen(QMainWindow *window)
{
    return child<QAction>(window, "closeDatabaseAction")->isEnabled()
           && child<QComboBox>(window, "filterComboBox")->count() == 11;
}

} // namespace

// The tests build their own windows but share the report files, which are written once. What one
// window leaves for the next goes through the settings, and those are emptied in between.
class OpeningReportsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void dropOpensReport_data();
    void dropOpensReport();
    void dragTakesOneLocalFile_data();
    void dragTakesOneLocalFile();
    void failedOpenLeavesWindowUsable();
    void failureBoxGivesTheReason_data();
    void failureBoxGivesTheReason();
    void recentReportsNewestFirst();
    void recentReportOpensAsOpenDoes();
    void vanishedRecentReportIsRemoved();

private:
    // Gives a path and creates nothing. Files exist for the numbers 1 to 7 once initTestCase() has
    // run, which is before the _data functions, so these may use the paths too.
    QString report(int number) const
    {
        return folder.filePath(QStringLiteral("report %1.cvr").arg(number));
    }

    // One object serves the whole run; init() empties it, or reports opened by one test would
    // appear in the File menu of the next.
    TestSupport::IsolatedSettings settings;
    QTemporaryDir folder;
    QString ampersandReport;
};

void OpeningReportsTest::initTestCase()
{
    // QTemporaryDir tells of a failed creation through isValid(). A failure in this function keeps
    // Qt Test from running the tests, which could not work without the files.
    QVERIFY(folder.isValid());
    for (int number = 1; number <= 7; ++number)
        QVERIFY(TestSupport::writeReport(report(number), TestSupport::sampleRows()));
    // A mnemonic mark in the path must show as itself.
    ampersandReport = folder.filePath(QStringLiteral("A&B.cvr"));
    QVERIFY(TestSupport::writeReport(ampersandReport, TestSupport::sampleRows()));
}

// Runs before each test function and again before each data row, so the list of recent reports
// starts out empty every time.
void OpeningReportsTest::init()
{
    settings.clear();
}

void OpeningReportsTest::dropOpensReport_data()
{
    QTest::addColumn<bool>("reportOpenBefore");
    QTest::newRow("no report open") << false;
    QTest::newRow("replaces the open report") << true;
}

void OpeningReportsTest::dropOpensReport()
{
    QFETCH(bool, reportOpenBefore);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The second row starts with report 1 open, which shows that a drop closes the old report by
    // itself.
    if (reportOpenBefore) {
        TestSupport::openReport(&window, report(1));
        QCOMPARE(window.windowTitle(), titleOf(report(1)));
    }

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(report(2))});
    QVERIFY(dragAndDrop(&window, data));
    // The title is polled, since it changes when the opening is done and not necessarily when the
    // drop returns.
    QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), titleOf(report(2)), TestSupport::eventuallyMs);
    QVERIFY(reportIsOpen(&window));
    // File > Open is disabled while a report is open, yet the drop above was taken in that state
    // as well.
    QVERIFY(!child<QAction>(&window, "openDatabaseAction")->isEnabled());
    // The newest report comes first: with report 1 open before, the list is 2, 1; otherwise it
    // holds 2 alone.
    QCOMPARE(storedRecentReports().first(), report(2));
}

// A drag is taken when it carries exactly one URL and that URL is a local file. The local files
// named here exist, so a refusal comes from the kind of data and not from a missing file.
void OpeningReportsTest::dragTakesOneLocalFile_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");

    const QUrl file = QUrl::fromLocalFile(report(3));
    QTest::newRow("a local file") << QList<QUrl>{file} << QString() << true;
    QTest::newRow("a web address")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/report.cvr"))} << QString()
        << false;
    QTest::newRow("two files") << QList<QUrl>{file, QUrl::fromLocalFile(report(4))} << QString()
                               << false;
    QTest::newRow("a path as text") << QList<QUrl>{} << report(3) << false;
}

void OpeningReportsTest::dragTakesOneLocalFile()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(bool, taken);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMimeData data;
    // Setting even an empty URL list would add the URL format to the data. Leaving it out makes "a
    // path as text" a drag that carries text and nothing else.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    // False stands for a refusal at either stage, on entry or at the drop.
    QCOMPARE(dragAndDrop(&window, data), taken);
    if (taken)
        QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), titleOf(report(3)),
                                  TestSupport::eventuallyMs);
    // Nothing else is on its way: a later event loop turn opens no report.
    QCoreApplication::processEvents();
    // A refused drag must leave the title of an empty window; a taken one must still show report
    // 3.
    QCOMPARE(window.windowTitle(), taken ? titleOf(report(3)) : viewerTitle);
}

// What the command line and a drop of a path that cannot be opened come to: File > Open's box,
// then a window without a report, ready for the next one.
void OpeningReportsTest::failedOpenLeavesWindowUsable()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A report is opened first, so that the failure below also shows what becomes of the report
    // that was open before.
    window.openReport(report(1));
    TestSupport::waitUntilIdle(&window);
    QVERIFY(reportIsOpen(&window));
    const QString bad = folder.filePath(QStringLiteral("no such report.cvr"));

    bool handled = false;
    QString title, text;
    // The handler has to be in place before the open, because the box waits for an answer.
    // `handled` turns true when the handler was used.
    TestSupport::onNextMessageBox(
        [&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            // A failed check leaves this lambda and not the test; title and text then stay empty
            // and the comparisons below fail.
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Close)->click();
        },
        &handled);
    window.openReport(bad);
    TestSupport::waitUntilIdle(&window);
    QVERIFY(handled);
    QCOMPARE(title, QStringLiteral("Can not open file"));
    QCOMPARE(text, QStringLiteral("Can not open report file."));
    QCOMPARE(window.windowTitle(), viewerTitle);
    QVERIFY(child<QAction>(&window, "openDatabaseAction")->isEnabled());
    QVERIFY(!child<QAction>(&window, "closeDatabaseAction")->isEnabled());
    // The path that failed is not stored, while the report opened before it keeps its place.
    QCOMPARE(storedRecentReports(), QStringList{report(1)});

    // The window takes the next report through File > Open, which works because the failure
    // enabled that action again.
    TestSupport::openReport(&window, report(2));
    QCOMPARE(window.windowTitle(), titleOf(report(2)));
    QVERIFY(reportIsOpen(&window));
}

// `kind` tells the test what to put at the path, and `details` is the exact text expected in the
// box. For the missing file it has two lines, SQLite's message and then the system's.
void OpeningReportsTest::failureBoxGivesTheReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("details");
    QTest::newRow("no such file") << "missing"
                                  << "unable to open database file\nNo such file or directory";
    QTest::newRow("no database") << "text"
                                 << "file is not a database";
    QTest::newRow("no report table") << "other table"
                                     << "no such table: access_report";
    QTest::newRow("a folder") << "folder"
                              << "The file is not a plain file.";
}

// The box that says a report did not open gives the reason in its details: SQLite's, and the
// system's where the file itself cannot be read.
void OpeningReportsTest::failureBoxGivesTheReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, details);
    // The folder is new for each row. The kind "missing" matches none of the branches below, so
    // nothing is created at the path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.cvr"));
    if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed header, which 4096 bytes of "x" do not have. The file
        // is closed at the end of this block, so the bytes are written out before the window reads
        // them.
        file.write(QByteArray(4096, 'x'));
    } else if (kind == QLatin1String("other table")) {
        // A real database is written first and its table renamed afterwards. SQLite then opens the
        // file without trouble and the failure comes from the missing table.
        QVERIFY(TestSupport::writeReport(path, {}, {QStringLiteral("id")}));
        QVERIFY(Browsing::writeDatabase(path, QStringLiteral("ALTER TABLE access_report "
                                                             "RENAME TO other")));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bad.cvr")));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool handled = false;
    QString shown;
    TestSupport::onNextMessageBox(
        [&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            shown = box->detailedText();
            // Return presses the default button and so ends the box; the details were read before
            // that.
            QTest::keyClick(box, Qt::Key_Return);
        },
        &handled);
    window.openReport(path);
    TestSupport::waitUntilIdle(&window);
    QVERIFY(handled);
    QCOMPARE(shown, details);
    QCOMPARE(window.windowTitle(), viewerTitle);
}

void OpeningReportsTest::recentReportsNewestFirst()
{
    // The settings are empty here, so this layout has no recent entries. It is the reference for
    // the counts and the comparison below.
    const QStringList formLayout = [] {
        MainWindow window;
        return fileMenuLayout(&window);
    }();
    // The form's menu: nothing between the separators.
    QCOMPARE(formLayout.mid(4, 2), QStringList({QStringLiteral("-"), QStringLiteral("-")}));

    {
        MainWindow window;
        // Six reports, the first one again, and the path with a mnemonic mark; File > Open
        // counts like the other ways in.
        TestSupport::openReport(&window, report(1));
        // With room for five, newest first, the list goes from 5, 4, 3, 2, 1 to 6, 5, 4, 3, 2,
        // then to 1, 6, 5, 4, 3 when report 1 is opened again. The path with the mark pushes out
        // report 3 and leaves A&B, 1, 6, 5, 4.
        for (int number : {2, 3, 4, 5, 6, 1}) {
            window.openReport(report(number));
            TestSupport::waitUntilIdle(&window);
        }
        window.openReport(ampersandReport);
        TestSupport::waitUntilIdle(&window);

        const QStringList expected = {ampersandReport, report(1), report(6), report(5), report(4)};
        QCOMPARE(storedRecentReports(), expected);
        const QList<QAction *> entries = recentEntries(&window);
        QCOMPARE(entries.size(), 5);
        // In an action's text "&1" makes the digit the mnemonic and "&&" shows as a single "&".
        // The status tip knows no mnemonics and carries the path unchanged.
        QCOMPARE(entries.first()->text(),
                 QStringLiteral("&1 ") + folder.filePath(QStringLiteral("A&&B.cvr")));
        for (int i = 0; i < entries.size(); ++i) {
            // The first entry was compared above, as its path is written differently in the text.
            // For i = 1 this expects "&2 " and the path of report 1. The path is filled in last,
            // so a percent sign in it could not be taken for a place marker.
            if (i > 0)
                QCOMPARE(entries.at(i)->text(),
                         QStringLiteral("&%1 %2").arg(i + 1).arg(expected.at(i)));
            QCOMPARE(entries.at(i)->statusTip(), expected.at(i));
        }
        // The menu grows by the five entries and by nothing else, such as a third separator.
        QCOMPARE(fileMenuLayout(&window).size(), formLayout.size() + 5);
    }

    // The next start shows the same entries; an emptied list gives the form's menu back.
    {
        MainWindow window;
        QCOMPARE(recentEntries(&window).size(), 5);
        QCOMPARE(recentEntries(&window).at(1)->statusTip(), report(1));
    }
    // The window below is built after this, so it reads an empty list.
    settings.clear();
    MainWindow window;
    QCOMPARE(fileMenuLayout(&window), formLayout);
}

void OpeningReportsTest::recentReportOpensAsOpenDoes()
{
    {
        // This window stores the list 2, 1 and is gone before the next one is built, which has to
        // take its entries from the settings.
        MainWindow window;
        window.openReport(report(1));
        TestSupport::waitUntilIdle(&window);
        window.openReport(report(2));
        TestSupport::waitUntilIdle(&window);
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QAction *> entries = recentEntries(&window);
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries.at(1)->isEnabled());
    // Index 1 is report 1, the older of the two, so opening it has to change the order.
    entries.at(1)->trigger();
    TestSupport::waitUntilIdle(&window);
    QCOMPARE(window.windowTitle(), titleOf(report(1)));
    QVERIFY(reportIsOpen(&window));
    // Opening from the menu moves the report to the front and adds no second copy: 2, 1 becomes 1,
    // 2.
    QCOMPARE(storedRecentReports(), QStringList({report(1), report(2)}));

    // Like File > Open, the entries wait until the report is closed.
    entries = recentEntries(&window);
    QCOMPARE(entries.first()->statusTip(), report(1));
    for (QAction *entry : std::as_const(entries))
        QVERIFY(!entry->isEnabled());
    // There is no wait after this, so the entries have to be enabled by the time trigger()
    // returns.
    child<QAction>(&window, "closeDatabaseAction")->trigger();
    for (QAction *entry : recentEntries(&window))
        QVERIFY(entry->isEnabled());
}

void OpeningReportsTest::vanishedRecentReportIsRemoved()
{
    // This report is opened between the two others and so lands in the middle of the list, where
    // its removal has to close a gap.
    const QString vanishing = folder.filePath(QStringLiteral("vanishing.cvr"));
    QVERIFY(TestSupport::writeReport(vanishing, TestSupport::sampleRows()));
    {
        MainWindow window;
        window.openReport(report(1));
        TestSupport::waitUntilIdle(&window);
        window.openReport(vanishing);
        TestSupport::waitUntilIdle(&window);
        window.openReport(report(2));
        TestSupport::waitUntilIdle(&window);
    }
    // The window that had the reports open is destroyed by now, so nothing holds the file while it
    // is deleted.
    QVERIFY(QFile::remove(vanishing));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QAction *> entries = recentEntries(&window);
    // The vanished report is still listed: building the menu does not drop it, choosing it does.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(1)->statusTip(), vanishing);
    // No box: a note in the status bar, and the list closes up.
    entries.at(1)->trigger();
    TestSupport::waitUntilIdle(&window);
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("The report %1 no longer exists.").arg(vanishing));
    QCOMPARE(window.windowTitle(), viewerTitle);
    QVERIFY(child<QAction>(&window, "openDatabaseAction")->isEnabled());
    QCOMPARE(storedRecentReports(), QStringList({report(2), report(1)}));
    entries = recentEntries(&window);
    QCOMPARE(entries.size(), 2);
    // The numbers are given out anew: report 1 was third with "&3" and is now second with "&2".
    QCOMPARE(entries.at(1)->text(), QStringLiteral("&2 ") + report(1));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(OpeningReportsTest)
#include "tst_openingreports.moc"
