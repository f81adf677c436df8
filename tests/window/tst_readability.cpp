// What a user reads off the window: rows on one line with columns as wide as their texts, the
// number of rows each table holds, a word in an empty table, names a screen reader says for every
// control, and a mnemonic that acts in the panel being worked in.
#include "browsing.h"
#include "mainwindow.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Browsing::Report;
using Browsing::Session;
using TestSupport::child;
using TestSupport::ReportRow;

namespace {

// Sixty rows with texts of real proxy logs' widths: full IP and MAC addresses, long actions and
// MIME types; "aozdemir" has most rows, three rows have no user name and one an empty one.
QList<ReportRow> readableRows()
{
    // Half the indexes lead to "aozdemir": 30 of the 60 rows, less row 60, which gets no name,
    // leaves 29. The other three users keep 9 rows apiece, as rows 57 to 59 would have been one of
    // each.
    const char *users[] = {"aozdemir", "aozdemir", "aozdemir", "bkrause", "cmoreau", "dlindqvist"};
    const char *actions[] = {"TCP_MISS", "TCP_REFRESH_UNMODIFIED", "ALLOWED", "DENIED"};
    const char *types[] = {"text/html", "application/vnd.openxmlformats-officedocument",
                           "image/png", "application/json"};
    QList<ReportRow> rows;
    for (int i = 1; i <= 60; ++i) {
        ReportRow row;
        row.id = i;
        // Row 42 gets "2026-03-05 10:42:07": day 1 + 4, hour 8 + 2, minute 42. Days run from 01 to
        // 07 and hours from 08 to 17, so the texts are valid times of one width.
        row.datet = QStringLiteral("2026-03-%1 %2:%3:07")
                        .arg(1 + i / 10, 2, 10, QLatin1Char('0'))
                        .arg(8 + i % 10, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'));
        // The section number differs in every row, so no two rows share an address and grouping by
        // it merges none. The host repeats every seven rows: "portal-2", "portal-3" and "portal-4"
        // have 9 rows each.
        row.url = QStringLiteral("http://www.portal-%1.example.org/section/%2/page.html")
                      .arg(i % 7)
                      .arg(i * 37);
        row.callerip = QStringLiteral("192.168.%1.%2").arg(100 + i % 3).arg(200 + i % 50);
        row.username = i > 57 ? QVariant() : QVariant(QString::fromLatin1(users[i % 6]));
        if (i == 57)
            row.username = QString();
        // The last two parts run from 11 to 70 and from a1 to dc, so they stay two digits wide up
        // to row 60.
        row.callermac =
            QStringLiteral("00:1a:2b:3c:%1:%2").arg(i % 90 + 10).arg(QString::number(0xa0 + i, 16));
        row.action = QString::fromLatin1(actions[i % 4]);
        row.size = 100000 + i * 7919;
        row.mimetype = QString::fromLatin1(types[i % 4]);
        row.accountid = QStringLiteral("A-%1").arg(i);
        rows << row;
    }
    return rows;
}

// The text of a count: "4,742 rows" in the user's locale.
QString rows(qint64 count, const QString &of = QString())
{
    // A null "of" leaves the count alone, while an empty but non-null one would still add " of ".
    // With 29 and "aozdemir" the text is "29 rows of aozdemir".
    const QString text = count == 1 ? QStringLiteral("1 row")
                                    : QStringLiteral("%1 rows").arg(QLocale().toString(count));
    return of.isNull() ? text : QStringLiteral("%1 of %2").arg(text, of);
}

qint64 count(const Report &report, const QString &where, const QVariantList &binds = {})
{
    // The condition is appended as it stands, so it brings its own WHERE; an empty one counts the
    // whole table. Values for its question marks go into binds in their order.
    return report.query(QStringLiteral("SELECT COUNT(*) FROM access_report ") + where, binds)
        .value(0)
        .value(0)
        .toLongLong();
}

QLabel *label(const Session &session, const char *name)
{
    return child<QLabel>(session.window(), name);
}

// The accessible interfaces of the window's tree, by their widgets' object names.
void walk(QAccessibleInterface *node, QHash<QString, QAccessibleInterface *> &found, int depth = 0)
{
    // The depth limit ends the recursion on a tree that is too deep or leads back into itself.
    if (!node || depth > 40)
        return;
    // Nodes without an object or object name are not recorded, but their children are still
    // visited. If two objects share a name, the one visited later replaces the earlier.
    if (QObject *object = node->object(); object && !object->objectName().isEmpty())
        found.insert(object->objectName(), node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), found, depth + 1);
}

} // namespace

