// The time window through the real window: a day, a minute or a second typed into From and To
// narrows the counts, the entries (pressed value, search) and the groups, the criteria labels
// say it, a text that is no time changes nothing, a drag across the chart's bars fills the fields
// and narrows the views, the chart and the export, Show All Entries or opening a report again
// clears it, and a cancel while the counts are read puts the window before back in both tables.
// What the views show is compared with the report queried through SQLite's C API.
#include "activitywindow.h"
#include "browsing.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "reportsession.h"
#include "statementgate.h"
#include "testsupport.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <cstring>

using TestSupport::ReportRow;

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Two users over a morning of 2026-03-21, a row every seven minutes or so, and rows whose time
// is not readable: NULL, a number, a word and the empty text.
QList<ReportRow> fieldRows()
{
    QList<ReportRow> rows;
    const auto add = [&rows](const QVariant &time, int i) {
        ReportRow row;
        row.id = int(rows.size()) + 1;
        row.datet = time;
        row.username = i % 3 ? QStringLiteral("amelia") : QStringLiteral("bruno");
        row.url = i % 2 ? QStringLiteral("http://news.example.org/")
                        : QStringLiteral("http://mail.example.net/");
        row.callerip = QStringLiteral("10.0.0.%1").arg(i % 2);
        row.callermac = QStringLiteral("00:00:00:00:00:0%1").arg(i % 2);
        rows << row;
    };
    const QDateTime first =
        QDateTime::fromString(QStringLiteral("2026-03-21 08:00:00"), timeFormat);
    for (int i = 0; i < 60; ++i)
        add(first.addSecs(i * 420 + (i % 3) * 13).toString(timeFormat), i);
    int i = 0;
    for (const QVariant &odd : {QVariant(), QVariant(20260321), QVariant(QStringLiteral("garbage")),
                                QVariant(QString(QLatin1String("")))})
        add(odd, i++);
    return rows;
}

// The rows of a window as the test's own condition: a text time of a year of four digits, from
// `from` up to before `to` (an empty end is open).
QString inWindow(const QString &from, const QString &to)
{
    QString condition = QStringLiteral(
        "typeof(datet) = 'text' AND datet GLOB '[1-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] *'");
    if (!from.isEmpty())
        condition += QStringLiteral(" AND datet >= '%1'").arg(from);
    if (!to.isEmpty())
        condition += QStringLiteral(" AND datet < '%1'").arg(to);
    return condition;
}

// Where bar `index` is drawn, halfway up.
QPoint barPosition(const ActivityWindow *window, int index)
{
    QChartView *view = window->chartView();
    QChart *chart = view->chart();
    const double count = window->barSeries()->barSets().first()->at(index);
    const QPointF onChart = chart->mapToPosition(QPointF(index, count / 2), window->barSeries());
    return view->mapFromScene(chart->mapToScene(onChart));
}

// Where the chart's slot `index` is, halfway up the plot area.
QPoint slotPosition(const ActivityWindow *window, int index)
{
    QChartView *view = window->chartView();
    QChart *chart = view->chart();
    const QPointF foot = chart->mapToPosition(QPointF(index, 0), window->barSeries());
    const QPointF onChart(foot.x(), chart->plotArea().center().y());
    return view->mapFromScene(chart->mapToScene(onChart));
}

} // namespace

class TimeFieldsTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void typedWindowNarrowsTheViews_data();
    void typedWindowNarrowsTheViews();
    void windowUnderAPressedValue();
    void textThatIsNoWindowChangesNothing();
    void dragAcrossBars_data();
    void dragAcrossBars();
    void windowEnds_data();
    void windowEnds();
    void cancelWhileCounting();

private:
    QLineEdit *from() const
    {
        return TestSupport::child<QLineEdit>(session->window(), "timeFromEdit");
    }
    QLineEdit *to() const { return TestSupport::child<QLineEdit>(session->window(), "timeToEdit"); }
    // Types both fields, Return in the last; true once the window is idle again.
    bool typeWindow(const QString &fromText, const QString &toText) const;
    // The views against the report: counts, entries in table order, every row of the window.
    void compareViews(const QString &condition) const;
};

void TimeFieldsTest::initTestCase()
{
    QVERIFY(StatementGate::install(1));
    QVERIFY(writeReport(fieldRows()));
}

void TimeFieldsTest::init()
{
    settings.clear();
    QVERIFY(openSession(Filled::Entries));
}

void TimeFieldsTest::cleanup()
{
    closeSession();
}

