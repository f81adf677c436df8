// Opening and closing a report through File > Open and File > Close: what the window shows
// afterwards, the file that cannot be opened, files that are no report, and that a whole session
// leaves the report and its folder exactly as they were.
#include "browsing.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Browsing::Report;
using Browsing::Session;

namespace {

// The whole title while no report is open. An open report adds " - " and its path, so the tests
// compare with this alone or with that longer form.
const QString windowTitle = QStringLiteral("Corvane Report Viewer");
// The order counts: openShowsTheReport expects the filter chooser to start at entry 0, "Username",
// and the entry chooser at entry 2, "Address".
const QStringList chooserLabels = {QStringLiteral("Username"), QStringLiteral("IP Address"),
                                   QStringLiteral("Address"), QStringLiteral("MAC Address"),
                                   QStringLiteral("Date / Time")};

// Every widget and action that a report enables; "&Open" does the opposite.
void verifyReportControls(const Session &session, bool enabled)
{
    // Object names, so renaming a widget in the window has to be followed here.
    const char *names[] = {"filterGroupBox",         "entryGroupBox",
                           "entryDetailBox",         "filterSearchEdit",
                           "filterSearchButton",     "filterSearchClearButton",
                           "filterLikeRadio",        "filterExactRadio",
                           "filterComboBox",         "filterView",
                           "entrySearchEdit",        "entrySearchButton",
                           "entrySearchClearButton", "entryLikeRadio",
                           "entryExactRadio",        "entryComboBox",
                           "groupEntryCheckBox",     "entryView"};
    for (const char *name : names) {
        QWidget *widget = TestSupport::child<QWidget>(session.window(), name);
        // The null test comes first, so a missing widget fails under its own name instead of being
        // dereferenced. A failure returns from this helper only: the calling test is marked as
        // failed but runs on.
        QVERIFY2(widget && widget->isEnabled() == enabled, name);
    }
    QCOMPARE(session.closeAction->isEnabled(), enabled);
    QCOMPARE(session.exportAction->isEnabled(), enabled);
    // With a report open the Open action is disabled, so a test has to close one report before it
    // opens the next.
    QCOMPARE(session.openAction->isEnabled(), !enabled);
}

// Builds the quoted path as it stands in the window's debug messages. Nothing inside the path is
// escaped here; a caller that puts the result into a regular expression has to do that.
QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

// Qt Test runs initTestCase once, then each test, and calls a test once per row of its "_data"
// function. Every test builds its own Session, so no window state passes from one to the next; the
// report in `report` is shared and must not be changed by a test.
class ReportConnectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void openShowsTheReport();
    void cancellingTheDialogChangesNothing();
    void closeRestoresTheStartState();
    void fileThatCannotBeOpened();
    void fileThatIsNoReport_data();
    void fileThatIsNoReport();
    void sessionLeavesTheReportAsItWas_data();
    void sessionLeavesTheReportAsItWas();

private:
    // Declared before the report and owned by the test object, so it is there before the first
    // Session is built and after the last one is gone.
    TestSupport::IsolatedSettings settings;
    // Filled in initTestCase rather than in a constructor, where a failed QVERIFY could not be
    // reported against a test.
    std::unique_ptr<Report> report;
};

void ReportConnectionTest::initTestCase()
{
    report = std::make_unique<Report>();
    // If this fails, Qt Test skips the test functions, so they may dereference `report` without
    // checking it.
    QVERIFY(report->isValid());
}