// Tests one shared report through a fresh window per data row: initTestCase() writes the report,
// init() opens a session on it with cleared settings, and cleanup() closes it. The tests drive the
// window as a user would, wait until it is idle, and then compare what it shows with the report's
// own query results or with the view's geometry. The wait has to come before the comparison, as
// results may arrive after the click that asks for them. The settings, report and session come
// from the base class.
class ReadabilityTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void columnsFitTheirTexts_data();
    void columnsFitTheirTexts();
    void userWidthsWin();
    void rowCounts_data();
    void rowCounts();
    void emptyResultSaysSo();
    void accessibleNames();
    void mnemonicsOfThePanelBeingWorkedIn();

private:
    void group() const;
};

void ReadabilityTest::initTestCase()
{
    QVERIFY(writeReport(readableRows()));
}

void ReadabilityTest::init()
{
    // Cleared before the window opens, because column widths outlive a session: the width dragged
    // in userWidthsWin() would otherwise reach the tests after it.
    settings.clear();
    QVERIFY(openSession(Filled::Anything));
}

void ReadabilityTest::cleanup()
{
    closeSession();
}

void ReadabilityTest::group() const
{
    // The click toggles the box, so this expects the ungrouped layout. A failed check here returns
    // from this helper, and the calling test goes on.
    Browsing::click(session->groupCheckBox);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    // The model's count includes columns the view hides.
    QCOMPARE(session->entryView->model()->columnCount(), 6);
}

void ReadabilityTest::columnsFitTheirTexts_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("grouped");
    // The least number of whole rows the entry table has to show at that window size.
    QTest::addColumn<int>("rowsInSight");

    QTest::newRow("1366x768") << QSize(1366, 768) << false << 15;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << false << 25;
    QTest::newRow("1366x768 grouped") << QSize(1366, 768) << true << 15;
    QTest::newRow("1920x1080 grouped") << QSize(1920, 1080) << true << 25;
}

// Every shown column is as wide as its title and texts in sight, the Address fills the rest, and
// the rows stay on one line, at both window sizes and in both layouts.
void ReadabilityTest::columnsFitTheirTexts()
{
    QFETCH(QSize, size);
    QFETCH(bool, grouped);
    QFETCH(int, rowsInSight);

    session->window()->resize(size);
    if (grouped)
        group();
    QTableView *view = session->entryView;
    QTRY_COMPARE(view->viewport()->width() > 0, true);
    // The Address moves one place to the left in the grouped layout.
    const int address = grouped ? 1 : 2;
    // columnFitFault() gives an empty text when the columns fit and otherwise the message to
    // print. The check is retried because widths settle only once the resize has been handled.
    QTRY_VERIFY2(Browsing::columnFitFault(view, address).isEmpty(),
                 qPrintable(Browsing::columnFitFault(view, address)));
    QVERIFY(!view->wordWrap());
    QVERIFY(!session->filterView->wordWrap());
    const int line = view->fontMetrics().height();
    // A row wrapped onto a second line would need at least two line heights.
    QVERIFY2(view->rowHeight(0) < 2 * line, qPrintable(QString::number(view->rowHeight(0))));
    // The integer division drops a row that is cut off at the bottom: a viewport 463 high with
    // rows of 30 counts 15.
    const int shown = view->viewport()->height() / view->rowHeight(0);
    QVERIFY2(shown >= rowsInSight, qPrintable(QString::number(shown)));

    // The filter table's counts keep their title whole; the values take the rest.
    QTableView *filter = session->filterView;
    const int title = filter->fontMetrics().horizontalAdvance(
        filter->model()->headerData(1, Qt::Horizontal).toString());
    QVERIFY(filter->columnWidth(1) > title);
    // Together the two columns stay within the viewport, so neither is pushed out of sight.
    QVERIFY(filter->columnWidth(0) + filter->columnWidth(1) <= filter->viewport()->width());
}

