// The window while statements run: it repaints and opens its menus, says what runs, Cancel and
// Escape put everything back as it was, the last action wins, Close and Exit end a run, a
// cancelled export leaves the target as it was, and an idle window lets other programs write.
//
// Statements are held back by the test itself: while the test asks for it, a statement run off
// the window's thread waits at its first steps until the test lets it go or the viewer interrupts
// it (see statementgate.h), however fast or loaded the machine. The report's connections and the
// viewer's own copies (its ".sqlite" scratch files) are held separately, so that an export can
// wait while the result it writes was copied at once.
#include "browsing.h"
#include "csvexport.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "reportsession.h"
#include "statementgate.h"
#include "testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

using Browsing::Report;
using Browsing::Session;
using OutputDriving::ModalScript;
using TestSupport::eventuallyMs;
using TestSupport::ReportRow;

namespace {

// Which connections a hold stops: bits of Held.
enum Held : int { ReportReads = 1, Copies = 2 };

// Holds the statements of the chosen connections while it lives, or until release().
class HeldStatements : public StatementGate::Hold
{
public:
    explicit HeldStatements(int which = ReportReads)
        : Hold([which](const char *file, const char *) {
              const bool copy = QByteArray(file).endsWith(".sqlite");
              return (which & (copy ? Copies : ReportReads)) != 0;
          })
    {
    }
};

// Holds an export once its last row is written, before it commits, for as long as it lives or
// until release().
class HeldCommit
{
public:
    HeldCommit()
    {
        Csv::setBeforeCommit([this] {
            std::unique_lock<std::mutex> lock(mutex);
            ++arrived;
            woken.wait(lock, [this] { return released; });
        });
    }
    ~HeldCommit()
    {
        release();
        Csv::setBeforeCommit({});
    }
    HeldCommit(const HeldCommit &) = delete;
    HeldCommit &operator=(const HeldCommit &) = delete;

    int reached() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrived;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        woken.notify_all();
    }

private:
    mutable std::mutex mutex;
    std::condition_variable woken;
    int arrived = 0;
    bool released = false;
};

// The window's quiet time: a statement that ends within it shows no word in the status bar. A
// coarse timer may fire up to 5 % early, never earlier.
constexpr qint64 quietMs = 300;
constexpr qint64 earliestWordMs = quietMs * 95 / 100;

// The browsing rows and a few hundred more.
QList<ReportRow> responsivenessRows()
{
    QList<ReportRow> rows = Browsing::browseRows();
    const QList<ReportRow> sample = TestSupport::sampleRows();
    for (int i = 0; i < 200; ++i) {
        ReportRow row = sample.at(i % sample.size());
        row.id = 1000 + i;
        row.size = 3000 + i;
        row.datet = QStringLiteral("2026-05-%1 10:%2:00")
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'));
        rows << row;
    }
    return rows;
}

const QString countsSelect = QStringLiteral("SELECT %1, COUNT(*) FROM access_report GROUP BY %1");

QString statusText(const Session &session)
{
    return session.window()->statusBar()->currentMessage();
}

QPushButton *cancelButton(const Session &session)
{
    return TestSupport::child<QPushButton>(session.window(), "cancelButton");
}

// The status bar's word on what runs, when it shows.
QString activityText(const Session &session)
{
    const QList<QLabel *> labels = session.window()->statusBar()->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->isVisible() && label->text().endsWith(QLatin1String(" s")))
            return label->text();
    }
    return {};
}

// The gestures below start a statement and return at once, as a user's click does.
void pressCell(QTableView *view, int row)
{
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

using Browsing::clickHeaderNow;

void clickNow(QAbstractButton *button)
{
    const int width = qMin(button->width(), button->sizeHint().width());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(width / 2, button->height() / 2));
}

QStringList detailTexts(const QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0) + QLatin1Char('=') + tree->topLevelItem(i)->text(1);
    return texts;
}

// Everything the window shows of the report, to compare before and after a cancelled action.
struct Shown
{
    QList<QStringList> filterRows, entryRows;
    QStringList filterTitles, entryTitles, detail;
    QString indicators;
    int chooser = -1;
    bool grouped = false;
    QString filterCriteria, entryCriteria;

