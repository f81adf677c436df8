// Views of report rows hold the keys of their rows, not copies: the open's view writes nothing,
// a pressed value, a search and a header sort write 8 bytes a row, and every view shows the rows
// an independent query of the report gives, far down too. Cancel while a view still lists its
// keys puts back what was shown, a scratch write that fails says why and keeps the table, and a
// report that another program changes while a view is shown is shown without blank rows.
#include "browsing.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "statementgate.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

using Browsing::Session;

namespace {

constexpr int fixtureRows = 3000;

const QString entrySelect = QString::fromLatin1(Browsing::entrySelect);

QString scratchRoot;

bool firstScreenListed()
{
    QDirIterator files(scratchRoot, {QStringLiteral("entries-*.keys")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (QFileInfo(files.next()).size() >= 256 * 8)
            return true;
    }
    return false;
}

// The key statement of a view, once the view's first screen of keys is on disk.
bool listsKeysAfterFirstScreen(const char *, const char *sql)
{
    const bool keys = std::strncmp(sql, "SELECT id FROM", 14) == 0
                      || std::strncmp(sql, "SELECT rowid FROM", 17) == 0;
    return keys && firstScreenListed();
}

// Rows whose user, address and time spread so that sorts and presses have work to do. The
// bounds are joined in rather than put in by QString::arg(), which would read printf's "%02d" as
// its own markers.
QString rowsSql(int first, int last)
{
    return QLatin1String("WITH RECURSIVE n(i) AS (SELECT ") + QString::number(first)
           + QLatin1String(" UNION ALL SELECT i + 1 FROM n WHERE i < ") + QString::number(last)
           + QLatin1String(
               ") INSERT INTO access_report (id, datet, url, callerip, username, callermac, "
               "action, size, mimetype) SELECT i, printf('2026-03-%02d %02d:%02d:00', 1 + i % 28, "
               "i % 24, i % 60), printf('http://host%d.example/p%d', i % 37, i % 11), "
               "printf('10.0.%d.%d', i % 5, i % 250), CASE WHEN i % 13 = 0 THEN NULL ELSE "
               "printf('user%d', i % 7) END, printf('00:1a:%02x', i % 9), 'TCP_MISS', i * 3, "
               "'text/html' FROM n");
}

// The bytes of the scratch files whose names match `pattern`, wherever they are.
qint64 scratchBytes(const QString &pattern)
{
    qint64 bytes = 0;
    QDirIterator files(scratchRoot, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += QFileInfo(files.next()).size();
    return bytes;
}

int scratchFiles(const QString &pattern)
{
    int count = 0;
    QDirIterator files(scratchRoot, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

QPushButton *cancelButton(const Session &session)
{
    return TestSupport::child<QPushButton>(session.window(), "cancelButton");
}

QString statusText(const Session &session)
{
    return session.window()->statusBar()->currentMessage();
}

// The entry table's sort indicator as the header shows it.
QString indicator(const QHeaderView *header)
{
    return QStringLiteral("%1 %2 %3")
        .arg(header->sortIndicatorSection())
        .arg(header->sortIndicatorOrder() == Qt::AscendingOrder ? "asc" : "desc")
        .arg(header->isSortIndicatorShown() ? "shown" : "hidden");
}

// A click on a cell of `row` that returns at once, as a user's does: for an action the test
// holds back.
void pressNow(QTableView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 1);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

// The cells of `row` as the model gives them.
QStringList shownRow(const QAbstractItemModel *model, int row)
{
    QStringList cells;
    for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data(Qt::EditRole).toString();
    return cells;
}

// A query of a report read as an immutable file, made on a copy: a connection to the file
// itself would leave a log beside it, and the viewer would no longer read it as immutable.
QList<QStringList> queryCopy(const QString &path, const QString &sql)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.cvr"));
    if (!QFile::copy(path, copy))
        qWarning("cannot copy %s", qPrintable(path));
    return TestSupport::queryReport(copy, sql);
}

// Fetches rows until the model holds `row`, as scrolling down does.
void fetchUpTo(QAbstractItemModel *model, int row)
{
    while (model->rowCount() <= row && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
}

} // namespace

class KeyViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void viewsHoldKeys_data();
    void viewsHoldKeys();
    void cancelWhileListingPutsBackWhatWasShown();
    void cancelOnASecondActionPutsBackWhatWasShown_data();
    void cancelOnASecondActionPutsBackWhatWasShown();
    void scrolledToTheBottomGrowsAsRowsArrive();
    void reportRewrittenDuringAListing();
    void replacedResultsLeaveNoScratchFiles();
    void failedScratchWriteKeepsTheTable_data();
    void failedScratchWriteKeepsTheTable();
    void changedReportShowsNoBlankRows();
    void appendedRowsLeaveTheViewAsListed();

private:
    void openFixture();
    QString reportPath() const { return reports->filePath(QStringLiteral("keys.cvr")); }

    TestSupport::IsolatedSettings settings;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<QTemporaryDir> reports;
    std::unique_ptr<Session> session;
};

void KeyViewsTest::initTestCase()
{
    QVERIFY(StatementGate::install(100));
    // The viewer's scratch folder and SQLite's temporary files are somewhere under these.
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    scratchRoot = scratch->path();
    qputenv("TMPDIR", QFile::encodeName(scratchRoot + QStringLiteral("/tmp")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratchRoot + QStringLiteral("/cache")));
    QVERIFY(QDir().mkpath(scratchRoot + QStringLiteral("/tmp")));
    QVERIFY(QDir().mkpath(scratchRoot + QStringLiteral("/cache")));
}

void KeyViewsTest::init()
{
    reports = std::make_unique<QTemporaryDir>();
    QVERIFY(TestSupport::runSql(
        reportPath(),
        QStringLiteral("CREATE TABLE access_report (%1); %2")
            .arg(TestSupport::reportColumns().join(QLatin1Char(',')), rowsSql(1, fixtureRows))));
    openFixture();
}

void KeyViewsTest::cleanup()
{
    session.reset();
    reports.reset();
}

void KeyViewsTest::openFixture()
{
    session = std::make_unique<Session>();
    session->open(reportPath());
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
}

void KeyViewsTest::viewsHoldKeys_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("expected");

    QTest::newRow("open") << "open" << entrySelect;
    QTest::newRow("pressed value")
        << "press" << entrySelect + QStringLiteral(" WHERE username IS 'user3' ORDER BY datet, id");
    QTest::newRow("header sort") << "sort"
                                 << entrySelect + QStringLiteral(" ORDER BY url ASC, id ASC");
    QTest::newRow("search") << "search"
                            << entrySelect
                                   + QStringLiteral(" WHERE url LIKE '%host1%' ORDER BY id");
}

// What each view writes, and what it shows at its start, in its middle and at its end.
void KeyViewsTest::viewsHoldKeys()
{
    QFETCH(QString, gesture);
    QFETCH(QString, expected);

    if (gesture == QLatin1String("press")) {
        const QList<QStringList> filterRows = session->filterRows();
        Browsing::pressRow(session->filterView,
                           Browsing::rowWith(filterRows, 0, QStringLiteral("user3")));
    } else if (gesture == QLatin1String("sort")) {
        Browsing::clickHeader(session->entryView, 2);
    } else if (gesture == QLatin1String("search")) {
        Browsing::type(session->entrySearchEdit, QStringLiteral("host1"));
        Browsing::click(session->entrySearchButton);
    }
    QVERIFY(TestSupport::waitUntilIdle(session->window()));

    const QList<QStringList> truth = TestSupport::queryReport(reportPath(), expected);
    QVERIFY(truth.size() > 300);
    // Nothing of the report's rows is copied: the open writes no file for its view, the others
    // 8 bytes a row.
    QCOMPARE(scratchFiles(QStringLiteral("entries-*.sqlite")), 0);
    QCOMPARE(scratchBytes(QStringLiteral("entries-*.keys")),
             gesture == QLatin1String("open") ? 0 : qint64(truth.size()) * 8);

    QAbstractItemModel *model = session->entryView->model();
    for (const int row : {0, int(truth.size() / 2), int(truth.size() - 1)}) {
        fetchUpTo(model, row);
        session->entryView->scrollTo(model->index(row, 1));
        QStringList shown;
        for (int column = 0; column < model->columnCount(); ++column)
            shown << model->index(row, column).data(Qt::EditRole).toString();
        QCOMPARE(shown, truth.at(row));
    }
    QCOMPARE(TestSupport::modelRows(model), truth);
}

// Cancel while the view lists the keys after its first screen: the table shows again what it
// showed, with its headers, and the status bar is quiet.
void KeyViewsTest::cancelWhileListingPutsBackWhatWasShown()
{
    const QList<QStringList> before = session->entryRows();
    const QStringList titles = TestSupport::headerTexts(session->entryView->model());
    StatementGate::Hold listing(listsKeysAfterFirstScreen);
    Browsing::clickHeaderNow(session->entryView, 2);
    QTRY_VERIFY_WITH_TIMEOUT(listing.waiting() > 0, TestSupport::eventuallyMs);
    QTRY_VERIFY_WITH_TIMEOUT(cancelButton(*session)->isVisible(), TestSupport::eventuallyMs);
    QVERIFY(session->window()->isBusy());
    // The cancel's interrupt lets the held statement go on into it.
    QTest::mouseClick(cancelButton(*session), Qt::LeftButton);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));

