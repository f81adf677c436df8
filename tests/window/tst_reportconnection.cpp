// Opening and closing a report through File > Open and File > Close: what the window shows
// afterwards, the file that cannot be opened, files that are no report, and that a whole session
// leaves the report and its folder exactly as they were.
#include "browsing.h"
#include "lockwatch.h"
#include "reportconnection.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QStatusBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <thread>

#include <sqlite3.h>

using Browsing::Report;
using Browsing::Session;

namespace {

const QString windowTitle = QStringLiteral("Corvane Report Viewer");
const QStringList chooserLabels = {
    QStringLiteral("Username"),    QStringLiteral("IP Address"),  QStringLiteral("Address"),
    QStringLiteral("MAC Address"), QStringLiteral("Date / Time"), QStringLiteral("Action"),
    QStringLiteral("Mime Type"),   QStringLiteral("Method"),      QStringLiteral("Category"),
    QStringLiteral("Group Name"),  QStringLiteral("Return Code")};

// Every widget and action that a report enables; "&Open" does the opposite.
void verifyReportControls(const Session &session, bool enabled)
{
    TestSupport::verifyReportControls(session.window(), enabled);
}

QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
}

bool run(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", sql, message);
    sqlite3_free(message);
    return ok;
}

// A report whose writer crashed in the middle of a write: changed pages in the file and the
// journal that would roll them back beside it. The copies are taken while the write is open.
bool writeHotJournal(const QString &path)
{
    const QString source = path + QStringLiteral(".writer");
    QList<TestSupport::ReportRow> rows;
    for (int i = 0; i < 400; ++i) {
        TestSupport::ReportRow row = Browsing::browseRows().value(i % 8);
        row.id = i + 1;
        row.url = QStringLiteral("http://hot.example.com/") + QString(200, QLatin1Char('p'));
        rows << row;
    }
    if (!TestSupport::writeReport(source, rows))
        return false;
    sqlite3 *db = nullptr;
    bool ok =
        sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
            == SQLITE_OK
        // A tiny cache makes the update spill changed pages into the file before it commits.
        && run(db, "PRAGMA cache_size = 2; BEGIN;"
                   "UPDATE access_report SET username = username || '-changed';");
    ok = ok && QFile::copy(source, path)
         && QFile::copy(source + QStringLiteral("-journal"), path + QStringLiteral("-journal"))
         && QFileInfo(path + QStringLiteral("-journal")).size() > 0;
    run(db, "ROLLBACK");
    sqlite3_close(db);
    return ok;
}

// Writes a file of that kind at `path`.
bool writeUnreadable(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("empty file")) {
        writeBytes(path, QByteArray());
    } else if (kind == QLatin1String("random bytes")) {
        QByteArray bytes(8192, Qt::Uninitialized);
        quint32 seed = 7;
        for (char &byte : bytes) {
            seed = seed * 1103515245u + 12345u;
            byte = char(seed >> 16);
        }
        writeBytes(path, bytes);
    } else if (kind == QLatin1String("text file")) {
        writeBytes(path, "id;datet;url\n1;2026-03-10;http://a/\n");
    } else if (kind == QLatin1String("other table")) {
        return Browsing::writeDatabase(path, QStringLiteral("CREATE TABLE visits (id, url)"));
    } else if (kind == QLatin1String("missing column")) {
        QStringList columns = TestSupport::reportColumns();
        columns.removeAll(QStringLiteral("mimetype"));
        return TestSupport::writeReport(path, Browsing::browseRows(), columns);
    } else if (kind == QLatin1String("hot journal")) {
        return writeHotJournal(path);
    } else {
        if (!TestSupport::writeReport(path, Browsing::browseRows()))
            return false;
        QByteArray bytes = TestSupport::fileBytes(path);
        if (kind == QLatin1String("newer format")) {
            // The write and read format versions of a format this SQLite does not know.
            bytes[18] = 3;
            bytes[19] = 3;
        } else if (kind == QLatin1String("truncated")) {
            bytes.truncate(bytes.size() / 2);
        } else if (kind == QLatin1String("corrupted")) {
            // The first page's tree header, which holds the schema.
            for (int i = 100; i < 112; ++i)
                bytes[i] = char(0xee);
        } else {
            qWarning("no such kind %s", qPrintable(kind));
            return false;
        }
        writeBytes(path, bytes);
    }
    return QFileInfo::exists(path);
}

} // namespace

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
    void reportLockedByAnotherProgram();
    void lockLetGoWhileTheOpenWaits();
    void sessionLeavesTheReportAsItWas_data();
    void sessionLeavesTheReportAsItWas();