    explicit Shown(const Session &session)
        : filterRows(session.filterCounts()), entryRows(session.entryRows()),
          filterTitles(TestSupport::headerTexts(session.filterView->model())),
          entryTitles(TestSupport::headerTexts(session.entryView->model(), 1)),
          detail(detailTexts(session.detailTree)), chooser(session.filterComboBox->currentIndex()),
          grouped(session.groupCheckBox->isChecked()),
          filterCriteria(session.filterCriteria->text()),
          entryCriteria(session.entryCriteria->text())
    {
        for (const QHeaderView *header : {session.filterHeader, session.entryHeader})
            indicators +=
                QStringLiteral("%1 %2 %3; ")
                    .arg(header->sortIndicatorSection())
                    .arg(header->sortIndicatorOrder() == Qt::AscendingOrder ? "asc" : "desc")
                    .arg(header->isSortIndicatorShown() ? "shown" : "hidden");
    }
};

} // namespace

class ResponsivenessTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void repaintsAndOpensMenusWhileACountRuns();
    void saysWhatRunsOnlyWhenItTakesLong();
    void quickCountSaysNothing();
    void cancelPutsBackWhatWasShown_data();
    void cancelPutsBackWhatWasShown();
    void escapeInASearchEditEmptiesIt_data();
    void escapeInASearchEditEmptiesIt();
    void theLastActionWins_data();
    void theLastActionWins();
    void closeDuringARun();
    void exitDuringARun();
    void cancelledExportKeepsTheTarget_data();
    void cancelledExportKeepsTheTarget();
    void exportRightAfterAPress();
    void idleWindowLetsOthersWrite();

private:
    std::unique_ptr<QTemporaryDir> out;
};

void ResponsivenessTest::initTestCase()
{
    QVERIFY(StatementGate::install(1));
    QVERIFY(writeReport(responsivenessRows()));
}

void ResponsivenessTest::init()
{
    out = std::make_unique<QTemporaryDir>();
    QVERIFY(out->isValid());
    QVERIFY(openSession(Filled::Anything));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(session->entryView->model()->rowCount() > 0);
}

void ResponsivenessTest::cleanup()
{
    closeSession();
    out.reset();
    settings.clear();
}

// While a count runs, the entry table still paints and the File menu opens and closes.
void ResponsivenessTest::repaintsAndOpensMenusWhileACountRuns()
{
    MainWindow *window = session->window();
    HeldStatements held;
    QTest::keyClick(session->filterComboBox, Qt::Key_Down);
    QVERIFY(window->isBusy());

    struct PaintCounter : QObject
    {
        MainWindow *window = nullptr;
        int busyPaints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && window->isBusy())
                ++busyPaints;
            return false;
        }
    } counter;
    counter.window = window;
    session->entryView->viewport()->installEventFilter(&counter);
    session->entryView->viewport()->update();
    QTRY_VERIFY_WITH_TIMEOUT(counter.busyPaints > 0, eventuallyMs);
    session->entryView->viewport()->removeEventFilter(&counter);

    QMenu *fileMenu = window->menuBar()->actions().value(0)->menu();
    QVERIFY(fileMenu);
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(fileMenu->isVisible(), eventuallyMs);
    QVERIFY(window->isBusy());
    QTest::keyClick(fileMenu, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!fileMenu->isVisible(), eventuallyMs);
    // The menu's Escape was the menu's: the count goes on.
    QVERIFY(window->isBusy());
}

namespace {

// Every showing of the status bar's word or of Cancel, with the time since `clock` started.
struct ShowWatch : QObject
{
    explicit ShowWatch(const Session &session)
    {
        const QList<QLabel *> labels = session.window()->statusBar()->findChildren<QLabel *>();
        for (QLabel *label : labels)
            label->installEventFilter(this);
        cancelButton(session)->installEventFilter(this);
        clock.start();
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            shows << clock.elapsed();
        return false;
    }
    QElapsedTimer clock;
    QList<qint64> shows;
};

} // namespace