void ReportConnectionTest::openShowsTheReport()
{
    Session session;
    // Has to exist before the report is opened, so that the check at the end covers the opening
    // itself.
    Browsing::MessageBoxWatch boxes;
    // Silences the message and demands it: Qt Test fails the function if this exact text has not
    // come by its end. It must be registered before open() causes the message.
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QStringLiteral("Database connection established. ") + quoted(report->path())));
    session.open(report->path());

    QCOMPARE(session.window()->windowTitle(), windowTitle + QStringLiteral(" - ") + report->path());
    QCOMPARE(session.choosers(session.filterComboBox), chooserLabels);
    QCOMPARE(session.choosers(session.entryComboBox), chooserLabels);
    QCOMPARE(session.filterComboBox->currentText(), QStringLiteral("Username"));
    QCOMPARE(session.entryComboBox->currentText(), QStringLiteral("Address"));
    verifyReportControls(session, true);

    // Every row, in no particular order, with the id column hidden.
    QVERIFY(Browsing::sameRows(session.entryRows(),
                               report->query(QLatin1String(Browsing::entrySelect))));
    QVERIFY(session.entryView->isColumnHidden(0));
    // Starts at 1 because column 0 is the hidden id.
    for (int column = 1; column < session.entryView->model()->columnCount(); ++column)
        QVERIFY(!session.entryView->isColumnHidden(column));
    QCOMPARE(TestSupport::headerTexts(session.entryView->model(), 1), Browsing::singleLabels());
    QVERIFY(session.entryHeader->isVisible());
    QVERIFY(session.entryHeader->isSortIndicatorShown());
    // Section 0 is the hidden id column, so the indicator counts as shown although no visible
    // heading carries it.
    QCOMPARE(session.entryHeader->sortIndicatorSection(), 0);
    QCOMPARE(session.entryHeader->sortIndicatorOrder(), Qt::AscendingOrder);

    // User names with their number of rows, most frequent first.
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session.filterRows(),
        report->query(QStringLiteral("SELECT username, COUNT(*) FROM access_report "
                                     "GROUP BY username ORDER BY 2 DESC")),
        1));
    QCOMPARE(TestSupport::headerTexts(session.filterView->model()),
             QStringList({"Username", "Connection"}));
    QVERIFY(session.filterHeader->isSortIndicatorShown());
    // Section 1 holds the counts, matching "ORDER BY 2 DESC" in the query above: SQL numbers
    // result columns from 1, the header from 0.
    QCOMPARE(session.filterHeader->sortIndicatorSection(), 1);
    QCOMPARE(session.filterHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(session.filterCriteria->text().isEmpty());
    QVERIFY(session.entryCriteria->text().isEmpty());
    QVERIFY(boxes.titles().isEmpty());
}

void ReportConnectionTest::cancellingTheDialogChangesNothing()
{
    Session session;
    bool handled = false;
    // The empty path stands for cancelling. The answer is set up before the action is triggered,
    // because the dialog has to be over by the time trigger() returns.
    TestSupport::answerNextFileDialog(QString(), &handled);
    session.openAction->trigger();
    // Without this the test would also pass if no dialog came up, since an untouched window looks
    // the same.
    QVERIFY(handled);

    QCOMPARE(session.window()->windowTitle(), windowTitle);
    verifyReportControls(session, false);
    QCOMPARE(session.filterComboBox->count(), 0);
    QCOMPARE(session.entryComboBox->count(), 0);
    QCOMPARE(session.filterView->model()->rowCount(), 0);
    // Before the first report the entry view may have no model at all, which counts as no rows.
    QCOMPARE(session.entryView->model() ? session.entryView->model()->rowCount() : 0, 0);
}

void ReportConnectionTest::closeRestoresTheStartState()
{
    Session session;
    session.open(report->path());
    // Leave something in every place that closing empties.
    Browsing::pressRow(session.filterView, 0);
    // Pressed after the filter row, because a press there changes which entries are listed. The
    // entry row is what fills the detail tree.
    Browsing::pressRow(session.entryView, 0);
    QCOMPARE(session.detailTree->topLevelItemCount(), 12);
    // Both searches run in exact mode, so the texts typed below are complete values of the columns
    // the choosers start with: an address for the entries, a user name for the filter.
    Browsing::click(session.entryExactRadio);
    Browsing::click(session.filterExactRadio);
    Browsing::type(session.entrySearchEdit, QStringLiteral("http://news.example.org/"));
    Browsing::click(session.entrySearchButton);
    Browsing::type(session.filterSearchEdit, QStringLiteral("bruno"));
    Browsing::click(session.filterSearchButton);
    // Shows that both searches took effect; otherwise finding the criteria empty after closing
    // would prove nothing.
    QVERIFY(!session.entryCriteria->text().isEmpty());
    QVERIFY(!session.filterCriteria->text().isEmpty());

    QTest::ignoreMessage(QtDebugMsg, "Database Closed.");
    session.close();

    QCOMPARE(session.window()->windowTitle(), windowTitle);
    verifyReportControls(session, false);
    for (const QTableView *view : {session.filterView, session.entryView}) {
        QCOMPARE(view->model()->rowCount(), 0);
        // The columns go as well, so no headings of the closed report remain.
        QCOMPARE(view->model()->columnCount(), 0);
    }
    QCOMPARE(session.filterComboBox->count(), 0);
    QCOMPARE(session.entryComboBox->count(), 0);
    QVERIFY(session.filterSearchEdit->text().isEmpty());
    QVERIFY(session.entrySearchEdit->text().isEmpty());
    QVERIFY(session.filterCriteria->text().isEmpty());
    QVERIFY(session.entryCriteria->text().isEmpty());
    QCOMPARE(session.detailTree->topLevelItemCount(), 0);
    // The search modes are the user's and stay.
    QVERIFY(session.filterExactRadio->isChecked());
    QVERIFY(session.entryExactRadio->isChecked());

    // A second open fills each chooser once.
    session.open(report->path());
    // Labels added to a chooser that had not been emptied would make ten entries here instead of
    // five.
    QCOMPARE(session.choosers(session.filterComboBox), chooserLabels);
    QCOMPARE(session.choosers(session.entryComboBox), chooserLabels);
    // An emptied combo box loses its current index and takes 0 when it is filled again, so opening
    // has to select entry 2, "Address", anew each time.
    QCOMPARE(session.entryComboBox->currentIndex(), 2);
    verifyReportControls(session, true);
    QVERIFY(Browsing::sameRows(session.entryRows(),
                               report->query(QLatin1String(Browsing::entrySelect))));
}