private:
    TestSupport::IsolatedSettings settings;
    std::unique_ptr<Report> report;
};

void ReportConnectionTest::initTestCase()
{
    QVERIFY(LockWatch::install());
    report = std::make_unique<Report>();
    QVERIFY(report->isValid());
}

void ReportConnectionTest::openShowsTheReport()
{
    Session session;
    Browsing::MessageBoxWatch boxes;
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Database connection established. ")
                                                + quoted(report->path())));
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
    for (int column = 1; column < session.entryView->model()->columnCount(); ++column)
        QVERIFY(!session.entryView->isColumnHidden(column));
    QCOMPARE(TestSupport::headerTexts(session.entryView->model(), 1), Browsing::singleLabels());
    QVERIFY(session.entryHeader->isVisible());
    QVERIFY(session.entryHeader->isSortIndicatorShown());
    QCOMPARE(session.entryHeader->sortIndicatorSection(), 0);
    QCOMPARE(session.entryHeader->sortIndicatorOrder(), Qt::AscendingOrder);
    // The first open of a fresh window already has columns that fit their texts.
    const QString fault = Browsing::columnFitFault(session.entryView, 2);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // User names with their number of rows, most frequent first.
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session.filterRows(),
        report->query(QStringLiteral("SELECT username, COUNT(*) FROM access_report "
                                     "GROUP BY username ORDER BY 2 DESC")),
        1));
    QCOMPARE(TestSupport::headerTexts(session.filterView->model()),
             QStringList({"Username", "Connection", "Bytes", "Share"}));
    QVERIFY(session.filterHeader->isSortIndicatorShown());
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
    TestSupport::answerNextFileDialog(QString(), &handled);
    session.openAction->trigger();
    TestSupport::waitUntilIdle(session.window());
    QVERIFY(handled);

    QCOMPARE(session.window()->windowTitle(), windowTitle);
    verifyReportControls(session, false);
    QCOMPARE(session.filterComboBox->count(), 0);
    QCOMPARE(session.entryComboBox->count(), 0);
    QCOMPARE(session.filterView->model()->rowCount(), 0);
    QCOMPARE(session.entryView->model() ? session.entryView->model()->rowCount() : 0, 0);
}