bool TimeFieldsTest::typeWindow(const QString &fromText, const QString &toText) const
{
    from()->setFocus();
    Browsing::type(from(), fromText);
    to()->setFocus();
    Browsing::type(to(), toText);
    QTest::keyClick(to(), Qt::Key_Return);
    return TestSupport::waitUntilIdle(session->window());
}

void TimeFieldsTest::compareViews(const QString &condition) const
{
    const QList<QStringList> counts = report->query(
        QStringLiteral("SELECT username, count(*) FROM access_report WHERE %1 GROUP BY username")
            .arg(condition));
    QVERIFY(Browsing::sameRows(session->filterRows(), counts));
    QVERIFY(Browsing::countsDescend(session->filterRows(), 1));
    QCOMPARE(session->entryRows(),
             report->query(QString::fromLatin1(Browsing::entrySelect)
                           + QStringLiteral(" WHERE %1 ORDER BY id").arg(condition)));
}

// Each case: what is typed, the window's ends as the report writes times, and the label.
void TimeFieldsTest::typedWindowNarrowsTheViews_data()
{
    QTest::addColumn<QString>("typedFrom");
    QTest::addColumn<QString>("typedTo");
    QTest::addColumn<QString>("fromTime");
    QTest::addColumn<QString>("toTime");
    QTest::addColumn<QString>("label");
    QTest::newRow("minutes, one day") << "2026-03-21 09:00"
                                      << "2026-03-21 10:00"
                                      << "2026-03-21 09:00:00"
                                      << "2026-03-21 10:00:00"
                                      << "2026-03-21 09:00 to 10:00";
    QTest::newRow("seconds") << "2026-03-21 09:00:13"
                             << " 2026-03-21 09:14:00 "
                             << "2026-03-21 09:00:13"
                             << "2026-03-21 09:14:00"
                             << "2026-03-21 09:00:13 to 09:14";
    QTest::newRow("days") << "2026-03-20"
                          << "2026-03-22"
                          << "2026-03-20 00:00:00"
                          << "2026-03-22 00:00:00"
                          << "2026-03-20 00:00 to 2026-03-22 00:00";
    QTest::newRow("open from") << ""
                               << "2026-03-21 08:30"
                               << ""
                               << "2026-03-21 08:30:00"
                               << "before 2026-03-21 08:30";
    QTest::newRow("open to") << "2026-03-21 14:00"
                             << ""
                             << "2026-03-21 14:00:00"
                             << ""
                             << "from 2026-03-21 14:00";
    QTest::newRow("no rows") << "2026-03-22 09:00"
                             << "2026-03-22 10:00"
                             << "2026-03-22 09:00:00"
                             << "2026-03-22 10:00:00"
                             << "2026-03-22 09:00 to 10:00";
}

void TimeFieldsTest::typedWindowNarrowsTheViews()
{
    QFETCH(QString, typedFrom);
    QFETCH(QString, typedTo);
    QFETCH(QString, fromTime);
    QFETCH(QString, toTime);
    QFETCH(QString, label);
    QVERIFY(from()->text().isEmpty() && to()->text().isEmpty());
    QCOMPARE(from()->placeholderText(), QStringLiteral("yyyy-MM-dd HH:mm"));
    QVERIFY(typeWindow(typedFrom, typedTo));
    QCOMPARE(session->filterCriteria->text(), label);
    QCOMPARE(session->entryCriteria->text(), label);
    compareViews(inWindow(fromTime, toTime));

    // A pressed value and an entry search keep the window, and the label says both.
    const int amelia = Browsing::rowWith(session->filterRows(), 0, QStringLiteral("amelia"));
    if (amelia < 0)
        return;
    Browsing::pressRow(session->filterView, amelia);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    session->entrySearchEdit->setFocus();
    Browsing::type(session->entrySearchEdit, QStringLiteral("news"));
    Browsing::click(session->entrySearchButton);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QCOMPARE(session->entryCriteria->text(), QStringLiteral("news, ") + label);
    const QString pressed = inWindow(fromTime, toTime) + " AND username = 'amelia'";
    QVERIFY(Browsing::sameRowsInKeyOrder(
        session->entryRows(),
        report->query(
            QString::fromLatin1(Browsing::entrySelect)
            + QStringLiteral(" WHERE %1 AND url LIKE '%news%' ORDER BY datet").arg(pressed)),
        1));

    // The grouped layout counts the same rows.
    Browsing::click(session->entryClearButton);
    Browsing::click(session->groupCheckBox);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    qint64 grouped = 0;
    for (const QStringList &row : session->entryRows())
        grouped += row.last().toLongLong();
    QCOMPARE(
        QString::number(grouped),
        report->query(QStringLiteral("SELECT count(*) FROM access_report WHERE %1").arg(pressed))
            .first()
            .first());
}

