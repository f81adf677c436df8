// Values through the real window: a pressed value of any storage class lists its own rows; a
// REAL reads as SQLite writes it in the tables, the detail tree, the clipboard and the export;
// NULL reads "(no value)" in italics and the disabled colour, apart from the empty text; counts
// and sizes follow the locale; long values are cut on screen and whole where they are copied or
// exported; controls are shown as marks on screen and kept in the clipboard and the export.
#include "browsing.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "reportsession.h"
#include "sqlitevalue.h"
#include "testsupport.h"
#include "valuedisplay.h"
#include "valuetext.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Browsing::Report;
using Browsing::Session;
using SqliteValue::Value;
using TestSupport::ReportRow;

namespace {

// U+202E is decimal 8238, the char(8238) that the SQL for id 22 puts between "report" and
// "gnp.exe"; the two spellings have to stay the same value, or the row is not found.
const QString rightToLeftUser = QStringLiteral("report\u202Egnp.exe");
const QString markedUser = QStringLiteral("report<U+202E>gnp.exe");
// Above a thousand, so that the count needs a group separator: 1200 reads "1,200" in en_US and
// "1.200" in de_DE.
constexpr int bulkRows = 1200;
// Has to match the id in the last but one UPDATE below. hex() writes two digits for each byte, so
// zeroblob(500000) gives the 1000000 characters of longLength.
constexpr int longId = 23;
constexpr int longLength = 1000000;
// The choosers' places of the user name and the address.
constexpr int usernameChooser = 0;
constexpr int addressChooser = 2;

// Ids 1 to 30 get the values of their own below; `bulkRows` rows of one user follow.
QList<ReportRow> baseRows()
{
    QList<ReportRow> rows;
    // Ids run from 1 to 1230: the first 30 each get a user name of their own, and ids 31 to 1230
    // share "bulk", which gives that user a count of exactly bulkRows.
    for (int id = 1; id <= 30 + bulkRows; ++id) {
        ReportRow row;
        row.id = id;
        // The day is 10 to 26 and the minute is padded to two digits, so the dates sort as text in
        // time order. Id 22 gives 10 + 5 and 22: "2026-03-15 10:22:00".
        row.datet = QStringLiteral("2026-03-%1 10:%2:00")
                        .arg(10 + id % 17)
                        .arg(id % 60, 2, 10, QLatin1Char('0'));
        row.url = QStringLiteral("http://site%1.example.com/").arg(id % 4);
        row.callerip = QStringLiteral("10.0.0.%1").arg(id % 5);
        row.username = id > 30 ? QStringLiteral("bulk") : QStringLiteral("user%1").arg(id);
        row.callermac = QStringLiteral("00:1a:2b:3c:4d:0%1").arg(id % 3);
        row.action = QStringLiteral("ALLOWED");
        // The same size in every row, so a test can expect it whichever row it opens; seven digits
        // need two group separators.
        row.size = 1234567;
        row.mimetype = QStringLiteral("text/html");
        row.accountid = QStringLiteral("A-%1").arg(id);
        row.name = QStringLiteral("Name%1").arg(id);
        row.surname = QStringLiteral("Surname");
        row.socialid = QStringLiteral("SID-%1").arg(id);
        // The detail tree's "Address Detail" is the url followed directly by this link, which the
        // test of long values relies on.
        row.link = QStringLiteral("page.html");
        row.method = QStringLiteral("GET");
        row.weight = 1;
        row.category = QStringLiteral("news");
        row.groupnum = 1;
        row.retcode = 200;
        row.groupname = QStringLiteral("Staff");
        rows << row;
    }
    return rows;
}

// The values of their own, as SQL literals, so that each keeps its storage class in the report's
// untyped columns.
const QString specialValues = QStringLiteral(
    "UPDATE access_report SET username = x'416c696365' WHERE id BETWEEN 1 AND 3;"
    "UPDATE access_report SET username = 'Alice' WHERE id BETWEEN 4 AND 8;"
    "UPDATE access_report SET username = CAST(x'c328' AS TEXT) WHERE id IN (9, 10);"
    "UPDATE access_report SET username = CAST(x'80' AS TEXT) WHERE id = 11;"
    "UPDATE access_report SET username = 0.0 WHERE id IN (12, 13);"
    "UPDATE access_report SET username = '0' WHERE id = 14;"
    "UPDATE access_report SET username = 1e20 WHERE id = 15;"
    "UPDATE access_report SET username = 123456789.125, weight = 123456789.125 WHERE id = 16;"
    "UPDATE access_report SET username = '1.5' WHERE id IN (17, 18);"
    "UPDATE access_report SET username = 1.5 WHERE id = 19;"
    "UPDATE access_report SET username = NULL, name = NULL, surname = '' WHERE id = 20;"
    "UPDATE access_report SET username = '' WHERE id = 21;"
    "UPDATE access_report SET username = 'report' || char(8238) || 'gnp.exe', "
    "groupname = 'Staff' || char(8238) || 'ffats' WHERE id = 22;"
    "UPDATE access_report SET url = 'http://long.example/' || "
    "replace(hex(zeroblob(500000)), '0', 'a'), groupname = replace(hex(zeroblob(500000)), '0', "
    "'g') WHERE id = 23;"
    "UPDATE access_report SET username = 'a' || char(0) || 'b' WHERE id = 24;");

QString status(const Session &session)
{
    return session.window()->statusBar()->currentMessage();
}

// The view's own delegate makes the style options; this one shows them.
class StyleProbe : public ValueDelegate
{
public:
    // initStyleOption is protected in Qt's delegate, hence the subclass. The probe's parent has to
    // be a widget and has to be set before this call: initFrom reads the widget it is given, and
    // the cast gives null for anything else.
    QStyleOptionViewItem optionFor(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        option.initFrom(qobject_cast<QWidget *>(parent()));
        initStyleOption(&option, index);
        return option;
    }
};

// The disabled colour is looked for in the Active group: the delegate is expected to copy it
// there, because the cell itself is enabled and would otherwise be drawn in the normal text
// colour.
bool readsAsNoValue(const QStyleOptionViewItem &option)
{
    return option.text == QLatin1String("(no value)") && option.font.italic()
           && option.palette.color(QPalette::Active, QPalette::Text)
                  == option.palette.color(QPalette::Disabled, QPalette::Text);
}

// The row whose first column holds that very value, or -1. The comparison is on the value under
// ValueRole, not on the text shown, so the text '1.5' and the REAL 1.5 are told apart although
// they read alike.
int filterRowOf(const Session &session, const Value &value)
{
    QAbstractItemModel *model = session.filterView->model();
    // The model hands out its rows in portions; a value further down would be missed if the search
    // began before the last portion was fetched.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(SqliteValue::ValueRole).value<Value>() == value)
            return row;
    }
    return -1;
}

