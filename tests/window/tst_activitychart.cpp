// Tools > Activity through the real windows: the chart counts exactly the entry table's rows
// (pressed value, search, grouping), follows them, narrows the entries to a clicked bar, shows a
// bar's bucket and count when pointed at, is copied and saved as PNG, and speaks German.
#include "activitywindow.h"
#include "browsing.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLogValueAxis>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using Browsing::Report;
using Browsing::Session;
using TestSupport::ReportRow;

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// amelia works one morning, bruno over a fortnight, carla once; two rows have no readable time.
QList<ReportRow> activityRows()
{
    QList<ReportRow> rows;
    const auto add = [&rows](const char *user, const QVariant &time, const char *url) {
        ReportRow row;
        row.id = int(rows.size()) + 1;
        row.username = QString::fromLatin1(user);
        row.datet = time;
        row.url = QString::fromLatin1(url);
        row.callerip = QStringLiteral("10.0.0.1");
        rows << row;
    };
    const QDateTime morning =
        QDateTime::fromString(QStringLiteral("2026-03-21 08:55:10"), timeFormat);
    for (int i = 0; i < 40; ++i)
        add("amelia", morning.addSecs(i * 97 + (i % 3) * 11).toString(timeFormat),
            i % 4 ? "http://news.example.org/" : "http://shop.example.com/");
    const QDateTime first =
        QDateTime::fromString(QStringLiteral("2026-03-09 07:30:00"), timeFormat);
    for (int i = 0; i < 60; ++i)
        add("bruno", first.addSecs(qint64(i) * 19876).toString(timeFormat),
            i % 2 ? "http://news.example.org/" : "http://mail.example.net/");
    add("carla", QStringLiteral("2026-03-15 12:00:00"), "http://news.example.org/");
    add("bruno", QVariant(), "http://news.example.org/");
    add("amelia", QStringLiteral("gestern"), "http://news.example.org/");
    return rows;
}

// The bucket of a time, worked out from Qt's calendar (a week: the Monday on or before).
QString bucketOf(Activity::BucketKind kind, const QDateTime &time)
{
    switch (kind) {
    case Activity::BucketKind::Minute:
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case Activity::BucketKind::TenMinutes:
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm")).left(15);
    case Activity::BucketKind::Hour:
        return time.toString(QStringLiteral("yyyy-MM-dd HH"));
    case Activity::BucketKind::Day:
        return time.toString(QStringLiteral("yyyy-MM-dd"));
    case Activity::BucketKind::Week: {
        QDate day = time.date();
        while (day.dayOfWeek() != Qt::Monday)
            day = day.addDays(-1);
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    }
    case Activity::BucketKind::Month:
        return time.toString(QStringLiteral("yyyy-MM"));
    }
    return {};
}

struct Expected
{
    QMap<QString, qint64> counts; // non-empty buckets
    qint64 unreadable = 0;
};

// The fixture rows the entry table shows, counted by the test.
Expected expectedCounts(Activity::BucketKind kind,
                        const std::function<bool(const ReportRow &)> &shown)
{
    Expected expected;
    for (const ReportRow &row : activityRows()) {
        if (!shown(row))
            continue;
        const QDateTime time = QDateTime::fromString(row.datet.toString(), timeFormat);
        if (time.isValid())
            ++expected.counts[bucketOf(kind, time)];
        else
            ++expected.unreadable;
    }
    return expected;
}

// The counts the chart draws: the bar set's values by bucket, the empty buckets left out.
QMap<QString, qint64> drawnCounts(const ActivityWindow *window)
{
    QMap<QString, qint64> counts;
    if (!window->barSeries() || window->barSeries()->barSets().size() != 1)
        return counts;
    const QBarSet *set = window->barSeries()->barSets().first();
    if (set->count() != window->bars().size())
        return counts;
    for (int i = 0; i < set->count(); ++i) {
        if (set->at(i) > 0)
            counts.insert(window->bars().at(i).key, qint64(set->at(i)));
    }
    return counts;
}

// Where bar `index` is drawn on the chart view's viewport, halfway up.
QPoint barPosition(const ActivityWindow *window, int index)
{
    QChartView *view = window->chartView();
    QChart *chart = view->chart();
    const double count = window->barSeries()->barSets().first()->at(index);
    const QPointF onChart = chart->mapToPosition(QPointF(index, count / 2), window->barSeries());
    return view->mapFromScene(chart->mapToScene(onChart));
}