// A window applied while a value is pressed narrows its entries, and the value stays pressed
// for what follows (here a header sort).
void TimeFieldsTest::windowUnderAPressedValue()
{
    Browsing::pressRow(session->filterView,
                       Browsing::rowWith(session->filterRows(), 0, QStringLiteral("bruno")));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(typeWindow(QStringLiteral("2026-03-21 10:00"), QStringLiteral("2026-03-21 12:00")));
    const QString condition =
        inWindow(QStringLiteral("2026-03-21 10:00:00"), QStringLiteral("2026-03-21 12:00:00"))
        + QStringLiteral(" AND username = 'bruno'");
    const QString select = QString::fromLatin1(Browsing::entrySelect) + " WHERE " + condition;
    QVERIFY(Browsing::sameRowsInKeyOrder(session->entryRows(),
                                         report->query(select + " ORDER BY datet"), 1));
    QCOMPARE(session->filterView->currentIndex().data().toString(), QStringLiteral("bruno"));
    Browsing::clickHeader(session->entryView, 2);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(Browsing::sameRowsInKeyOrder(session->entryRows(),
                                         report->query(select + " ORDER BY url"), 2));
}

void TimeFieldsTest::textThatIsNoWindowChangesNothing()
{
    QVERIFY(typeWindow(QStringLiteral("2026-03-21 09:00"), QStringLiteral("2026-03-21 10:00")));
    const QList<QStringList> entries = session->entryRows();
    for (const QString &typed : {QStringLiteral("2026-03-21 25:00"), QStringLiteral("gestern"),
                                 QStringLiteral("2026-02-30"), QStringLiteral("0999-01-01")}) {
        QVERIFY(typeWindow(QStringLiteral("2026-03-21 09:00"), typed));
        QCOMPARE(session->window()->statusBar()->currentMessage(),
                 QStringLiteral("\"%1\" is not a time: type a day, a minute or a second, such as "
                                "2024-03-05 09:00.")
                     .arg(typed));
        QCOMPARE(session->entryCriteria->text(), QStringLiteral("2026-03-21 09:00 to 10:00"));
        QCOMPARE(session->entryRows(), entries);
    }
    // A window that ends where or before it begins.
    for (const QString &to : {QStringLiteral("2026-03-21 08:00"), QStringLiteral("2026-03-21")}) {
        QVERIFY(typeWindow(QStringLiteral("2026-03-21 09:00"), to));
        QCOMPARE(session->window()->statusBar()->currentMessage(),
                 QStringLiteral("\"To\" must be a later time than \"From\"."));
        QCOMPARE(session->entryCriteria->text(), QStringLiteral("2026-03-21 09:00 to 10:00"));
        QCOMPARE(session->entryRows(), entries);
    }
    compareViews(
        inWindow(QStringLiteral("2026-03-21 09:00:00"), QStringLiteral("2026-03-21 10:00:00")));
}

void TimeFieldsTest::dragAcrossBars_data()
{
    QTest::addColumn<bool>("leftToRight");
    QTest::newRow("left to right") << true;
    QTest::newRow("right to left") << false;
}