// Unlike filterRowOf this fetches nothing, so it finds an id only among the rows already loaded;
// -1 otherwise. It compares the integer part of the value in column 0, which holds the id.
int entryRowOf(const Session &session, qint64 id)
{
    QAbstractItemModel *model = session.entryView->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(SqliteValue::ValueRole).value<Value>().integer == id)
            return row;
    }
    return -1;
}

// The detail item of that label.
QTreeWidgetItem *detailItem(const Session &session, const QString &label)
{
    // Only top-level items are searched and the first match wins; a null result means that the
    // label is absent, so callers check it before use.
    for (int i = 0; i < session.detailTree->topLevelItemCount(); ++i) {
        if (session.detailTree->topLevelItem(i)->text(0) == label)
            return session.detailTree->topLevelItem(i);
    }
    return nullptr;
}

// Right-click on the cell and "Copy" from its menu; the clipboard's text.
QString copyCell(QTableView *view, int row, int column)
{
    // A known text goes in first, so that a copy that never happened shows as "before" and cannot
    // pass for the expected text, above all where an empty text is expected.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const QModelIndex index = view->model()->index(row, column);
    // visualRect is in viewport coordinates: without the scroll, a cell out of sight would put the
    // click outside the view.
    view->scrollTo(index);
    // The handler is set before the right click, since it is the click that brings up the menu the
    // handler has to answer.
    TestSupport::onNextPopup(
        [](QWidget *popup) { OutputDriving::clickMenuEntry(popup, QStringLiteral("&Copy")); });
    OutputDriving::rightClick(view, view->visualRect(index).center());
    return QApplication::clipboard()->text();
}