    QCOMPARE(session->entryRows(), before);
    QCOMPARE(TestSupport::headerTexts(session->entryView->model()), titles);
    QVERIFY(session->entryView->isColumnHidden(0));
    QCOMPARE(statusText(*session), QStringLiteral("The action was cancelled."));
    QCOMPARE(scratchFiles(QStringLiteral("entries-*.keys")), 0);
}

void KeyViewsTest::cancelOnASecondActionPutsBackWhatWasShown_data()
{
    QTest::addColumn<bool>("firstScreenShown");

    QTest::newRow("press held at its start") << false;
    QTest::newRow("press shows its first screen") << true;
}

// A press of a value whose rows are still being listed (held at its start, or with its first
// screen already shown), then grouping, held as it copies its groups, then Cancel: the table shows
// what it showed before the press, rows, titles, indicator and criteria, as the report's own query
// gives them. The press's connection goes on freely once grouping interrupts it, so the second
// action is held on its copy.
void KeyViewsTest::cancelOnASecondActionPutsBackWhatWasShown()
{
    QFETCH(bool, firstScreenShown);
    const QList<QStringList> truth = TestSupport::queryReport(reportPath(), entrySelect);
    const QList<QStringList> before = session->entryRows();
    QCOMPARE(before, truth);
    QAbstractItemModel *model = session->entryView->model();
    const QStringList titles = TestSupport::headerTexts(model);
    const QString indicatorBefore = indicator(session->entryHeader);
    const QString criteriaBefore = session->entryCriteria->text();
    const QList<QStringList> values = session->filterRows();

    StatementGate::Hold held([firstScreenShown](const char *file, const char *sql) {
        if (QByteArray(file).endsWith(".sqlite"))
            return true;
        return !firstScreenShown || listsKeysAfterFirstScreen(file, sql);
    });
    pressNow(session->filterView, Browsing::rowWith(values, 0, QStringLiteral("user3")));
    QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0, TestSupport::eventuallyMs);
    if (firstScreenShown) {
        const QList<QStringList> pressed = TestSupport::queryReport(
            reportPath(),
            entrySelect + QStringLiteral(" WHERE username IS 'user3' ORDER BY datet, id"));
        QTRY_COMPARE_WITH_TIMEOUT(shownRow(model, 0), pressed.at(0), TestSupport::eventuallyMs);
        QVERIFY(model->rowCount() < pressed.size());
    }
    QVERIFY(session->window()->isBusy());

    QTest::mouseClick(
        session->groupCheckBox, Qt::LeftButton, Qt::NoModifier,
        QPoint(qMin(session->groupCheckBox->width(), session->groupCheckBox->sizeHint().width())
                   / 2,
               session->groupCheckBox->height() / 2));
    QVERIFY(session->groupCheckBox->isChecked());
    // The grouping's copy waits.
    QTRY_VERIFY_WITH_TIMEOUT(held.heldSoFar() >= 2 && held.waiting() > 0,
                             TestSupport::eventuallyMs);
    QVERIFY(session->window()->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(cancelButton(*session)->isVisible(), TestSupport::eventuallyMs);
    QTest::mouseClick(cancelButton(*session), Qt::LeftButton);
    held.release();
    QVERIFY(TestSupport::waitUntilIdle(session->window()));

    QCOMPARE(statusText(*session), QStringLiteral("The action was cancelled."));
    QCOMPARE(session->entryRows(), truth);
    QCOMPARE(TestSupport::headerTexts(model), titles);
    QVERIFY(session->entryView->isColumnHidden(0));
    QCOMPARE(indicator(session->entryHeader), indicatorBefore);
    QCOMPARE(session->entryCriteria->text(), criteriaBefore);
    QVERIFY(!session->groupCheckBox->isChecked());
}