// Rows in four months eleven years apart: 900 in one month, 1 to 4 in the others.
QList<ReportRow> sparseRows()
{
    QList<ReportRow> rows;
    const auto add = [&rows](const QString &time, int count) {
        for (int i = 0; i < count; ++i) {
            ReportRow row;
            row.id = int(rows.size()) + 1;
            row.username = QStringLiteral("dora");
            row.datet = QStringLiteral("%1 %2:00:00").arg(time).arg(10 + i % 10);
            rows << row;
        }
    };
    add(QStringLiteral("2015-03-04"), 1);
    add(QStringLiteral("2019-07-11"), 4);
    add(QStringLiteral("2019-08-12"), 900);
    add(QStringLiteral("2019-09-13"), 2);
    add(QStringLiteral("2026-01-14"), 3);
    return rows;
}

// How many pixels of the bar's colour stand above the axis' foot in the middle of bar `index`,
// as the chart view shows it.
int drawnHeight(const ActivityWindow *window, int index)
{
    QChartView *view = window->chartView();
    QChart *chart = view->chart();
    const QColor colour = window->barSeries()->barSets().first()->color();
    const QImage shown = view->viewport()->grab().toImage();
    const QPointF foot = chart->mapToPosition(QPointF(index, 0), window->barSeries());
    const QPoint bottom =
        view->mapFromScene(chart->mapToScene(QPointF(foot.x(), chart->plotArea().bottom())));
    int height = 0;
    for (int y = bottom.y(); y > 0 && bottom.y() - y < 40; --y) {
        const QColor pixel = shown.pixelColor(bottom.x(), y);
        const bool isBar = qAbs(pixel.red() - colour.red()) < 40
                           && qAbs(pixel.green() - colour.green()) < 40
                           && qAbs(pixel.blue() - colour.blue()) < 40;
        if (isBar)
            ++height;
        else if (height > 0)
            break;
    }
    return height;
}

bool isUser(const ReportRow &row, const char *user)
{
    return row.username.toString() == QLatin1String(user);
}

} // namespace

class ActivityChartTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void followsTheEntryTable();
    void clickOnABarNarrowsTheEntries_data();
    void clickOnABarNarrowsTheEntries();
    void tableAndChartAgree_data();
    void tableAndChartAgree();
    void copiedAndSavedAsPng();
    void chartByKeyboard();
    void smallActivityStaysVisible();
    void germanTexts();

private:
    // Tools > Activity, and the chart once it has drawn `title`.
    ActivityWindow *openChart(const QString &title);
    ActivityWindow *chart() const;
    bool waitForTitle(const QString &title) const;
    // Clicks the first bar of at least three rows; its bar, or none when there is no such bar.
    std::optional<Activity::Bar> clickBar(ActivityWindow *window) const;
};

void ActivityChartTest::initTestCase()
{
    QVERIFY(writeReport(activityRows()));
}

void ActivityChartTest::init()
{
    // Each test starts with the linear scale.
    settings.clear();
    QVERIFY(openSession(Filled::Anything));
}

void ActivityChartTest::cleanup()
{
    closeSession();
}

ActivityWindow *ActivityChartTest::chart() const
{
    return session->window()->findChild<ActivityWindow *>();
}

bool ActivityChartTest::waitForTitle(const QString &title) const
{
    return QTest::qWaitFor(
        [&] {
            const ActivityWindow *window = chart();
            // The counts come after the title, from statements that run off the window's thread.
            return window && window->windowTitle() == title
                   && !session->window()->property("busy").toBool()
                   && window->note() != QLatin1String("Counting the rows...");
        },
        TestSupport::eventuallyMs);
}

ActivityWindow *ActivityChartTest::openChart(const QString &title)
{
    auto *action = TestSupport::child<QAction>(session->window(), "activityAction");
    if (!action->isEnabled())
        return nullptr;
    action->trigger();
    if (!waitForTitle(title)) {
        qWarning("chart title: %s", chart() ? qPrintable(chart()->windowTitle()) : "no chart");
        return nullptr;
    }
    return chart();
}