// A count held back shows "Counting IP Address... N s" and Cancel once the quiet time is over,
// never before, and the seconds go on; both go when it ends.
void ResponsivenessTest::saysWhatRunsOnlyWhenItTakesLong()
{
    const QRegularExpression counting(QStringLiteral("^Counting IP Address\\.\\.\\. (\\d+) s$"));
    const auto seconds = [&] {
        const QRegularExpressionMatch match = counting.match(activityText(*session));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    {
        HeldStatements held;
        const ShowWatch watch(*session);
        QTest::keyClick(session->filterComboBox, Qt::Key_Down);
        QVERIFY(session->window()->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!activityText(*session).isEmpty(), eventuallyMs);
        QVERIFY2(seconds() >= 0, qPrintable(activityText(*session)));
        QVERIFY(cancelButton(*session)->isVisible());
        QVERIFY(!watch.shows.isEmpty());
        QVERIFY2(watch.shows.first() >= earliestWordMs,
                 qPrintable(QString::number(watch.shows.first())));
        QTRY_VERIFY_WITH_TIMEOUT(seconds() >= 1, eventuallyMs);
        QVERIFY(session->window()->isBusy());
        // A screen reader hears what runs from the word and from Cancel, without the seconds.
        QLabel *word = nullptr;
        for (QLabel *label : session->window()->statusBar()->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().endsWith(QLatin1String(" s")))
                word = label;
        }
        QVERIFY(word);
        QCOMPARE(QAccessible::queryAccessibleInterface(word)->text(QAccessible::Name),
                 QStringLiteral("Counting IP Address..."));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(cancelButton(*session))->text(QAccessible::Name),
            QStringLiteral("Cancel: Counting IP Address..."));
    }
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QCOMPARE(activityText(*session), QString());
    QVERIFY(!cancelButton(*session)->isVisible());
    QVERIFY(Browsing::sameRows(session->filterRows(),
                               report->query(countsSelect.arg(QStringLiteral("callerip")))));
}

// A count that ends within the quiet time shows neither the word nor Cancel. Whether a count
// ends that soon is up to the machine: each is timed from before its key press to its end, and
// only those that ended soon enough are held to it.
void ResponsivenessTest::quickCountSaysNothing()
{
    ShowWatch watch(*session);
    int quick = 0;
    for (int attempt = 0; attempt < 10 && quick < 3; ++attempt) {
        watch.shows.clear();
        const bool down = attempt % 2 == 0;
        QElapsedTimer took;
        took.start();
        QTest::keyClick(session->filterComboBox, down ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        const bool soon = took.elapsed() < earliestWordMs;
        QVERIFY(Browsing::sameRows(session->filterRows(), report->query(countsSelect.arg(
                                                              down ? QStringLiteral("callerip")
                                                                   : QStringLiteral("username")))));
        if (soon) {
            ++quick;
            QCOMPARE(watch.shows, QList<qint64>());
        }
        QCOMPARE(activityText(*session), QString());
        QVERIFY(!cancelButton(*session)->isVisible());
    }
    if (quick == 0)
        QSKIP("no count ended within the quiet time on this machine");
}

void ResponsivenessTest::cancelPutsBackWhatWasShown_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("how");

    // "at its copy": the column's counts have been read and are being copied for the table.
    const char *actions[] = {"filter column",     "filter column at its copy",
                             "pressed value",     "entry search",
                             "entry header sort", "filter header sort",
                             "grouping on",       "grouping off",
                             "detail press",      "export",
                             "time window"};
    for (const char *action : actions) {
        for (const char *how : {"Cancel button", "Escape at the focus", "Escape on a table"})
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(action), QLatin1String(how))))
                << QString::fromLatin1(action) << QString::fromLatin1(how);
    }
}