QString copyDetail(const Session &session, QTreeWidgetItem *item)
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The detail pane starts small: the item is scrolled into sight first.
    session.detailTree->scrollToItem(item);
    // Taken after the scroll, which moves the item. The rectangle spans the columns of the item,
    // and the click goes one row height in from its left end, at mid height; the callers compare
    // what is copied with the value in column 1.
    const QRect rect = session.detailTree->visualItemRect(item);
    TestSupport::onNextPopup(
        [](QWidget *popup) { OutputDriving::clickMenuEntry(popup, QStringLiteral("&Copy")); });
    OutputDriving::rightClick(session.detailTree, {rect.left() + rect.height(), rect.center().y()});
    return QApplication::clipboard()->text();
}

// File > Export Report to `path`; the records read back, the header line first.
QList<QStringList> exportEntries(const Session &session, const QString &path)
{
    // The script has to exist before the action is triggered, so that it can fill in the file
    // dialog that the action opens.
    OutputDriving::ModalScript script({OutputDriving::typeFileName(path)});
    session.exportAction->trigger();
    // The file is read only once the window is idle, or the records could be incomplete.
    TestSupport::waitUntilIdle(session.window());
    const CsvReader::Result read = CsvReader::read(TestSupport::fileBytes(path), QLatin1Char(';'));
    // A failure is only printed here, and whatever was read is returned. The callers catch it by
    // comparing the number of records, header included, before they index into them.
    if (!script.finished() || !read.ok())
        qWarning("export: %s", qPrintable(read.error));
    return read.rows;
}

} // namespace

// The report and the session come from the base class. The report is written once for the whole
// run and only read afterwards, while each test function, and each data row of one, gets a fresh
// window from init and loses it in cleanup.
class ValueDisplayTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pressedValueListsItsRows_data();
    void pressedValueListsItsRows();
    void realReadsAsSqliteWritesIt();
    void noValueApartFromTheEmptyText();
    void numbersInTheLocale_data();
    void numbersInTheLocale();
    void longValuesShownCut();
    void controlsShownAsMarks();

private:
    // The default locale as it was when the test object was made; cleanup puts it back.
    QLocale locale;
};

// The order matters: the UPDATE statements change rows that have to be there already. The ordinary
// rows go in first, then ids 1 to 24 get their special values.
void ValueDisplayTest::initTestCase()
{
    QVERIFY(writeReport(baseRows()));
    QVERIFY(Browsing::writeDatabase(report->path(), specialValues));
}

// The delegate checks carry later code: StyleProbe speaks for a view only if that view uses a
// ValueDelegate, and the test of REAL values uses the filter view's delegate without a null check.
// In the detail tree only column 1, the value, is checked.
void ValueDisplayTest::init()
{
    QVERIFY(openSession(Filled::Filters));
    QVERIFY(qobject_cast<ValueDelegate *>(session->filterView->itemDelegate()));
    QVERIFY(qobject_cast<ValueDelegate *>(session->entryView->itemDelegate()));
    QVERIFY(qobject_cast<ValueDelegate *>(session->detailTree->itemDelegateForColumn(1)));
}

// QTest runs this after a failed test too, so a test that stops early under de_DE does not leave
// that locale to the next one.
void ValueDisplayTest::cleanup()
{
    closeSession();
    QLocale::setDefault(locale);
}