void ActivityChartTest::followsTheEntryTable()
{
    using Kind = Activity::BucketKind;
    // Without a report there is nothing to chart.
    session->close();
    QVERIFY(!TestSupport::child<QAction>(session->window(), "activityAction")->isEnabled());
    session->open(report->path());

    ActivityWindow *window = openChart(QStringLiteral("Activity: all entries"));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    const Expected all = expectedCounts(Kind::Day, [](const ReportRow &) { return true; });
    QCOMPARE(drawnCounts(window), all.counts);
    QCOMPARE(all.unreadable, 2);
    QCOMPARE(window->note(), QStringLiteral("2 rows without a readable time"));
    // Every day from the first to the last has its bar, the empty ones too.
    QCOMPARE(window->bars().first().label, QStringLiteral("2026-03-09"));
    QCOMPARE(window->bars().last().label, all.counts.lastKey());
    QCOMPARE(window->bars().size(),
             QDate(2026, 3, 9).daysTo(QDate::fromString(all.counts.lastKey(), Qt::ISODate)) + 1);

    // A pressed value: its rows only, the browsing goes on in the main window.
    const int amelia = Browsing::rowWith(session->filterRows(), 0, QStringLiteral("amelia"));
    Browsing::pressRow(session->filterView, amelia);
    QVERIFY(waitForTitle(QStringLiteral("Activity: Username amelia")));
    Expected shown =
        expectedCounts(Kind::Minute, [](const ReportRow &row) { return isUser(row, "amelia"); });
    QCOMPARE(drawnCounts(window), shown.counts);
    QCOMPARE(window->note(), QStringLiteral("1 row without a readable time"));
    QCOMPARE(window->bars().first().label, QStringLiteral("2026-03-21 08:55"));

    // A search within it.
    Browsing::choose(session->entryComboBox, 2);
    Browsing::type(session->entrySearchEdit, QStringLiteral("shop"));
    Browsing::click(session->entrySearchButton);
    QVERIFY(waitForTitle(QStringLiteral("Activity: Username amelia, Address contains shop")));
    shown = expectedCounts(Kind::Minute, [](const ReportRow &row) {
        return isUser(row, "amelia") && row.url.toString().contains(QLatin1String("shop"));
    });
    QCOMPARE(drawnCounts(window), shown.counts);
    QCOMPARE(shown.counts.size(), 10);
    QVERIFY(window->note().isEmpty());
    // The grouped layout counts the rows behind its groups: the same chart.
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    QCOMPARE(window->windowTitle(),
             QStringLiteral("Activity: Username amelia, Address contains shop"));
    QCOMPARE(drawnCounts(window), shown.counts);

    // An exact search on a pressed value.
    Browsing::click(session->groupCheckBox);
    Browsing::pressRow(session->filterView,
                       Browsing::rowWith(session->filterRows(), 0, QStringLiteral("bruno")));
    QVERIFY(waitForTitle(QStringLiteral("Activity: Username bruno")));
    Browsing::click(session->entryExactRadio);
    Browsing::type(session->entrySearchEdit, QStringLiteral("http://mail.example.net/"));
    Browsing::click(session->entrySearchButton);
    QVERIFY(waitForTitle(
        QStringLiteral("Activity: Username bruno, Address is http://mail.example.net/")));
    shown = expectedCounts(Kind::Day, [](const ReportRow &row) {
        return isUser(row, "bruno")
               && row.url.toString() == QLatin1String("http://mail.example.net/");
    });
    QCOMPARE(drawnCounts(window), shown.counts);

    // "Show All Entries" shows the whole report again, in the table and the chart; grouping it
    // counts the same rows.
    Browsing::click(session->filterShowAllButton);
    QVERIFY(waitForTitle(QStringLiteral("Activity: all entries")));
    QCOMPARE(drawnCounts(window), all.counts);
    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    QVERIFY(waitForTitle(QStringLiteral("Activity: all entries")));
    QCOMPARE(drawnCounts(window), all.counts);

    // Closing the report closes the chart.
    session->close();
    QTRY_VERIFY_WITH_TIMEOUT(!chart(), TestSupport::eventuallyMs);
}

void ActivityChartTest::clickOnABarNarrowsTheEntries_data()
{
    QTest::addColumn<bool>("exact"); // the entry search's mode before the click
    QTest::newRow("like") << false;
    QTest::newRow("exact") << true;
}