// A width the user drags stays over new results and the next start; the Address follows.
void ReadabilityTest::userWidthsWin()
{
    QTableView *view = session->entryView;
    QHeaderView *header = session->entryHeader;
    const int ip = 3;
    const int before = view->columnWidth(ip);
    // The last pixel of the section, in viewport coordinates: a section at 300 that is 120 wide
    // ends at 419. Pressing there takes hold of the border for resizing; a press in the middle of
    // the section would not.
    const int border = header->sectionViewportPosition(ip) + header->sectionSize(ip) - 1;
    const int middle = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, middle));
    QTest::mouseMove(header->viewport(), QPoint(border + 30, middle));
    QTest::mouseMove(header->viewport(), QPoint(border + 60, middle));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + 60, middle));
    const int dragged = view->columnWidth(ip);
    // The pointer travels 60 pixels, and more than half of that must show in the width.
    QVERIFY2(dragged > before + 30, qPrintable(QStringLiteral("%1 %2").arg(before).arg(dragged)));

    Browsing::type(session->entrySearchEdit, QStringLiteral("portal-3"));
    Browsing::click(session->entrySearchButton);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    // The criteria show that the search took effect, so the width below is compared after new
    // results and not before them.
    QVERIFY(!session->entryCriteria->text().isEmpty());
    QCOMPARE(view->columnWidth(ip), dragged);
    int total = 0;
    // Column 0 is left out and hidden columns add nothing. The rest must equal the viewport to the
    // pixel: less would leave a gap, more would need scrolling.
    for (int column = 1; column < view->model()->columnCount(); ++column)
        total += view->isColumnHidden(column) ? 0 : view->columnWidth(column);
    QCOMPARE(total, view->viewport()->width());

    // The grouped layout has widths of its own.
    group();
    // The width dragged in the ungrouped layout must not carry over, so the grouped columns still
    // fit their texts, with the Address at 1.
    QVERIFY(Browsing::columnFitFault(view, 1).isEmpty());

    // Closing the window keeps them for the next start.
    QTest::ignoreMessage(QtDebugMsg, "Settings written.");
    session->window()->close();
    // The old session is destroyed first. Assigning the new one directly would build it while the
    // old one still exists.
    session.reset();
    session = std::make_unique<Session>();
    session->open(report->path());
    QCOMPARE(session->entryView->columnWidth(ip), dragged);
}

void ReadabilityTest::rowCounts_data()
{
    // Words naming the steps to take. The test looks for each word and runs the steps in its own
    // order: press or null, then search, then group.
    QTest::addColumn<QString>("steps");
    QTest::newRow("open") << "";
    QTest::newRow("press") << "press";
    QTest::newRow("search") << "search";
    QTest::newRow("press, search") << "press search";
    QTest::newRow("grouping") << "group";
    QTest::newRow("press, grouping") << "press group";
    QTest::newRow("press of no value") << "null";
}

// Each table says how many rows it holds, counted here by SQLite's C API.
void ReadabilityTest::rowCounts()
{
    QFETCH(QString, steps);
    // COUNT(DISTINCT) passes over NULL, so NULL is first turned into a one-byte blob, which equals
    // no text. The rows without a name thus add one value, as they take one row in the filter
    // table.
    const QString users = QStringLiteral("SELECT COUNT(DISTINCT coalesce(username, x'00')) "
                                         "FROM access_report");
    const qint64 values = report->query(users).value(0).value(0).toLongLong();
    QCOMPARE(label(*session, "filterCountLabel")->text(), rows(values));

    // Each step acts on the window and extends the condition, its binds or the "of" text
    // alongside, so that the query at the end describes what the window should show.
    QString where;
    QVariantList binds;
    QString of;
    if (steps.contains(QLatin1String("press")) || steps.contains(QLatin1String("null"))) {
        const bool null = steps.contains(QLatin1String("null"));
        // For the press of no value this stays a null string, which keeps the "of" part out of the
        // expected text.
        const QString value = null ? QString() : QStringLiteral("aozdemir");
        const QList<QStringList> shown = session->filterRows();
        int row = -1;
        for (int i = 0; i < shown.size(); ++i) {
            // The edit role is read so that a missing value can be told by isNull() from one that
            // is merely empty text.
            const QVariant data = session->filterView->model()->index(i, 0).data(Qt::EditRole);
            if (null ? data.isNull() : data.toString() == value)
                row = i;
        }
        // Row -1 means that the value was not found, and it must not reach pressRow().
        QVERIFY(row >= 0);
        Browsing::pressRow(session->filterView, row);
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        where =
            null ? QStringLiteral("WHERE username IS NULL") : QStringLiteral("WHERE username = ?");
        if (!null)
            binds << value;
        of = value;
    }
    if (steps.contains(QLatin1String("search"))) {
        // The search narrows the pressed value: "portal-2" has 9 rows, of which rows 2, 30, 37 and
        // 44 belong to "aozdemir", so both steps together give "4 rows of aozdemir".
        Browsing::type(session->entrySearchEdit, QStringLiteral("portal-2"));
        Browsing::click(session->entrySearchButton);
        QVERIFY(TestSupport::waitUntilIdle(session->window()));
        where += where.isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral(" AND ");
        where += QStringLiteral("url LIKE '%portal-2%'");
    }
    QString expected;
    if (steps.contains(QLatin1String("group"))) {
        group();
        // The inner query yields one row per group and the outer one counts them. As every address
        // is different, the groups equal the rows: 60 without a press, 29 for "aozdemir".
        const qint64 groups =
            report
                ->query(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM access_report %1 "
                                       "GROUP BY url, callerip, username, callermac)")
                            .arg(where),
                        binds)
                .value(0)
                .value(0)
                .toLongLong();
        expected = groups == 1 ? QStringLiteral("1 group")
                               : QStringLiteral("%1 groups").arg(QLocale().toString(groups));
        if (!of.isNull())
            expected += QStringLiteral(" of ") + of;
    } else {
        expected = rows(count(*report, where, binds), of);
    }
    // Replaces the text built above, since a missing value has a wording of its own. IS NULL takes
    // no bind.
    if (steps.contains(QLatin1String("null")))
        expected = rows(count(*report, where)) + QStringLiteral(" without a value");
    QCOMPARE(label(*session, "entryCountLabel")->text(), expected);
    // The label's number must also be the model's row count: "4,742 rows" is cut at the first
    // space to "4,742", loses the separator and becomes 4742.
    QCOMPARE(
        session->entryView->model()->rowCount(),
        int(expected.section(QLatin1Char(' '), 0, 0).remove(QLocale().groupSeparator()).toInt()));
}