// Values that look alike have different counts, so mixing them up shows: 3 rows hold the blob and
// 5 the text 'Alice', 2 the REAL 0.0 and 1 the text '0', 1 the REAL 1.5 and 2 the text '1.5'. Each
// literal has to denote the same value as the first column, storage class included.
void ValueDisplayTest::pressedValueListsItsRows_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("literal");
    QTest::newRow("blob of a name's bytes") << Value::fromBlob("Alice") << "x'416c696365'";
    QTest::newRow("the name") << Value::fromText(QStringLiteral("Alice")) << "'Alice'";
    // Given as bytes, since a QString could not keep them: c3 opens a two-byte sequence and 28
    // does not continue it. In the next row 80 is a continuation byte with nothing before it.
    QTest::newRow("text of invalid UTF-8 (c3 28)")
        << Value::fromText(QByteArray("\xc3\x28")) << "CAST(x'c328' AS TEXT)";
    QTest::newRow("text of invalid UTF-8 (80)")
        << Value::fromText(QByteArray("\x80")) << "CAST(x'80' AS TEXT)";
    QTest::newRow("REAL zero") << Value::fromReal(0.0) << "0.0";
    QTest::newRow("text zero") << Value::fromText(QStringLiteral("0")) << "'0'";
    QTest::newRow("REAL 1e20") << Value::fromReal(1e20) << "1e20";
    QTest::newRow("REAL with a fraction") << Value::fromReal(123456789.125) << "123456789.125";
    QTest::newRow("REAL 1.5") << Value::fromReal(1.5) << "1.5";
    QTest::newRow("text 1.5") << Value::fromText(QStringLiteral("1.5")) << "'1.5'";
    // A default Value is NULL, whereas the next row's Value made from a null QString is the empty
    // text.
    QTest::newRow("NULL") << Value() << "NULL";
    QTest::newRow("empty text") << Value::fromText(QString()) << "''";
    QTest::newRow("right-to-left override")
        << Value::fromText(rightToLeftUser) << "'report' || char(8238) || 'gnp.exe'";
    // The length is given because the constructor would otherwise stop at the NUL and keep only
    // "a".
    QTest::newRow("NUL inside") << Value::fromText(QByteArray("a\0b", 3))
                                << "'a' || char(0) || 'b'";
}

// A press lists the rows that hold exactly the pressed value, as SQLite's IS finds them.
void ValueDisplayTest::pressedValueListsItsRows()
{
    QFETCH(Value, value);
    QFETCH(QString, literal);
    const int row = filterRowOf(*session, value);
    QVERIFY(row >= 0);
    // IS rather than =, because a comparison with NULL by = matches no row. The literal is put
    // into the statement itself, so SQLite decides its storage class. For x'416c696365' this gives
    // the ids 1, 2 and 3, in the order the entry list has to show.
    const QList<QStringList> expected = report->query(
        QStringLiteral("SELECT id FROM access_report WHERE username IS %1 ORDER BY datet, id")
            .arg(literal));
    QVERIFY(!expected.isEmpty());
    // The plain number will do in any locale here: the largest count among these values is 5, so
    // no group separator comes in.
    QCOMPARE(session->filterView->model()->index(row, 1).data().toString(),
             QString::number(expected.size()));

    Browsing::pressRow(session->filterView, row);
    QCOMPARE(Browsing::column(session->entryRows(), 0), Browsing::column(expected, 0));
    // A failed read is reported in the status bar; the message is printed if this check fails.
    QVERIFY2(!status(*session).contains(QLatin1String("could not")), qPrintable(status(*session)));
}