// The file dialog only accepts a file that exists, so the file goes away right after it was
// chosen: the read-only open then finds nothing to open.
void ReportConnectionTest::fileThatCannotBeOpened()
{
    Session session;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vanishing.cvr"));
    // Starts as a proper report, so its removal is the only reason for the open to fail.
    QVERIFY(TestSupport::writeReport(path, Browsing::browseRows()));

    QString boxTitle;
    QString boxText;
    QMessageBox::StandardButtons boxButtons;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    // Starts as the window, not as null, so that the comparison with nullptr below can pass only
    // if the handler has stored the box's real parent.
    QWidget *boxParent = session.window();
    bool boxHandled = false;
    bool dialogHandled = false;
    TestSupport::onNextModal(
        [&](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog) {
                // Closing the unexpected widget lets its modal loop end, so the test fails instead
                // of hanging. QFAIL leaves just this lambda; `dialogHandled` and the checks after
                // trigger() belong to the test itself.
                widget->close();
                QFAIL("the Open dialog did not come");
            }
            Browsing::chooseInFileDialog(dialog, path);
            QFile::remove(path);
            // Set up only now, once the file is chosen and removed, because the message box
            // follows the Open dialog.
            TestSupport::onNextMessageBox(
                [&](QWidget *boxWidget) {
                    auto *box = qobject_cast<QMessageBox *>(boxWidget);
                    if (!box) {
                        boxWidget->close();
                        QFAIL("no message box came");
                    }
                    // Everything is copied out before the click on Close, since the box need not
                    // outlive it.
                    boxTitle = box->windowTitle();
                    boxText = box->text();
                    boxButtons = box->standardButtons();
                    boxIcon = box->icon();
                    boxParent = box->parentWidget();
                    Browsing::click(box->button(QMessageBox::Close));
                },
                &boxHandled);
        },
        &dialogHandled);
    // A pattern, since more text may follow the path: it is anchored at the start but not at the
    // end. The path is escaped because its dots would otherwise match any character.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Cannot connect database ") +
                                            QRegularExpression::escape(quoted(path))));
    // Both handlers run inside this call, so the locals they capture by reference are still alive.
    session.openAction->trigger();

    QVERIFY(dialogHandled);
    QVERIFY(boxHandled);
    QCOMPARE(boxTitle, QStringLiteral("Can not open file"));
    QCOMPARE(boxText, QStringLiteral("Can not open report file."));
    QCOMPARE(boxButtons, QMessageBox::StandardButtons(QMessageBox::Close));
    QCOMPARE(boxIcon, QMessageBox::Critical);
    QCOMPARE(boxParent, nullptr);
    QCOMPARE(session.window()->windowTitle(), windowTitle);
    verifyReportControls(session, false);
    QCOMPARE(session.filterComboBox->count(), 0);
    QCOMPARE(session.entryComboBox->count(), 0);

    // The failed attempt does not stand in the way of the next report.
    session.open(report->path());
    verifyReportControls(session, true);
    QVERIFY(Browsing::sameRows(session.entryRows(),
                               report->query(QLatin1String(Browsing::entrySelect))));
}

void ReportConnectionTest::fileThatIsNoReport_data()
{
    QTest::addColumn<QByteArray>("content");    // the file's bytes, unless one of the next is set
    QTest::addColumn<QString>("schema");        // a database made by this statement
    QTest::addColumn<QString>("missingColumn"); // a report without this column
    // True where the filter table can still list users although the entry table stays empty.
    QTest::addColumn<bool>("countsUsers");

    // SQLite takes a file of zero bytes for a database without tables, so opening it succeeds and
    // the queries find no table.
    QTest::newRow("empty file") << QByteArray() << QString() << QString() << false;
    // SQLite looks at the content only when it first reads, so this too opens without an error and
    // fails at the first query.
    QTest::newRow("text file") << QByteArray("id;datet;url\n1;2026-03-10;http://a/\n") << QString()
                               << QString() << false;
    QTest::newRow("database without access_report")
        << QByteArray() << QStringLiteral("CREATE TABLE visits (id, url)") << QString() << false;
    // The entry table needs its nine columns; the counts need only the counted one.
    QTest::newRow("access_report without mimetype")
        << QByteArray() << QString() << QStringLiteral("mimetype") << true;
}