// The bar's rows are found whichever search mode was chosen before: the click searches for the
// bar's part of the time.
void ActivityChartTest::clickOnABarNarrowsTheEntries()
{
    QFETCH(bool, exact);
    if (exact) {
        Browsing::click(session->entryExactRadio);
        QVERIFY(session->entryExactRadio->isChecked());
    }
    const int bruno = Browsing::rowWith(session->filterRows(), 0, QStringLiteral("bruno"));
    Browsing::pressRow(session->filterView, bruno);
    ActivityWindow *window = openChart(QStringLiteral("Activity: Username bruno"));
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->chartView()->isVisible(), TestSupport::eventuallyMs);
    int index = 0;
    while (index < window->bars().size() && window->bars().at(index).count < 3)
        ++index;
    QVERIFY(index < window->bars().size());
    const Activity::Bar bar = window->bars().at(index);
    QCOMPARE(bar.searchText, bar.key);

    // The offscreen platform gives the pointer to the first window under it, not to the one in
    // front: the main window (as large as the test makes it) goes clear of the chart.
    session->window()->move(window->frameGeometry().right() + 1, window->frameGeometry().top());
    // Pointing at the bar names its bucket and count; pointing past the bars says nothing.
    QTest::mouseMove(window->chartView()->viewport(), barPosition(window, index));
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(),
                              QStringLiteral("%1: %2 rows").arg(bar.label).arg(bar.count),
                              TestSupport::eventuallyMs);
    QTest::mouseMove(window->chartView()->viewport(), QPoint(2, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), TestSupport::eventuallyMs);
    QTest::mouseClick(window->chartView()->viewport(), Qt::LeftButton, {},
                      barPosition(window, index));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QCOMPARE(session->entryComboBox->currentText(), QStringLiteral("Date / Time"));
    QVERIFY(session->entryLikeRadio->isChecked());
    QCOMPARE(session->entryCriteria->text(), bar.searchText);
    const QList<QStringList> expected = report->query(
        QString::fromLatin1(Browsing::entrySelect)
            + QStringLiteral(" WHERE username = ? AND datet LIKE ? ORDER BY datet"),
        {QStringLiteral("bruno"), QStringLiteral("%") + bar.searchText + QStringLiteral("%")});
    QCOMPARE(qint64(expected.size()), bar.count);
    QCOMPARE(session->entryRows(), expected);
    QVERIFY(waitForTitle(QStringLiteral("Activity: Username bruno, Date / Time contains ")
                         + bar.searchText));
    qint64 total = 0;
    for (const Activity::Bar &shown : window->bars())
        total += shown.count;
    QCOMPARE(total, bar.count);

    // Clear ends the search as it ends any; the next press counts the pressed value again.
    Browsing::click(session->entryClearButton);
    QVERIFY(session->entryCriteria->text().isEmpty());
    Browsing::pressRow(session->filterView, bruno);
    QVERIFY(waitForTitle(QStringLiteral("Activity: Username bruno")));
}

std::optional<Activity::Bar> ActivityChartTest::clickBar(ActivityWindow *window) const
{
    int index = 0;
    while (index < window->bars().size() && window->bars().at(index).count < 3)
        ++index;
    if (index == window->bars().size()
        || !QTest::qWaitFor([window] { return window->chartView()->isVisible(); }))
        return std::nullopt;
    const Activity::Bar bar = window->bars().at(index);
    QTest::mouseClick(window->chartView()->viewport(), Qt::LeftButton, {},
                      barPosition(window, index));
    TestSupport::waitUntilIdle(session->window());
    return bar;
}

void ActivityChartTest::tableAndChartAgree_data()
{
    QTest::addColumn<bool>("pressFirst");
    QTest::addColumn<QString>("after"); // the gesture after the bar: Clear, Show All, or none
    QTest::newRow("bar click, then Clear") << true << "Clear";
    QTest::newRow("bar click, then Show All Entries") << true << "Show All";
    QTest::newRow("grouped, bar click, then Clear") << true << "grouped Clear";
    QTest::newRow("press, then bar click") << false << QString();
}