void ReportConnectionTest::closeRestoresTheStartState()
{
    Session session;
    session.open(report->path());
    // Leave something in every place that closing empties.
    Browsing::pressRow(session.filterView, 0);
    Browsing::pressRow(session.entryView, 0);
    QCOMPARE(session.detailTree->topLevelItemCount(), 12);
    Browsing::click(session.entryExactRadio);
    Browsing::click(session.filterExactRadio);
    Browsing::type(session.entrySearchEdit, QStringLiteral("http://news.example.org/"));
    Browsing::click(session.entrySearchButton);
    Browsing::type(session.filterSearchEdit, QStringLiteral("bruno"));
    Browsing::click(session.filterSearchButton);
    QVERIFY(!session.entryCriteria->text().isEmpty());
    QVERIFY(!session.filterCriteria->text().isEmpty());

    QTest::ignoreMessage(QtDebugMsg, "Database Closed.");
    session.close();

    QCOMPARE(session.window()->windowTitle(), windowTitle);
    verifyReportControls(session, false);
    for (const QTableView *view : {session.filterView, session.entryView}) {
        QCOMPARE(view->model()->rowCount(), 0);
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
    QCOMPARE(session.choosers(session.filterComboBox), chooserLabels);
    QCOMPARE(session.choosers(session.entryComboBox), chooserLabels);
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
    QVERIFY(TestSupport::writeReport(path, Browsing::browseRows()));

    QString boxTitle;
    QString boxText;
    QMessageBox::StandardButtons boxButtons;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    QWidget *boxParent = session.window();
    bool boxHandled = false;
    bool dialogHandled = false;
    TestSupport::onNextModal(
        [&](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog) {
                widget->close();
                QFAIL("the Open dialog did not come");
            }
            Browsing::chooseInFileDialog(dialog, path);
            QFile::remove(path);
            TestSupport::onNextMessageBox(
                [&](QWidget *boxWidget) {
                    auto *box = qobject_cast<QMessageBox *>(boxWidget);
                    if (!box) {
                        boxWidget->close();
                        QFAIL("no message box came");
                    }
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
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Cannot connect database ")
                                            + QRegularExpression::escape(quoted(path))));
    session.openAction->trigger();
    TestSupport::waitUntilIdle(session.window());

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
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // SQLite's, as logged; empty: the report opens

    const QString notADatabase = QStringLiteral("file is not a database");
    const QString malformed = QStringLiteral("database disk image is malformed");
    const QString noTable = QStringLiteral("no such table: access_report");
    QTest::newRow("empty file") << "empty file" << noTable;
    QTest::newRow("random bytes") << "random bytes" << notADatabase;
    QTest::newRow("text file") << "text file" << notADatabase;
    QTest::newRow("newer database format") << "newer format" << notADatabase;
    QTest::newRow("truncated") << "truncated" << malformed;
    QTest::newRow("corrupted first page") << "corrupted" << malformed;
    QTest::newRow("database without access_report") << "other table" << noTable;
    // Read-only, the viewer cannot roll the crashed write back.
    QTest::newRow("hot journal of a crashed writer") << "hot journal"
                                                     << "attempt to write a readonly database";
    // The entry table needs its nine columns; the counts need only the counted one and the sizes.
    QTest::newRow("access_report without mimetype") << "missing column" << QString();
}

// A file that cannot be read as a report says so with the box of a failed open and leaves the
// window as it was; one that can opens with what it can show.
void ReportConnectionTest::fileThatIsNoReport()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const bool opens = reason.isEmpty();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.cvr"));
    QVERIFY(writeUnreadable(kind, path));

    Session session;
    Browsing::MessageBoxWatch boxes;
    if (!opens)
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("Cannot read report ") + quoted(path)
                                        + QLatin1Char(' ') + quoted(reason)));
    session.open(path);

    if (!opens) {
        QVERIFY(
            QTest::qWaitFor([&] { return !boxes.titles().isEmpty(); }, TestSupport::eventuallyMs));
        QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Can not open file")});
        QCOMPARE(session.window()->windowTitle(), windowTitle);
        verifyReportControls(session, false);
        QCOMPARE(session.filterComboBox->count(), 0);
        QCOMPARE(session.entryComboBox->count(), 0);
        // Nothing of the file stays open.
        QCOMPARE(TestSupport::openFiles(path), QStringList());
        // The failed attempt does not stand in the way of the next report.
        session.open(report->path());
        verifyReportControls(session, true);
        QVERIFY(Browsing::sameRows(session.entryRows(),
                                   report->query(QLatin1String(Browsing::entrySelect))));
        return;
    }
    QVERIFY(boxes.titles().isEmpty());
    QCOMPARE(session.window()->windowTitle(), windowTitle + QStringLiteral(" - ") + path);
    verifyReportControls(session, true);
    QCOMPARE(session.entryView->model()->rowCount(), 0);
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session.filterRows(),
        TestSupport::queryReport(path, QStringLiteral("SELECT username, COUNT(*) "
                                                      "FROM access_report GROUP BY username "
                                                      "ORDER BY 2 DESC")),
        1));
    QVERIFY(session.filterView->model()->rowCount() > 0);
}