void ReportConnectionTest::fileThatIsNoReport()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, schema);
    QFETCH(QString, missingColumn);
    QFETCH(bool, countsUsers);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.cvr"));
    // The first column that is set decides how the file is made. The "empty file" row sets none
    // and reaches the last branch, where writing 0 bytes matches the content's size of 0.
    if (!missingColumn.isEmpty()) {
        QStringList columns = TestSupport::reportColumns();
        columns.removeAll(missingColumn);
        QVERIFY(TestSupport::writeReport(path, Browsing::browseRows(), columns));
    } else if (!schema.isEmpty()) {
        QVERIFY(Browsing::writeDatabase(path, schema));
    } else {
        // Local to this branch, so the file is flushed and closed before the session opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    Session session;
    Browsing::MessageBoxWatch boxes;
    session.open(path);

    // Unlike a file that cannot be opened, these bring no message box: the window treats them as
    // open reports with empty tables.
    QVERIFY(boxes.titles().isEmpty());
    QCOMPARE(session.window()->windowTitle(), windowTitle + QStringLiteral(" - ") + path);
    verifyReportControls(session, true);
    QCOMPARE(session.entryView->model()->rowCount(), 0);
    if (countsUsers) {
        QVERIFY(Browsing::sameRowsInKeyOrder(
            session.filterRows(),
            TestSupport::queryReport(path, QStringLiteral("SELECT username, COUNT(*) "
                                                          "FROM access_report GROUP BY username "
                                                          "ORDER BY 2 DESC")),
            1));
        // Keeps the comparison above from passing with two empty lists.
        QVERIFY(session.filterView->model()->rowCount() > 0);
    } else {
        QCOMPARE(session.filterView->model()->rowCount(), 0);
    }
}

void ReportConnectionTest::sessionLeavesTheReportAsItWas_data()
{
    QTest::addColumn<bool>("writeAheadLog");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("rollback journal") << false << QStringLiteral("report.cvr");
    QTest::newRow("write-ahead log") << true << QStringLiteral("report.cvr");
    // A write-ahead-log report is read through an address made from its path.
    QTest::newRow("write-ahead log, odd path")
        << true << QStringLiteral("Reports 50% #1/odd ?name.cvr");
}

void ReportConnectionTest::sessionLeavesTheReportAsItWas()
{
    QFETCH(bool, writeAheadLog);
    QFETCH(QString, fileName);
    // A report of its own, since this test picks the file name and may change the journal mode. In
    // the odd name, an unescaped "#" would end the path part of an address after "Reports 50% ",
    // "?" would start a query and "%" an escape.
    Report fixture(Browsing::browseRows(), TestSupport::reportColumns(), fileName);
    QVERIFY(fixture.isValid());
    if (writeAheadLog)
        QVERIFY(Browsing::makeWriteAheadLog(fixture.path()));
    // Read after the switch to a write-ahead log, because that switch itself changes the file's
    // header.
    const QByteArray bytes = TestSupport::fileBytes(fixture.path());
    // The listing catches what the bytes cannot: a journal or log file left beside a report that
    // is itself unchanged.
    const QStringList listing = TestSupport::folderListing(QFileInfo(fixture.path()).absolutePath());
    // Two failed reads would compare as equal, so the bytes must be there to begin with.
    QVERIFY(!bytes.isEmpty());

    {
        // Scoped, so the window is destroyed before the file and folder are compared again.
        Session session;
        session.open(fixture.path());
        // Shows that the report was really read; a session that found nothing would leave the file
        // alone anyway.
        QVERIFY(session.entryView->model()->rowCount() > 0);
        Browsing::pressRow(session.filterView, 1);
        Browsing::pressRow(session.entryView, 0);
        Browsing::clickHeader(session.entryView, 3);
        Browsing::type(session.entrySearchEdit, QStringLiteral("example"));
        QTest::keyClick(session.entrySearchEdit, Qt::Key_Return);
        // Clicked twice, to group the entries and then to return to the single rows.
        Browsing::click(session.groupCheckBox);
        Browsing::click(session.groupCheckBox);
        Browsing::type(session.filterSearchEdit, QStringLiteral("a"));
        QTest::keyClick(session.filterSearchEdit, Qt::Key_Return);
        Browsing::clickHeader(session.filterView, 0);
        Browsing::click(session.filterShowAllButton);
        session.close();
    }

    QCOMPARE(TestSupport::fileBytes(fixture.path()), bytes);
    // Also a write-ahead-log report, which read-only SQLite would leave an empty log and its
    // index beside.
    QCOMPARE(TestSupport::folderListing(QFileInfo(fixture.path()).absolutePath()), listing);
}

QTEST_MAIN(ReportConnectionTest)
#include "tst_reportconnection.moc"