// Whatever narrowed the rows last, the entry table, the criteria, the check box and the chart
// show the same rows: those of the test's own query.
void ActivityChartTest::tableAndChartAgree()
{
    QFETCH(bool, pressFirst);
    QFETCH(QString, after);
    using Kind = Activity::BucketKind;
    const int bruno = Browsing::rowWith(session->filterRows(), 0, QStringLiteral("bruno"));
    if (pressFirst)
        Browsing::pressRow(session->filterView, bruno);
    ActivityWindow *window = openChart(pressFirst ? QStringLiteral("Activity: Username bruno")
                                                  : QStringLiteral("Activity: all entries"));
    QVERIFY(window);
    if (!pressFirst) {
        Browsing::pressRow(session->filterView, bruno);
        QVERIFY(waitForTitle(QStringLiteral("Activity: Username bruno")));
    }
    if (after.startsWith(QLatin1String("grouped")))
        Browsing::click(session->groupCheckBox);
    const std::optional<Activity::Bar> bar = clickBar(window);
    QVERIFY(bar);
    const QString barTitle =
        QStringLiteral("Activity: Username bruno, Date / Time contains ") + bar->searchText;
    QVERIFY(waitForTitle(barTitle));

    const QString select = QString::fromLatin1(Browsing::entrySelect);
    QList<QStringList> expected;
    QString title;
    Expected counts;
    if (after.endsWith(QLatin1String("Clear"))) {
        Browsing::click(session->entryClearButton);
        title = QStringLiteral("Activity: Username bruno");
        expected = report->query(select + QStringLiteral(" WHERE username = ? ORDER BY datet, id"),
                                 {QStringLiteral("bruno")});
        counts =
            expectedCounts(Kind::Day, [](const ReportRow &row) { return isUser(row, "bruno"); });
    } else if (after == QLatin1String("Show All")) {
        Browsing::click(session->filterShowAllButton);
        title = QStringLiteral("Activity: all entries");
        expected = report->query(select);
        counts = expectedCounts(Kind::Day, [](const ReportRow &) { return true; });
    } else {
        title = barTitle;
        expected = report->query(
            select
                + QStringLiteral(" WHERE username = ? AND datet LIKE ? "
                                 "ORDER BY datet, id"),
            {QStringLiteral("bruno"), QStringLiteral("%") + bar->searchText + QStringLiteral("%")});
        QCOMPARE(qint64(expected.size()), bar->count);
    }
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(waitForTitle(title));
    QCOMPARE(session->entryCriteria->text(), after.isEmpty() ? bar->searchText : QString());
    const bool grouped = after == QLatin1String("grouped Clear");
    QCOMPARE(session->groupCheckBox->isChecked(), grouped);
    if (grouped) {
        QCOMPARE(session->entryView->model()->columnCount(), 6);
        qint64 total = 0;
        for (const QStringList &group : session->entryRows())
            total += group.value(5).toLongLong();
        QCOMPARE(total, qint64(expected.size()));
    } else {
        QCOMPARE(session->entryRows(), expected);
    }
    if (!counts.counts.isEmpty())
        QCOMPARE(drawnCounts(window), counts.counts);
    qint64 charted = 0;
    for (const Activity::Bar &shown : window->bars())
        charted += shown.count;
    QCOMPARE(charted + counts.unreadable, qint64(expected.size()));
}

void ActivityChartTest::copiedAndSavedAsPng()
{
    ActivityWindow *window = openChart(QStringLiteral("Activity: all entries"));
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->chartView()->isVisible(), TestSupport::eventuallyMs);
    const QSize size = window->chartView()->size() * window->chartView()->devicePixelRatio();
    const auto choose = [window](const QString &entry) {
        QStringList entries;
        bool handled = false;
        TestSupport::onNextPopup(
            [&](QWidget *popup) {
                entries = OutputDriving::menuEntries(popup);
                auto *menu = qobject_cast<QMenu *>(popup);
                for (QAction *action : menu->actions()) {
                    if (action->text() == entry) {
                        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                          menu->actionGeometry(action).center());
                        return;
                    }
                }
                QTest::keyClick(popup, Qt::Key_Escape);
            },
            &handled);
        QWidget *viewport = window->chartView()->viewport();
        const QPoint centre = viewport->rect().center();
        QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, centre);
        QContextMenuEvent request(QContextMenuEvent::Mouse, centre, viewport->mapToGlobal(centre),
                                  Qt::NoModifier);
        QApplication::sendEvent(viewport, &request);
        QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, centre);
        return handled ? entries : QStringList{QStringLiteral("no menu")};
    };

    QApplication::clipboard()->clear();
    QCOMPARE(choose(QStringLiteral("&Copy Chart")),
             (QStringList{QStringLiteral("&Copy Chart"), QStringLiteral("&Save as PNG..."),
                          QStringLiteral("---"), QStringLiteral("&Logarithmic Scale")}));
    const QImage copied = QApplication::clipboard()->image();
    QCOMPARE(copied.size(), size);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("activity"));
    bool answered = false;
    TestSupport::answerNextFileDialog(path, &answered);
    choose(QStringLiteral("&Save as PNG..."));
    QVERIFY(answered);
    const QImage saved(path + QStringLiteral(".png"), "PNG");
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), size);
    // Not one colour: the bars and axes are drawn.
    QVERIFY(saved.pixel(0, 0) != saved.pixel(size.width() / 2, size.height() / 2)
            || saved.pixel(0, 0) != saved.pixel(size.width() / 3, size.height() * 2 / 3));
}