// Another program holds the report locked while it is opened: the open gives up after a short
// wait and says that the report cannot be opened.
void ReportConnectionTest::reportLockedByAnotherProgram()
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        QSKIP("no sqlite3 shell to hold the lock");
    Report locked;
    QVERIFY(locked.isValid());
    QProcess holder;
    holder.start(shell, {locked.path()});
    QVERIFY(holder.waitForStarted());
    holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += holder.readAllStandardOutput();
            return said.contains("locked") || holder.state() != QProcess::Running;
        },
        TestSupport::eventuallyMs));
    QCOMPARE(holder.state(), QProcess::Running);

    Session session;
    Browsing::MessageBoxWatch boxes;
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("Cannot read report ") + quoted(locked.path())
                                    + QStringLiteral(" \"database is locked\"")));
    QElapsedTimer timer;
    timer.start();
    session.open(locked.path());
    QVERIFY(QTest::qWaitFor([&] { return !boxes.titles().isEmpty(); }, TestSupport::eventuallyMs));
    // The open waits for the lock once, for the two seconds the README gives, before it gives
    // up; a machine under load can only make it later.
    qDebug("the open blocked for %lld ms (dialog and box included)", timer.elapsed());
    QVERIFY(timer.elapsed() >= ReportConnection::lockWaitMs - 50);
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Can not open file")});
    QCOMPARE(session.window()->windowTitle(), windowTitle);
    verifyReportControls(session, false);

    // Once the other program lets go, the same report opens.
    holder.write("ROLLBACK;\n.quit\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    session.open(locked.path());
    verifyReportControls(session, true);
    QVERIFY(Browsing::sameRows(session.entryRows(),
                               locked.query(QLatin1String(Browsing::entrySelect))));
}

// Another connection holds the report locked as it is opened and lets go once the open has met
// the lock: the open waits for it (it does not give up at the first refusal) and shows the report.
void ReportConnectionTest::lockLetGoWhileTheOpenWaits()
{
    Report locked;
    QVERIFY(locked.isValid());
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(locked.path()).constData(), &raw,
                             SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(raw, &sqlite3_close);
    QCOMPARE(sqlite3_exec(holder.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int refusedBefore = LockWatch::refused();
    // The holder lets go on a thread of its own, as soon as the open's read has been refused.
    std::atomic<bool> metTheLock{false};
    std::thread letGo([&] {
        metTheLock = LockWatch::waitForRefused(refusedBefore + 1, TestSupport::eventuallyMs);
        sqlite3_exec(holder.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    });
    const auto joinOnce = [&letGo] {
        if (letGo.joinable())
            letGo.join();
    };
    const auto join = qScopeGuard(joinOnce);

    Session session;
    Browsing::MessageBoxWatch boxes;
    session.open(locked.path());
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    joinOnce();
    QVERIFY(metTheLock);
    QCOMPARE(boxes.titles(), QStringList());
    QCOMPARE(session.window()->windowTitle(), windowTitle + QStringLiteral(" - ") + locked.path());
    verifyReportControls(session, true);
    QVERIFY(Browsing::sameRows(session.entryRows(),
                               locked.query(QLatin1String(Browsing::entrySelect))));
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
    Report fixture(Browsing::browseRows(), TestSupport::reportColumns(), fileName);
    QVERIFY(fixture.isValid());
    if (writeAheadLog)
        QVERIFY(Browsing::makeWriteAheadLog(fixture.path()));
    const QByteArray bytes = TestSupport::fileBytes(fixture.path());
    const QStringList listing =
        TestSupport::folderListing(QFileInfo(fixture.path()).absolutePath());
    QVERIFY(!bytes.isEmpty());

    {
        Session session;
        session.open(fixture.path());
        QVERIFY(session.entryView->model()->rowCount() > 0);
        Browsing::pressRow(session.filterView, 1);
        Browsing::pressRow(session.entryView, 0);
        Browsing::clickHeader(session.entryView, 3);
        Browsing::type(session.entrySearchEdit, QStringLiteral("example"));
        QTest::keyClick(session.entrySearchEdit, Qt::Key_Return);
        TestSupport::waitUntilIdle(session.entrySearchEdit);
        Browsing::click(session.groupCheckBox);
        Browsing::click(session.groupCheckBox);
        Browsing::type(session.filterSearchEdit, QStringLiteral("a"));
        QTest::keyClick(session.filterSearchEdit, Qt::Key_Return);
        TestSupport::waitUntilIdle(session.filterSearchEdit);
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