// The window first shows every entry sorted by size with a row's detail (grouped for "grouping
// off"); the action runs slowly and is stopped: every table, title, indicator, chooser and the
// detail are as before, and the status bar says it was cancelled.
void ResponsivenessTest::cancelPutsBackWhatWasShown()
{
    QFETCH(QString, action);
    QFETCH(QString, how);
    MainWindow *window = session->window();
    Browsing::clickHeader(session->entryView, 7);
    Browsing::pressRow(session->entryView, 0);
    QVERIFY(session->detailTree->topLevelItemCount() > 0);
    if (action == QLatin1String("grouping off"))
        Browsing::click(session->groupCheckBox);
    const Shown before(*session);
    const QString target = out->filePath(QStringLiteral("entries.csv"));
    std::unique_ptr<ModalScript> script;

    {
        const bool atCopy = action.endsWith(QLatin1String("at its copy"));
        HeldStatements held(action == QLatin1String("export") ? ReportReads | Copies
                            : atCopy                          ? Copies
                                                              : ReportReads);
        if (action.startsWith(QLatin1String("filter column"))) {
            session->filterComboBox->setFocus(Qt::TabFocusReason);
            QTest::keyClick(session->filterComboBox, Qt::Key_Down);
        } else if (action == QLatin1String("pressed value")) {
            session->filterView->setFocus(Qt::TabFocusReason);
            pressCell(session->filterView,
                      Browsing::rowWith(before.filterRows, 0, QStringLiteral("bruno")));
        } else if (action == QLatin1String("entry search")) {
            QTest::keyClicks(session->entrySearchEdit, QStringLiteral("shop"));
            clickNow(session->entrySearchButton);
        } else if (action == QLatin1String("entry header sort")) {
            clickHeaderNow(session->entryView, 2);
        } else if (action == QLatin1String("filter header sort")) {
            clickHeaderNow(session->filterView, 0);
        } else if (action.startsWith(QLatin1String("grouping"))) {
            clickNow(session->groupCheckBox);
        } else if (action == QLatin1String("detail press")) {
            pressCell(session->entryView, 1);
        } else if (action == QLatin1String("time window")) {
            // Leaving From applies it at once, and Return in To both ends.
            auto *from = TestSupport::child<QLineEdit>(window, "timeFromEdit");
            auto *to = TestSupport::child<QLineEdit>(window, "timeToEdit");
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(from, QStringLiteral("2026-01-01 09:00"));
            to->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(to, QStringLiteral("2026-12-31"));
            QTest::keyClick(to, Qt::Key_Return);
            session->filterView->setFocus(Qt::TabFocusReason);
        } else {
            script = std::make_unique<ModalScript>(
                QList<ModalScript::Step>{OutputDriving::typeFileName(target)});
            session->exportAction->trigger();
            QVERIFY(script->finished());
            // The offscreen platform gives the keyboard back to no window once the dialog has
            // gone; a desktop gives it to the main window.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
        QVERIFY2(window->isBusy(), "the action ended before it could be cancelled");
        // Its statement runs, held back.
        QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0, eventuallyMs);

        if (how == QLatin1String("Cancel button")) {
            QTRY_VERIFY_WITH_TIMEOUT(cancelButton(*session)->isVisible(), eventuallyMs);
            QTest::mouseClick(cancelButton(*session), Qt::LeftButton);
        } else if (how == QLatin1String("Escape at the focus")) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(!qobject_cast<QLineEdit *>(focus), focus->metaObject()->className());
            QTest::keyClick(focus, Qt::Key_Escape);
        } else {
            session->entryView->setFocus(Qt::TabFocusReason);
            QTest::keyClick(session->entryView, Qt::Key_Escape);
        }
        // The cancel has interrupted the statement: let go, it ends cancelled.
        held.release();
        QVERIFY(TestSupport::waitUntilIdle(window));
    }

    const Shown after(*session);
    QCOMPARE(after.filterRows, before.filterRows);
    QCOMPARE(after.entryRows, before.entryRows);
    QCOMPARE(after.filterTitles, before.filterTitles);
    QCOMPARE(after.entryTitles, before.entryTitles);
    QCOMPARE(after.indicators, before.indicators);
    QCOMPARE(after.detail, before.detail);
    QCOMPARE(after.chooser, before.chooser);
    QCOMPARE(after.grouped, before.grouped);
    QCOMPARE(after.filterCriteria, before.filterCriteria);
    QCOMPARE(after.entryCriteria, before.entryCriteria);
    // No window was in force before, and the fields say so again.
    QCOMPARE(TestSupport::child<QLineEdit>(window, "timeFromEdit")->text(), QString());
    QCOMPARE(TestSupport::child<QLineEdit>(window, "timeToEdit")->text(), QString());
    QCOMPARE(statusText(*session), action == QLatin1String("export")
                                       ? QStringLiteral("The export was cancelled.")
                                       : QStringLiteral("The action was cancelled."));
    QVERIFY(!cancelButton(*session)->isVisible());
    QCOMPARE(TestSupport::folderListing(out->path()), QStringList());
    if (action == QLatin1String("pressed value")) {
        // The next action takes the rows shown, not the value whose press was cancelled.
        Browsing::click(session->groupCheckBox);
        QVERIFY(Browsing::sameRows(
            TestSupport::modelRows(session->entryView->model(), 1),
            report->query(QStringLiteral("SELECT url, callerip, username, callermac, COUNT(*) "
                                         "FROM access_report "
                                         "GROUP BY url, callermac, callerip, username"))));
    }
}