// A search that finds nothing says so in the table's area, and the detail tree empties with it.
void ReadabilityTest::emptyResultSaysSo()
{
    auto *entryNote = child<QLabel>(session->window(), "entryViewEmptyNote");
    auto *filterNote = child<QLabel>(session->window(), "filterViewEmptyNote");
    QVERIFY(!entryNote->isVisible());
    QVERIFY(!filterNote->isVisible());
    // Fills the detail tree first; without that, its being empty after the search would prove
    // nothing.
    Browsing::pressRow(session->entryView, 0);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QVERIFY(session->detailTree->topLevelItemCount() > 0);

    Browsing::type(session->entrySearchEdit, QStringLiteral("no such address"));
    Browsing::click(session->entrySearchButton);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QCOMPARE(session->entryView->model()->rowCount(), 0);
    QTRY_VERIFY(entryNote->isVisible());
    QCOMPARE(entryNote->text(), QStringLiteral("No rows match"));
    QVERIFY(session->entryView->viewport()->rect().contains(entryNote->geometry()));
    QCOMPARE(session->detailTree->topLevelItemCount(), 0);
    QCOMPARE(label(*session, "entryCountLabel")->text(), QStringLiteral("0 rows"));

    Browsing::type(session->filterSearchEdit, QStringLiteral("nobody at all"));
    Browsing::click(session->filterSearchButton);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QTRY_VERIFY(filterNote->isVisible());
    QCOMPARE(filterNote->text(), QStringLiteral("No rows match"));

    // Brings the filter values back, as the press below needs a row to land on.
    Browsing::click(session->filterShowAllButton);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QTRY_VERIFY(!filterNote->isVisible());
    // The search that found nothing is cleared before the press, so that it cannot keep the table
    // empty. The wait after the press covers both.
    Browsing::click(session->entryClearButton);
    Browsing::pressRow(session->filterView, 0);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    QTRY_VERIFY(!entryNote->isVisible());
}