// Uses id 16, the one row with 123456789.125 both as user name and as weight: the first serves the
// two tables and the export, the second the detail tree.
void ValueDisplayTest::realReadsAsSqliteWritesIt()
{
    // SQLite itself supplies the expected text, and the literal below pins it, so a change in how
    // SQLite writes a REAL would show here first.
    const QString sqliteText =
        report->query(QStringLiteral("SELECT CAST(123456789.125 AS TEXT)")).first().first();
    QCOMPARE(sqliteText, QStringLiteral("123456789.125"));
    const int row = filterRowOf(*session, Value::fromReal(123456789.125));
    QVERIFY(row >= 0);
    const QModelIndex filterCell = session->filterView->model()->index(row, 0);
    // Cast to Qt's base class, where displayText is public. The same delegate formats the entry
    // cell further down.
    auto *delegate = qobject_cast<QStyledItemDelegate *>(session->filterView->itemDelegate());
    QCOMPARE(delegate->displayText(filterCell.data(), QLocale()), sqliteText);

    Browsing::pressRow(session->filterView, row);
    QCOMPARE(session->entryView->model()->rowCount(), 1);
    // Column 4 of the entries is the user name. The export puts it at index 3: the address, the
    // user name and the size each stand one place lower there than in the table.
    const QModelIndex entryCell = session->entryView->model()->index(0, 4);
    QCOMPARE(delegate->displayText(entryCell.data(), QLocale()), sqliteText);
    QCOMPARE(copyCell(session->entryView, 0, 4), sqliteText);

    Browsing::pressRow(session->entryView, 0);
    // The detail tree is filled after the press, so its items are looked up only once the window
    // is idle.
    TestSupport::waitUntilIdle(session->window());
    QTreeWidgetItem *weight = detailItem(*session, QStringLiteral("Weight"));
    QVERIFY(weight);
    QCOMPARE(weight->text(1), sqliteText);
    QCOMPARE(copyDetail(*session, weight), sqliteText);

    const QList<QStringList> exported =
        exportEntries(*session, QDir(report->folder()).filePath(QStringLiteral("real.csv")));
    // The header line and the one entry listed: the export covers the entries on screen, not the
    // whole report.
    QCOMPARE(exported.size(), 2);
    QCOMPARE(exported.at(1).at(3), sqliteText);
}

// NULL and the empty text in the counts, the entries and the detail tree.
void ValueDisplayTest::noValueApartFromTheEmptyText()
{
    StyleProbe filterProbe;
    // The parent gives the probe its widget. The probe is a local, so it is destroyed, and leaves
    // its parent, before cleanup closes the session; the same holds for the two probes below.
    filterProbe.setParent(session->filterView);
    const int nullRow = filterRowOf(*session, Value());
    const int emptyRow = filterRowOf(*session, Value::fromText(QString()));
    QVERIFY(nullRow >= 0 && emptyRow >= 0);
    const QAbstractItemModel *counts = session->filterView->model();
    QVERIFY(readsAsNoValue(filterProbe.optionFor(counts->index(nullRow, 0))));
    const QStyleOptionViewItem empty = filterProbe.optionFor(counts->index(emptyRow, 0));
    QCOMPARE(empty.text, QString());
    QVERIFY(!empty.font.italic());

    Browsing::pressRow(session->filterView, nullRow);
    // Id 20 alone has a NULL user name. Its name is NULL and its surname empty as well, which
    // gives the detail tree one item of each kind to compare.
    QCOMPARE(session->entryView->model()->rowCount(), 1);
    StyleProbe entryProbe;
    entryProbe.setParent(session->entryView);
    QVERIFY(readsAsNoValue(entryProbe.optionFor(session->entryView->model()->index(0, 4))));
    // The neighbouring cell of the same row stays upright: the style belongs to the cell and must
    // not spread along the row.
    QVERIFY(!entryProbe.optionFor(session->entryView->model()->index(0, 3)).font.italic());
    // What is copied is the value itself: none.
    QCOMPARE(copyCell(session->entryView, 0, 4), QString());

    Browsing::pressRow(session->entryView, 0);
    TestSupport::waitUntilIdle(session->window());
    StyleProbe detailProbe;
    detailProbe.setParent(session->detailTree);
    QTreeWidgetItem *name = detailItem(*session, QStringLiteral("Name"));
    QTreeWidgetItem *surname = detailItem(*session, QStringLiteral("Surname"));
    QVERIFY(name && surname);
    const QModelIndex nameIndex = session->detailTree->indexFromItem(name, 1);
    QVERIFY(readsAsNoValue(detailProbe.optionFor(nameIndex)));
    const QStyleOptionViewItem surnameOption =
        detailProbe.optionFor(session->detailTree->indexFromItem(surname, 1));
    QCOMPARE(surnameOption.text, QString());
    QVERIFY(!surnameOption.font.italic());
}