void ResponsivenessTest::escapeInASearchEditEmptiesIt_data()
{
    QTest::addColumn<bool>("filterEdit");

    QTest::newRow("filter search edit") << true;
    QTest::newRow("entry search edit") << false;
}

// Escape in a search edit empties it, also while a count runs; the count goes on and shows.
void ResponsivenessTest::escapeInASearchEditEmptiesIt()
{
    QFETCH(bool, filterEdit);
    QLineEdit *edit = filterEdit ? session->filterSearchEdit : session->entrySearchEdit;
    Browsing::type(edit, QStringLiteral("bru"));
    {
        HeldStatements held;
        QTest::keyClick(session->filterComboBox, Qt::Key_Down);
        QVERIFY(session->window()->isBusy());
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), QString());
        QVERIFY(session->window()->isBusy());
    }
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(Browsing::sameRows(session->filterRows(),
                               report->query(countsSelect.arg(QStringLiteral("callerip")))));
    QCOMPARE(TestSupport::headerTexts(session->filterView->model()).value(0),
             QStringLiteral("IP Address"));
    QVERIFY(statusText(*session) != QStringLiteral("The action was cancelled."));
}

void ResponsivenessTest::theLastActionWins_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("IP Address chosen while Username counts") << "Username"
                                                             << "IP Address";
    QTest::newRow("a value pressed while another's rows are read") << "bruno"
                                                                   << "chen";
    QTest::newRow("grouping while a value's rows are read") << "bruno"
                                                            << "grouping";
}

// A second action while the first runs: the table ends with the second's result, compared with
// the test's own query, and the first's result never shows after it.
void ResponsivenessTest::theLastActionWins()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    MainWindow *window = session->window();
    const bool counting = first == QLatin1String("Username");
    if (counting)
        Browsing::choose(session->filterComboBox, 3);
    const QList<QStringList> values = session->filterRows();
    QAbstractItemModel *model =
        counting ? session->filterView->model() : session->entryView->model();
    // What each result the table showed holds: a count's values, the users of the entries.
    QList<QStringList> shown;
    const int column = counting ? 0 : 4;
    const auto connection = connect(model, &QAbstractItemModel::modelReset, this, [&] {
        QStringList cells;
        for (int row = 0; row < model->rowCount(); ++row)
            cells << model->index(row, column).data().toString();
        cells.sort();
        cells.removeDuplicates();
        shown << cells;
    });
    {
        HeldStatements held;
        if (counting) {
            QTest::keyClick(session->filterComboBox, Qt::Key_Home);
            QVERIFY(window->isBusy());
            QTest::keyClick(session->filterComboBox, Qt::Key_Down);
        } else {
            pressCell(session->filterView, Browsing::rowWith(values, 0, first));
            QVERIFY(window->isBusy());
            if (second == QLatin1String("grouping"))
                clickNow(session->groupCheckBox);
            else
                pressCell(session->filterView, Browsing::rowWith(values, 0, second));
        }
        QVERIFY(window->isBusy());
    }
    QVERIFY(TestSupport::waitUntilIdle(window));
    disconnect(connection);

    auto distinct = [](const QList<QStringList> &rows, int index) {
        QStringList found = Browsing::column(rows, index);
        found.sort();
        found.removeDuplicates();
        return found;
    };
    // The older action's result, had it shown.
    const QStringList older =
        counting ? distinct(report->query(countsSelect.arg(QStringLiteral("username"))), 0)
                 : QStringList{first};
    QVERIFY(!shown.isEmpty());
    QVERIFY2(!shown.contains(older), qPrintable(older.join(QLatin1Char('|'))));
    if (counting) {
        QCOMPARE(TestSupport::headerTexts(model).value(0), second);
        const QList<QStringList> expected =
            report->query(countsSelect.arg(QStringLiteral("callerip")));
        QCOMPARE(shown.last(), distinct(expected, 0));
        QVERIFY(Browsing::sameRows(session->filterRows(), expected));
    } else if (second == QLatin1String("grouping")) {
        QVERIFY(session->groupCheckBox->isChecked());
        QCOMPARE(TestSupport::headerTexts(model, 1), Browsing::groupedLabels());
        QVERIFY(Browsing::sameRows(
            TestSupport::modelRows(model, 1),
            report->query(
                QStringLiteral(
                    "SELECT url, callerip, username, callermac, COUNT(*) FROM access_report "
                    "WHERE username = ? GROUP BY url, callermac, callerip"),
                {first})));
    } else {
        QCOMPARE(shown.last(), QStringList{second});
        QVERIFY(Browsing::sameRowsInKeyOrder(
            session->entryRows(),
            report->query(QLatin1String(Browsing::entrySelect)
                              + QStringLiteral(" WHERE username = ? ORDER BY datet"),
                          {second}),
            1));
    }
}