// The chart takes the focus; Left and Right move a highlighted bar whose bucket and count are its
// accessible text and tool tip; Return narrows the entries; Escape and Ctrl+W close the window.
void ActivityChartTest::chartByKeyboard()
{
    const int bruno = Browsing::rowWith(session->filterRows(), 0, QStringLiteral("bruno"));
    Browsing::pressRow(session->filterView, bruno);
    ActivityWindow *window = openChart(QStringLiteral("Activity: Username bruno"));
    QVERIFY(window);
    QChartView *view = window->chartView();
    QTRY_COMPARE(QApplication::focusWidget(), view);
    QAccessibleInterface *windowNode = QAccessible::queryAccessibleInterface(window);
    QCOMPARE(windowNode->role(), QAccessible::Window);
    QCOMPARE(windowNode->text(QAccessible::Name), QStringLiteral("Activity: Username bruno"));
    QAccessibleInterface *chartNode = QAccessible::queryAccessibleInterface(view);
    QCOMPARE(chartNode->role(), QAccessible::Chart);
    QVERIFY(!chartNode->text(QAccessible::Name).isEmpty());
    QCOMPARE(chartNode->childCount(), window->bars().size());
    QCOMPARE(window->highlightedBar(), -1);

    // The walk: each bar says its bucket and count, from the bars the test counts itself.
    const Expected expected = expectedCounts(
        Activity::BucketKind::Day, [](const ReportRow &row) { return isUser(row, "bruno"); });
    const QList<int> walk = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left,
                             Qt::Key_End,   Qt::Key_Home,  Qt::Key_Right};
    const QList<int> reached = {0, 1, 2, 1, int(window->bars().size()) - 1, 0, 1};
    for (int step = 0; step < walk.size(); ++step) {
        QTest::keyClick(view, Qt::Key(walk.at(step)));
        const int index = reached.at(step);
        QCOMPARE(window->highlightedBar(), index);
        const Activity::Bar &bar = window->bars().at(index);
        const qint64 rows = expected.counts.value(bar.key);
        const QString text = rows == 1 ? QStringLiteral("%1: 1 row").arg(bar.label)
                                       : QStringLiteral("%1: %2 rows").arg(bar.label).arg(rows);
        QCOMPARE(view->accessibleDescription(), text);
        QCOMPARE(chartNode->child(index)->text(QAccessible::Name), text);
        QVERIFY(chartNode->child(index)->state().selected);
        QCOMPARE(chartNode->focusChild(), chartNode->child(index));
        QTRY_COMPARE(QToolTip::text(), text);
    }

    const Activity::Bar bar = window->bars().at(1);
    QTest::keyClick(view, Qt::Key_Return);
    TestSupport::waitUntilIdle(session->window());
    QCOMPARE(session->entryComboBox->currentText(), QStringLiteral("Date / Time"));
    QCOMPARE(session->entryCriteria->text(), bar.searchText);
    const QList<QStringList> narrowed =
        report->query(QString::fromLatin1(Browsing::entrySelect)
                          + QStringLiteral(" WHERE username = ? AND datet LIKE ? ORDER BY datet"),
                      {QStringLiteral("bruno"), bar.searchText + QLatin1Char('%')});
    QVERIFY(Browsing::sameRows(session->entryRows(), narrowed));

    for (const QKeySequence &closing :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        window = chart();
        QVERIFY(window);
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keySequence(window->chartView(), closing);
        QTRY_VERIFY2(!chart(), qPrintable(closing.toString()));
        QVERIFY(openChart(QStringLiteral("Activity: Username bruno, Date / Time contains %1")
                              .arg(bar.searchText)));
    }
}