// Walked from the window's accessible tree: every control says what it is for.
void ReadabilityTest::accessibleNames()
{
    // Gives the criteria label a text, which is read back below as its accessible value.
    Browsing::type(session->entrySearchEdit, QStringLiteral("portal"));
    Browsing::click(session->entrySearchButton);
    QVERIFY(TestSupport::waitUntilIdle(session->window()));

    QHash<QString, QAccessibleInterface *> found;
    walk(QAccessible::queryAccessibleInterface(session->window()), found);
    // Object name and expected accessible name. Both panels have a "Search", so the widgets are
    // told apart by object name.
    const QList<QPair<const char *, const char *>> names = {
        {"filterSearchEdit", "Search"},
        {"filterComboBox", "Search Filter"},
        {"filterSearchButton", "Search"},
        {"filterLikeRadio", "Like"},
        {"filterExactRadio", "Exact"},
        {"filterSearchCriteriaLabel", "Search Criteria"},
        {"filterSearchClearButton", "Show All Entries"},
        {"filterView", "Filters"},
        {"entrySearchEdit", "Search"},
        {"entryComboBox", "Search Filter"},
        {"entrySearchButton", "Search"},
        {"entrySearchClearButton", "Clear"},
        {"entrySearchCriteriaLabel", "Search Criteria"},
        {"groupEntryCheckBox", "Show Results as Grouped"},
        {"entryView", "Entries"},
        {"detailTree", "Entry Detail"},
    };
    for (const auto &[name, expected] : names) {
        QAccessibleInterface *node = found.value(QString::fromLatin1(name));
        // A name missing from the tree gives a null node, and the message then tells which one it
        // was.
        QVERIFY2(node, name);
        QCOMPARE(node->text(QAccessible::Name), QString::fromLatin1(expected));
    }
    // The criteria in force are the criteria label's value.
    QCOMPARE(found.value(QStringLiteral("entrySearchCriteriaLabel"))->text(QAccessible::Value),
             QStringLiteral("portal"));
    QCOMPARE(found.value(QStringLiteral("entryCountLabel"))->text(QAccessible::Name),
             label(*session, "entryCountLabel")->text());

    // No control in sight goes unnamed.
    const QSet<QAccessible::Role> controls = {
        QAccessible::EditableText, QAccessible::ComboBox,   QAccessible::PushButton,
        QAccessible::RadioButton,  QAccessible::CheckBox,   QAccessible::Table,
        QAccessible::Tree,         QAccessible::StaticText, QAccessible::Grouping};
    for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
        QAccessibleInterface *node = it.value();
        if (!controls.contains(node->role()) || node->state().invisible)
            continue;
        auto *widget = qobject_cast<QWidget *>(node->object());
        // A label without text and without a buddy shows nothing, so it needs no name. One that
        // labels another control is checked even when empty.
        if (auto *shown = qobject_cast<QLabel *>(widget);
            shown && shown->text().isEmpty() && !shown->buddy())
            continue;
        QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(it.key()));
    }
}

// Both panels have Search, Like and Exact: Alt+S searches in the panel being worked in, and no
// two controls of a panel share a letter.
void ReadabilityTest::mnemonicsOfThePanelBeingWorkedIn()
{
    for (const char *panel : {"filterGroupBox", "entryGroupBox"}) {
        QStringList letters;
        auto *box = child<QGroupBox>(session->window(), panel);
        // The search goes through nested widgets too, and the base class covers push buttons,
        // radio buttons and check boxes.
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
            letters << QKeySequence::mnemonic(button->text()).toString();
        for (QLabel *shown : box->findChildren<QLabel *>())
            letters << QKeySequence::mnemonic(shown->text()).toString();
        // A text without a mnemonic gives an empty string. Several of these would shrink to one in
        // the set and look like a shared letter.
        letters.removeAll(QString());
        const QSet<QString> distinct(letters.cbegin(), letters.cend());
        QCOMPARE(distinct.size(), letters.size());
    }

    // The focus tells which panel is being worked in, so it is set before the shortcut is pressed.
    session->entrySearchEdit->setFocus();
    Browsing::type(session->entrySearchEdit, QStringLiteral("portal-4"));
    QTest::keyClick(session->entrySearchEdit, Qt::Key_S, Qt::AltModifier);
    // The button shows its press for a moment before it clicks.
    QTRY_COMPARE(session->entryCriteria->text(), QStringLiteral("portal-4"));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    // Still empty, so the same shortcut did not search in the other panel as well.
    QVERIFY(session->filterCriteria->text().isEmpty());
    QCOMPARE(session->entryView->model()->rowCount(),
             int(count(*report, QStringLiteral("WHERE url LIKE '%portal-4%'"))));

    session->filterSearchEdit->setFocus();
    Browsing::type(session->filterSearchEdit, QStringLiteral("krause"));
    QTest::keyClick(session->filterSearchEdit, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(session->filterCriteria->text(), QStringLiteral("krause"));
    QVERIFY(TestSupport::waitUntilIdle(session->window()));
    // Of the users only "bkrause" contains the text, so one value is left.
    QCOMPARE(session->filterRows().size(), 1);

    // Alt+A goes to the search edit of the panel being worked in.
    QTest::keyClick(session->filterSearchEdit, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), session->filterSearchEdit);
    // Moves the focus off the edits first, so that the shortcut has to bring it to the entry
    // panel's edit.
    session->entryView->setFocus();
    QTest::keyClick(session->entryView, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), session->entrySearchEdit);
}

// The class with Q_OBJECT is defined in this source file, so its moc output is included here,
// after the definition it needs.
QTEST_MAIN(ReadabilityTest)
#include "tst_readability.moc"