// File > Close during a slow count closes the report; the next open shows it again.
void ResponsivenessTest::closeDuringARun()
{
    {
        HeldStatements held;
        QTest::keyClick(session->filterComboBox, Qt::Key_Down);
        QVERIFY(session->window()->isBusy());
        // Close interrupts the held count, which then ends.
        QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0, eventuallyMs);
        session->close();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
    }
    QVERIFY(!session->closeAction->isEnabled());
    QVERIFY(session->openAction->isEnabled());
    QCOMPARE(session->filterView->model()->rowCount(), 0);
    QCOMPARE(session->entryView->model()->rowCount(), 0);

    session->open(report->path());
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(Browsing::sameRows(session->filterRows(),
                               report->query(countsSelect.arg(QStringLiteral("username")))));
    QVERIFY(Browsing::sameRows(session->entryRows(),
                               report->query(QLatin1String(Browsing::entrySelect))));
}

// File > Exit during a slow grouping closes the window, and the window goes without a crash; a
// new window opens the report.
void ResponsivenessTest::exitDuringARun()
{
    {
        HeldStatements held;
        clickNow(session->groupCheckBox);
        QVERIFY(session->window()->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0, eventuallyMs);
        TestSupport::child<QAction>(session->window(), "exitAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!session->window()->isVisible(), eventuallyMs);
        session.reset();
    }
    session = std::make_unique<Session>();
    session->open(report->path());
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(Browsing::sameRows(session->entryRows(),
                               report->query(QLatin1String(Browsing::entrySelect))));
}

void ResponsivenessTest::cancelledExportKeepsTheTarget_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("escape");

    QTest::addColumn<bool>("atCommit");

    QTest::newRow("new file, Cancel") << false << false << false;
    QTest::newRow("existing file, Cancel") << true << false << false;
    QTest::newRow("existing file, Escape") << true << true << false;
    // Every row is written to the file that is to replace the target; only its commit is left.
    QTest::newRow("new file, Cancel before the commit") << false << false << true;
    QTest::newRow("existing file, Escape before the commit") << true << true << true;
}

// A cancelled export leaves no file, and a file it was to replace byte for byte as it was, also
// when it is cancelled after its last row, just before it commits.
void ResponsivenessTest::cancelledExportKeepsTheTarget()
{
    QFETCH(bool, existing);
    QFETCH(bool, escape);
    QFETCH(bool, atCommit);
    const QString target = out->filePath(QStringLiteral("report.csv"));
    const QByteArray old("\"an earlier export\"\n\"kept\"\n");
    if (existing) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    const QStringList listing = TestSupport::folderListing(out->path());
    QList<ModalScript::Step> steps{OutputDriving::typeFileName(target)};
    if (existing)
        steps << OutputDriving::clickYes();
    {
        HeldStatements held(atCommit ? 0 : ReportReads | Copies);
        std::optional<HeldCommit> commit;
        if (atCommit)
            commit.emplace();
        ModalScript script(steps);
        session->exportAction->trigger();
        QVERIFY(script.finished());
        QCOMPARE(script.unexpected(), QStringList());
        QVERIFY2(session->window()->isBusy(), "the export ended before it could be cancelled");
        if (atCommit)
            QTRY_VERIFY_WITH_TIMEOUT(commit->reached() > 0, eventuallyMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0, eventuallyMs);
        if (escape) {
            QTest::keyClick(session->window(), Qt::Key_Escape);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(cancelButton(*session)->isVisible(), eventuallyMs);
            QTest::mouseClick(cancelButton(*session), Qt::LeftButton);
        }
        held.release();
        if (commit)
            commit->release();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        if (commit)
            QCOMPARE(commit->reached(), 1);
    }
    QCOMPARE(statusText(*session), QStringLiteral("The export was cancelled."));
    QCOMPARE(TestSupport::folderListing(out->path()), listing);
    if (existing)
        QCOMPARE(TestSupport::fileBytes(target), old);
}