void ValueDisplayTest::numbersInTheLocale_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("size");
    QTest::newRow("English") << "en_US"
                             << "1,200"
                             << "1,234,567";
    QTest::newRow("German") << "de_DE"
                            << "1.200"
                            << "1.234.567";
}

// Counts and sizes read in the user's locale; the clipboard and the export keep plain numbers.
void ValueDisplayTest::numbersInTheLocale()
{
    QFETCH(QString, localeName);
    QFETCH(QString, count);
    QFETCH(QString, size);
    // init has already opened the session and filled the filters by now; the texts are read after
    // the change and have to follow the new locale.
    QLocale::setDefault(QLocale(localeName));
    const int row = filterRowOf(*session, Value::fromText(QStringLiteral("bulk")));
    QVERIFY(row >= 0);
    // Confirms the plain number in the report first, so that a mismatch below can only come from
    // the formatting or the view's own count.
    QCOMPARE(report->query(QStringLiteral("SELECT COUNT(*) FROM access_report "
                                          "WHERE username = 'bulk'")),
             QList<QStringList>{{QString::number(bulkRows)}});
    QCOMPARE(session->filterView->model()->index(row, 1).data().toString(), count);

    // The three rows of the blob, ids 1 to 3, are enough here; "bulk" is needed only for its large
    // count.
    Browsing::pressRow(session->filterView, filterRowOf(*session, Value::fromBlob("Alice")));
    QCOMPARE(session->entryView->model()->index(0, 7).data().toString(), size);
    // The id is a key, not an amount.
    QCOMPARE(session->entryView->model()->index(0, 0).data().toString(),
             Browsing::column(report->query(QStringLiteral(
                                  "SELECT id FROM access_report WHERE username = x'416c696365' "
                                  "ORDER BY datet, id")),
                              0)
                 .first());
    QCOMPARE(copyCell(session->entryView, 0, 7), QStringLiteral("1234567"));
    // Named after the locale, so each data row exports to a file of its own, en_US.csv or
    // de_DE.csv.
    const QList<QStringList> exported = exportEntries(
        *session, QDir(report->folder()).filePath(localeName + QLatin1String(".csv")));
    // The header line and the three entries of the blob.
    QCOMPARE(exported.size(), 4);
    QCOMPARE(exported.at(1).at(6), QStringLiteral("1234567"));
}

// A value of a million characters: cut on screen, whole in the clipboard and the export.
void ValueDisplayTest::longValuesShownCut()
{
    const QString url =
        report->query(QStringLiteral("SELECT url FROM access_report WHERE id = ?"), {longId})
            .first()
            .first();
    QCOMPARE(url.size(), 20 + longLength);
    Browsing::choose(session->entryComboBox, addressChooser);
    Browsing::type(session->entrySearchEdit, QStringLiteral("long.example"));
    Browsing::click(session->entrySearchButton);
    QCOMPARE(session->entryView->model()->rowCount(), 1);
    const QString shown = session->entryView->model()->index(0, 2).data().toString();
    // The limit counts the closing ellipsis, U+2026. The lower bound rules out a text cut to
    // almost nothing, and chopped(1) takes the ellipsis off so that the rest can be checked as the
    // true beginning of the address.
    QVERIFY(shown.size() <= ValueText::shownLength);
    QVERIFY(shown.size() > 1000);
    QVERIFY(url.startsWith(shown.chopped(1)));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QCOMPARE(copyCell(session->entryView, 0, 2), url);

    Browsing::pressRow(session->entryView, 0);
    TestSupport::waitUntilIdle(session->window());
    // Both are over the limit for different reasons: the group name is a million letters stored as
    // such, the address detail is put together from the address and the link.
    for (const QString &label : {QStringLiteral("Group Name"), QStringLiteral("Address Detail")}) {
        QTreeWidgetItem *item = detailItem(*session, label);
        QVERIFY(item);
        QVERIFY(item->text(1).size() <= ValueText::shownLength);
        QVERIFY(item->text(1).endsWith(QChar(0x2026)));
    }
    // 1000020 characters and the 9 of "page.html": the copy comes from the full value, not from
    // the cut text that the item holds.
    QCOMPARE(copyDetail(*session, detailItem(*session, QStringLiteral("Address Detail"))),
             url + QStringLiteral("page.html"));

    const QList<QStringList> exported =
        exportEntries(*session, QDir(report->folder()).filePath(QStringLiteral("long.csv")));
    QCOMPARE(exported.size(), 2);
    QCOMPARE(exported.at(1).at(1), url);
}