// The chart of the morning has bars of ten minutes; a drag across six of them makes the window
// of that hour, and the chart counts it again by the minute.
void TimeFieldsTest::dragAcrossBars()
{
    QFETCH(bool, leftToRight);
    TestSupport::child<QAction>(session->window(), "activityAction")->trigger();
    ActivityWindow *chart = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            chart = session->window()->findChild<ActivityWindow *>();
            return chart && chart->barSeries() && chart->chartView()->isVisible()
                   && !session->window()->property("busy").toBool();
        },
        TestSupport::eventuallyMs));
    QCOMPARE(chart->bars().first().label, QStringLiteral("2026-03-21 08:00"));
    const int first = 5;
    const int last = 10;
    QVERIFY(chart->bars().at(first).count > 0 && chart->bars().at(last).count > 0);
    // The offscreen platform gives the pointer to the first window under it.
    session->window()->move(chart->frameGeometry().right() + 1, chart->frameGeometry().top());
    QWidget *viewport = chart->chartView()->viewport();
    const QPoint start = barPosition(chart, leftToRight ? first : last);
    const QPoint end = slotPosition(chart, leftToRight ? last : first);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, (start + end) / 2);
    QTest::mouseMove(viewport, end);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));

    QCOMPARE(from()->text(), QStringLiteral("2026-03-21 08:50"));
    QCOMPARE(to()->text(), QStringLiteral("2026-03-21 09:50"));
    QCOMPARE(session->entryCriteria->text(), QStringLiteral("2026-03-21 08:50 to 09:50"));
    // No bar click narrowed the entries by a search.
    QVERIFY(session->entrySearchEdit->text().isEmpty());
    const QString condition =
        inWindow(QStringLiteral("2026-03-21 08:50:00"), QStringLiteral("2026-03-21 09:50:00"));
    compareViews(condition);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return chart->windowTitle() == QStringLiteral("Activity: 2026-03-21 08:50 to 09:50")
                   && chart->barSeries() && !session->window()->property("busy").toBool();
        },
        TestSupport::eventuallyMs));
    QCOMPARE(chart->bars().first().label.size(), qsizetype(16));
    QVERIFY(chart->bars().first().label >= QStringLiteral("2026-03-21 08:50"));
    QVERIFY(chart->bars().last().label < QStringLiteral("2026-03-21 09:50"));
    qint64 counted = 0;
    for (const Activity::Bar &bar : chart->bars())
        counted += bar.count;
    QCOMPARE(
        QString::number(counted),
        report->query(QStringLiteral("SELECT count(*) FROM access_report WHERE %1").arg(condition))
            .first()
            .first());
    QCOMPARE(chart->note(), QString());

    // The export writes the rows of the window.
    const QString target =
        QDir(report->folder())
            .filePath(leftToRight ? QStringLiteral("ltr.csv") : QStringLiteral("rtl.csv"));
    {
        const OutputDriving::ModalScript script({OutputDriving::typeFileName(target)});
        session->exportAction->trigger();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        QVERIFY(script.finished());
    }
    const CsvReader::Result csv = CsvReader::read(TestSupport::fileBytes(target), QLatin1Char(';'));
    QCOMPARE(csv.error, QString());
    QList<QStringList> expected;
    for (const QStringList &row :
         report->query(QString::fromLatin1(Browsing::entrySelect)
                       + QStringLiteral(" WHERE %1 ORDER BY id").arg(condition)))
        expected << row.mid(1);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(csv.rows.mid(1), expected);
}

void TimeFieldsTest::windowEnds_data()
{
    QTest::addColumn<bool>("showAll"); // Show All Entries, or the report opened again
    QTest::newRow("Show All Entries") << true;
    // As a recent report, a dropped file or the command line opens it.
    QTest::newRow("report opened again") << false;
}

void TimeFieldsTest::windowEnds()
{
    QFETCH(bool, showAll);
    QVERIFY(typeWindow(QStringLiteral("2026-03-21 09:00"), QStringLiteral("2026-03-21 10:00")));
    QVERIFY(!session->entryCriteria->text().isEmpty());
    if (showAll)
        Browsing::click(session->filterShowAllButton);
    else
        session->window()->openReport(report->path());
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(from()->text().isEmpty());
    QVERIFY(to()->text().isEmpty());
    QVERIFY(session->filterCriteria->text().isEmpty());
    QVERIFY(session->entryCriteria->text().isEmpty());
    compareViews(QStringLiteral("1"));
}

// The entries of a new window are shown while its counts are held back; Cancel puts the window
// before back, and with it the entries of that window.
void TimeFieldsTest::cancelWhileCounting()
{
    const QList<QStringList> counts = session->filterRows();
    const QList<QStringList> entries = session->entryRows();
    const QString condition = inWindow(QStringLiteral("2026-03-21 12:00:00"), QString());
    const QList<QStringList> windowed =
        report->query(QString::fromLatin1(Browsing::entrySelect)
                      + QStringLiteral(" WHERE %1 ORDER BY id").arg(condition));
    {
        StatementGate::Hold held(
            [](const char *, const char *sql) { return std::strstr(sql, "GROUP BY") != nullptr; });
        from()->setFocus();
        QTest::keyClicks(from(), QStringLiteral("2026-03-21 12:00"));
        QTest::keyClick(from(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(held.waiting() > 0 && session->entryRows() == windowed,
                                 TestSupport::eventuallyMs);
        QCOMPARE(session->entryCriteria->text(), QStringLiteral("from 2026-03-21 12:00"));
        session->entryView->setFocus();
        QTest::keyClick(session->entryView, Qt::Key_Escape);
        held.release();
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
    }
    QVERIFY(from()->text().isEmpty());
    QVERIFY(session->entryCriteria->text().isEmpty());
    QVERIFY(session->filterCriteria->text().isEmpty());
    QCOMPARE(session->filterRows(), counts);
    QCOMPARE(session->entryRows(), entries);
}

QTEST_MAIN(TimeFieldsTest)
#include "tst_timefields.moc"