// An export chosen while the rows of a pressed value are still being read writes that value's
// rows, those the table then shows, not the rows shown before the press.
void ResponsivenessTest::exportRightAfterAPress()
{
    const QList<QStringList> counts = session->filterRows();
    QVERIFY(counts.size() > 1);
    const QString user = counts.at(1).at(0);
    const QString target = out->filePath(QStringLiteral("pressed.csv"));
    {
        HeldStatements held;
        pressCell(session->filterView, 1);
        QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0, eventuallyMs);
        ModalScript script({OutputDriving::typeFileName(target)});
        session->exportAction->trigger();
        QVERIFY(script.finished());
        QCOMPARE(script.unexpected(), QStringList());
        QVERIFY2(session->window()->isBusy(), "the press ended before the export was chosen");
        held.release();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
    }
    const CsvReader::Result written = CsvReader::read(TestSupport::fileBytes(target), u';');
    QVERIFY2(written.ok(), qPrintable(written.error));
    QVERIFY(!written.rows.isEmpty());
    const int userColumn = int(written.rows.first().indexOf(QStringLiteral("Username")));
    QVERIFY(userColumn >= 0);
    const QList<QStringList> rows = written.rows.mid(1);
    QCOMPARE(
        QString::number(rows.size()),
        report
            ->query(QStringLiteral("SELECT COUNT(*) FROM access_report WHERE username = ?"), {user})
            .value(0)
            .value(0));
    for (const QStringList &row : rows)
        QCOMPARE(row.at(userColumn), user);
    QCOMPARE(rows, TestSupport::modelRows(session->entryView->model(), 1));
}

// With its first screen shown, the window holds no lock on a rollback-journal report: another
// program commits while the entry table scrolls, also at its end, and the next action shows
// what it wrote.
void ResponsivenessTest::idleWindowLetsOthersWrite()
{
    // A report of this test's own: the other tests compare with the report as it was written.
    Report own(responsivenessRows());
    QVERIFY(own.isValid());
    auto write = [&own](int id) {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-cmd"), QStringLiteral(".timeout 1000"), own.path(),
                     QStringLiteral("BEGIN IMMEDIATE; INSERT INTO access_report(id, url) "
                                    "VALUES (%1, 'x'); COMMIT;")
                         .arg(id)});
        if (!shell.waitForStarted(30000)) {
            qWarning("sqlite3 did not start: %s", qPrintable(shell.errorString()));
            return false;
        }
        // The window goes on handling events while the other program writes.
        if (!QTest::qWaitFor([&shell] { return shell.state() == QProcess::NotRunning; }, 30000))
            return false;
        if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
            qWarning("sqlite3 failed: %s", shell.readAllStandardError().constData());
            return false;
        }
        return true;
    };
    session->close();
    session->open(own.path());
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(!session->window()->isBusy());
    QVERIFY(write(99999));

    session->entryView->setFocus(Qt::TabFocusReason);
    QTest::keyClick(session->entryView, Qt::Key_PageDown);
    QVERIFY(write(99998));
    QTest::keyClick(session->entryView, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(session->entryView->currentIndex().row() > 0);
    QVERIFY(write(99997));

    // The next actions read the report as it is now.
    Browsing::click(session->filterShowAllButton);
    QVERIFY(Browsing::sameRows(session->filterRows(),
                               own.query(countsSelect.arg(QStringLiteral("username")))));
    Browsing::clickHeader(session->entryView, 7);
    const QList<QStringList> entries = own.query(QLatin1String(Browsing::entrySelect));
    QCOMPARE(entries.size(), responsivenessRows().size() + 3);
    QVERIFY(Browsing::sameRows(session->entryRows(), entries));
}

QTEST_MAIN(ResponsivenessTest)
#include "tst_responsiveness.moc"