// Buckets of a few rows beside one of 900 stand at least 2 px high on either scale; the
// logarithmic scale is chosen from the context menu and kept; the note says where the rows are.
void ActivityChartTest::smallActivityStaysVisible()
{
    const Report sparse(sparseRows());
    QVERIFY(sparse.isValid());
    session->close();
    session->open(sparse.path());
    ActivityWindow *window = openChart(QStringLiteral("Activity: all entries"));
    QVERIFY(window);
    QTRY_VERIFY(window->chartView()->isVisible());
    QCOMPARE(window->bars().size(), 131); // 2015-03 to 2026-01
    QCOMPARE(window->note(), QStringLiteral("Rows only in 2015-03, 2019-07 to 2019-09, 2026-01"));

    // The first bucket whose bar is drawn too low, or has a bar without rows.
    const auto heightFault = [&window] {
        for (int index = 0; index < window->bars().size(); ++index) {
            const int drawn = drawnHeight(window, index);
            const qint64 rows = window->bars().at(index).count;
            if ((rows > 0 && drawn < 2) || (rows == 0 && drawn > 0))
                return QStringLiteral("%1: %2 rows drawn %3 px high")
                    .arg(window->bars().at(index).label)
                    .arg(rows)
                    .arg(drawn);
        }
        return QString();
    };
    QVERIFY(!window->isLogarithmic());
    QTRY_COMPARE(heightFault(), QString());

    bool handled = false;
    TestSupport::onNextPopup(
        [](QWidget *popup) {
            OutputDriving::clickMenuEntry(popup, QStringLiteral("&Logarithmic Scale"));
        },
        &handled);
    QWidget *viewport = window->chartView()->viewport();
    const QPoint centre = viewport->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, centre, viewport->mapToGlobal(centre),
                              Qt::NoModifier);
    QApplication::sendEvent(viewport, &request);
    QVERIFY(handled);
    QVERIFY(window->isLogarithmic());
    QVERIFY(
        qobject_cast<QLogValueAxis *>(window->chartView()->chart()->axes(Qt::Vertical).value(0)));
    QTRY_COMPARE(heightFault(), QString());
    // One row stands clearly lower than 900.
    const int month = int(std::distance(
        window->bars().cbegin(),
        std::find_if(window->bars().cbegin(), window->bars().cend(), [](const Activity::Bar &bar) {
            return bar.key == QLatin1String("2019-08");
        })));
    QVERIFY(drawnHeight(window, 0) < drawnHeight(window, month));

    // The next chart, in this run or the next, has the scale chosen last.
    window->close();
    QTRY_VERIFY(!chart());
    window = openChart(QStringLiteral("Activity: all entries"));
    QVERIFY(window);
    QVERIFY(window->isLogarithmic());
    QVERIFY(TestSupport::settingsStore().value(QStringLiteral("activity_log_scale")).toBool());
}

void ActivityChartTest::germanTexts()
{
    QTranslator german;
    QVERIFY(german.load(QStringLiteral("cvreport_tr"),
                        QFileInfo(QStringLiteral(CVREPORT_GERMAN_QM)).path()));
    QCoreApplication::installTranslator(&german);
    // A window built while the translation is installed.
    session = std::make_unique<Session>();
    session->open(report->path());
    auto *action = TestSupport::child<QAction>(session->window(), "activityAction");
    QCOMPARE(action->text(), QStringLiteral("&Aktivität"));
    action->trigger();
    QVERIFY(waitForTitle(QStringLiteral("Aktivität: alle Einträge")));
    ActivityWindow *window = chart();
    QCOMPARE(window->note(), QStringLiteral("2 Zeilen ohne lesbare Zeit"));
    const QList<QAbstractAxis *> axes = window->chartView()->chart()->axes();
    QStringList titles;
    for (const QAbstractAxis *axis : axes)
        titles << axis->titleText();
    QCOMPARE(titles, (QStringList{QStringLiteral("Tag"), QStringLiteral("Zeilen")}));

    Browsing::choose(session->entryComboBox, 2);
    Browsing::type(session->entrySearchEdit, QStringLiteral("shop"));
    Browsing::click(session->entrySearchButton);
    QVERIFY(waitForTitle(QStringLiteral("Aktivität: Adresse enthält shop")));
    QCoreApplication::removeTranslator(&german);
}

QTEST_MAIN(ActivityChartTest)
#include "tst_activitychart.moc"