// The entry table scrolled to its end while the keys of a sort are still being listed: once the
// listing goes on, the table grows without another gesture, and scrolled on to its end it shows
// every row of the report's own query, the last ones at the bottom.
void KeyViewsTest::scrolledToTheBottomGrowsAsRowsArrive()
{
    const QList<QStringList> truth = TestSupport::queryReport(
        reportPath(), entrySelect + QStringLiteral(" ORDER BY url ASC, id ASC"));
    QAbstractItemModel *model = session->entryView->model();
    StatementGate::Hold listing(listsKeysAfterFirstScreen);
    Browsing::clickHeaderNow(session->entryView, 2);
    QTRY_VERIFY_WITH_TIMEOUT(listing.waiting() > 0, TestSupport::eventuallyMs);
    QTRY_COMPARE_WITH_TIMEOUT(shownRow(model, 0), truth.at(0), TestSupport::eventuallyMs);

    session->entryView->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(session->entryView, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(session->entryView, Qt::Key_End, Qt::ControlModifier);
    const int shownWhileHeld = model->rowCount();
    QVERIFY(shownWhileHeld < truth.size());
    QCOMPARE(session->entryView->currentIndex().row(), shownWhileHeld - 1);
    QVERIFY(session->window()->isBusy());

    listing.release();
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY2(model->rowCount() > shownWhileHeld,
             qPrintable(QStringLiteral("%1 rows").arg(model->rowCount())));

    for (int press = 0; press < 100 && model->canFetchMore(QModelIndex()); ++press) {
        QTest::keyClick(session->entryView, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
    }
    QTest::keyClick(session->entryView, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(model->rowCount(), truth.size());
    const int last = int(truth.size()) - 1;
    QCOMPARE(session->entryView->currentIndex().row(), last);
    for (const int row : {last - 1, last})
        QCOMPARE(shownRow(model, row), truth.at(row));
    QCOMPARE(TestSupport::modelRows(model), truth);
}

// A write-ahead-log report without its log is read as an immutable file. Another program
// rewrites it in place while a sort's keys are listed, its first screen already shown: the table
// ends with the report as it is now, every row and no row of before, not the old rows with the
// new count.
void KeyViewsTest::reportRewrittenDuringAListing()
{
    const QString path = reports->filePath(QStringLiteral("finished.cvr"));
    QVERIFY(TestSupport::runSql(
        path,
        QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE access_report (%1); %2")
            .arg(TestSupport::reportColumns().join(QLatin1Char(',')), rowsSql(1, fixtureRows))));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    session->close();
    session->open(path);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    const QString order = QStringLiteral(" ORDER BY url ASC, id ASC");
    const QList<QStringList> old = queryCopy(path, entrySelect + order);
    QAbstractItemModel *model = session->entryView->model();
    {
        StatementGate::Hold listing(listsKeysAfterFirstScreen);
        Browsing::clickHeaderNow(session->entryView, 2);
        QTRY_VERIFY_WITH_TIMEOUT(listing.waiting() > 0, TestSupport::eventuallyMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownRow(model, 0), old.at(0), TestSupport::eventuallyMs);
        QVERIFY(
            TestSupport::runSql(path, QStringLiteral("BEGIN; DELETE FROM access_report; %1; COMMIT")
                                          .arg(rowsSql(5001, 5000 + fixtureRows + 1000))));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        listing.release();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
    }
    const QList<QStringList> now = queryCopy(path, entrySelect + order);
    QCOMPARE(now.size(), fixtureRows + 1000);
    fetchUpTo(model, int(now.size()));
    QCOMPARE(model->rowCount(), now.size());
    QCOMPARE(TestSupport::modelRows(model), now);
}

// Each result a new one replaces has its scratch files removed: over many rounds of the same
// actions, the files in the scratch folder never grow beyond those after the first round. The
// worker removes them on its own thread, so a file can still be there as the window turns idle.
void KeyViewsTest::replacedResultsLeaveNoScratchFiles()
{
    const auto round = [this] {
        Browsing::choose(session->filterComboBox, 4);
        Browsing::pressRow(session->filterView, 0);
        Browsing::clickHeader(session->entryView, 2);
        Browsing::choose(session->filterComboBox, 2);
        Browsing::pressRow(session->filterView, 1);
        Browsing::clickHeader(session->entryView, 2);
        Browsing::clickHeader(session->entryView, 2);
    };
    round();
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    const int files = scratchFiles(QStringLiteral("*"));
    // The round leaves results of its own in scratch files, or it shows nothing here.
    QVERIFY(scratchFiles(QStringLiteral("entries-*.keys")) > 0);
    QVERIFY(scratchFiles(QStringLiteral("filter-*.sqlite")) > 0);
    for (int again = 1; again <= 4; ++again) {
        round();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        QTRY_VERIFY2_WITH_TIMEOUT(scratchFiles(QStringLiteral("*")) <= files,
                                  qPrintable(QStringLiteral("%1 files after round %2, %3 after "
                                                            "the first")
                                                 .arg(scratchFiles(QStringLiteral("*")))
                                                 .arg(again + 1)
                                                 .arg(files)),
                                  TestSupport::eventuallyMs);
    }
}

void KeyViewsTest::failedScratchWriteKeepsTheTable_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason"); // empty: SQLite's own, whatever it is
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    QTest::newRow("key list of a sort")
        << "sort" << 1024 << "The entries could not be read: %1" << tooLarge;
    // SQLite's write stops short of the limit without the system's error, and says so itself.
    QTest::newRow("copy of counts, at once")
        << "counts" << 1024 << "The filter values could not be read: %1"
        << "disk I/O error";
    // The 3,000 times of the fixture fill the copy after its first commits.
    QTest::newRow("copy of counts, later")
        << "times" << 20 * 1024 << "The filter values could not be read: %1" << QString();
}

// A scratch file that meets the file size limit ends the view with the failing write's reason;
// both tables keep their rows, headers and hidden id.
void KeyViewsTest::failedScratchWriteKeepsTheTable()
{
    QFETCH(QString, gesture);
    QFETCH(int, limit);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    const QList<QStringList> entriesBefore = session->entryRows();
    const QList<QStringList> filterBefore = session->filterRows();
    const QStringList titles = TestSupport::headerTexts(session->entryView->model());
    struct rlimit unlimited = {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = unlimited;
    limited.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    if (gesture == QLatin1String("sort"))
        Browsing::clickHeader(session->entryView, 2);
    else
        Browsing::choose(session->filterComboBox, gesture == QLatin1String("times") ? 4 : 2);
    const bool idle = TestSupport::waitUntilIdle(session->window());
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(idle);

    if (reason.isEmpty())
        QVERIFY2(statusText(*session).startsWith(message.arg(QString())),
                 qPrintable(statusText(*session)));
    else
        QCOMPARE(statusText(*session), message.arg(reason));
    QCOMPARE(session->entryRows(), entriesBefore);
    QCOMPARE(session->filterRows(), filterBefore);
    QCOMPARE(TestSupport::headerTexts(session->entryView->model()), titles);
    QVERIFY(session->entryView->isColumnHidden(0));
}

// Rows removed by another program after the view listed them are left out where their page is
// read, the status bar says the report has changed, the export writes the rows the view shows,
// and Reload lists the view again.
void KeyViewsTest::changedReportShowsNoBlankRows()
{
    Browsing::clickHeader(session->entryView, 2);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    const QString order = QStringLiteral(" ORDER BY url ASC, id ASC");
    const QList<QStringList> listed = TestSupport::queryReport(reportPath(), entrySelect + order);
    // Rows far down the view, whose pages have not been read yet.
    const QStringList goneIds{listed.at(2000).at(0), listed.at(2001).at(0), listed.at(2600).at(0)};
    QVERIFY(TestSupport::runSql(reportPath(),
                                QStringLiteral("DELETE FROM access_report WHERE id IN (%1)")
                                    .arg(goneIds.join(QLatin1Char(',')))));
    const QList<QStringList> remaining =
        TestSupport::queryReport(reportPath(), entrySelect + order);
    QCOMPARE(remaining.size(), listed.size() - 3);

    // Each page leaves its gone rows out once it has been read.
    QTRY_COMPARE(session->entryRows(), remaining);
    QTRY_COMPARE(statusText(*session),
                 QStringLiteral("The report has changed since it was opened."));

    const QString target = reports->filePath(QStringLiteral("changed.csv"));
    OutputDriving::ModalScript script({OutputDriving::typeFileName(target)});
    session->exportAction->trigger();
    QVERIFY(script.finished());
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY2(statusText(*session).startsWith(QLatin1String("Exported ")),
             qPrintable(statusText(*session)));
    QFile csv(target);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The header line, then the rows.
    QCOMPARE(csv.readAll().count('\n'), remaining.size() + 1);

    // The offscreen platform gives the keyboard back to no window once the dialog has gone.
    session->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(session->window()));
    QTest::keyClick(session->entryView, Qt::Key_F5);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QCOMPARE(session->entryRows(), remaining);
    QCOMPARE(scratchBytes(QStringLiteral("entries-*.keys")), qint64(remaining.size()) * 8);
}

// Rows appended by another program (as logs grow) are not in a view listed before, nor in its
// export; the next gesture shows them.
void KeyViewsTest::appendedRowsLeaveTheViewAsListed()
{
    const QList<QStringList> filterRows = session->filterRows();
    Browsing::pressRow(session->filterView,
                       Browsing::rowWith(filterRows, 0, QStringLiteral("user3")));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    const QString pressed =
        entrySelect + QStringLiteral(" WHERE username IS 'user3' ORDER BY datet, id");
    const QList<QStringList> listed = TestSupport::queryReport(reportPath(), pressed);
    QVERIFY(TestSupport::runSql(reportPath(), rowsSql(fixtureRows + 1, fixtureRows + 700)));
    QVERIFY(TestSupport::queryReport(reportPath(), pressed).size() > listed.size());

    QCOMPARE(session->entryRows(), listed);
    const QString target = reports->filePath(QStringLiteral("appended.csv"));
    OutputDriving::ModalScript script({OutputDriving::typeFileName(target)});
    session->exportAction->trigger();
    QVERIFY(script.finished());
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QFile csv(target);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll().count('\n'), listed.size() + 1);
}

QTEST_MAIN(KeyViewsTest)
#include "tst_keyviews.moc"