// A right-to-left override (and a NUL) reads as a mark in the counts, the entries, the detail tree
// and the criteria; the search itself, the clipboard and the export keep the character.
void ValueDisplayTest::controlsShownAsMarks()
{
    const int row = filterRowOf(*session, Value::fromText(rightToLeftUser));
    QVERIFY(row >= 0);
    // data() gives the marked text, although filterRowOf has just found the row by its unmarked
    // value: the marks are made for display and are not in the value.
    QCOMPARE(session->filterView->model()->index(row, 0).data().toString(), markedUser);
    // A NUL is shown with what follows it.
    const int nulRow = filterRowOf(*session, Value::fromText(QByteArray("a\0b", 3)));
    QVERIFY(nulRow >= 0);
    QCOMPARE(session->filterView->model()->index(nulRow, 0).data().toString(),
             QStringLiteral("a<U+0000>b"));

    Browsing::type(session->filterSearchEdit, QStringLiteral("t\u202Eg"));
    Browsing::click(session->filterSearchButton);
    QCOMPARE(session->filterCriteria->text(), QStringLiteral("t<U+202E>g"));
    // filterCounts gives the user name with its real character and the size without separators, so
    // these are the values and not the texts on screen.
    QCOMPARE(session->filterCounts(),
             (QList<QStringList>{{rightToLeftUser, QStringLiteral("1"), QStringLiteral("1234567.0"),
                                  QStringLiteral("100.0")}}));
    // A sort after the search searches the same text again.
    Browsing::clickHeader(session->filterView, 1);
    // Had the sort taken its text from the criteria label, it would search for "t<U+202E>g", match
    // no user and leave the list empty.
    QCOMPARE(session->filterCounts(),
             (QList<QStringList>{{rightToLeftUser, QStringLiteral("1"), QStringLiteral("1234567.0"),
                                  QStringLiteral("100.0")}}));

    Browsing::pressRow(session->filterView, 0);
    QCOMPARE(session->entryView->model()->index(0, 4).data().toString(), markedUser);
    QCOMPARE(copyCell(session->entryView, 0, 4), rightToLeftUser);
    Browsing::pressRow(session->entryView, 0);
    TestSupport::waitUntilIdle(session->window());
    QTreeWidgetItem *group = detailItem(*session, QStringLiteral("Group Name"));
    QVERIFY(group);
    QCOMPARE(group->text(1), QStringLiteral("Staff<U+202E>ffats"));
    QCOMPARE(copyDetail(*session, group), QStringLiteral("Staff\u202Effats"));

    const QList<QStringList> exported =
        exportEntries(*session, QDir(report->folder()).filePath(QStringLiteral("marks.csv")));
    QCOMPARE(exported.size(), 2);
    QCOMPARE(exported.at(1).at(3), rightToLeftUser);

    Browsing::choose(session->entryComboBox, usernameChooser);
    Browsing::type(session->entrySearchEdit, QStringLiteral("\u202Egnp"));
    // The same check for the search over the entries, where the control character comes first. Id
    // 22 has to be at the top.
    Browsing::click(session->entrySearchButton);
    QCOMPARE(session->entryCriteria->text(), QStringLiteral("<U+202E>gnp"));
    QCOMPARE(entryRowOf(*session, 22), 0);
}

// With Qt Widgets in use this makes a QApplication, which the views and the clipboard need. The
// moc file is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(ValueDisplayTest)
#include "tst_valuedisplay.moc"
