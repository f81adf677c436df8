// Rows without a value (NULL) and rows whose value is the empty text, through the real window:
// the filter counts list them as two values, each with its own rows; pressing either lists
// exactly its rows, also grouped; the filter's exact search for the empty text finds the
// empty-text value only.
#include "browsing.h"
#include "mainwindow.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <memory>

using Browsing::Report;
using Browsing::Session;
using TestSupport::ReportRow;

namespace {

enum class Value { Null, Empty, Named };

// Three rows without a user name, two with the empty one and named users; among the named rows,
// two without a MAC address and one with the empty one.
QList<ReportRow> nullRows()
{
    QList<ReportRow> rows;
    const QVariant users[] = {QVariant(),
                              QVariant(),
                              QVariant(),
                              QString(QLatin1String("")),
                              QString(QLatin1String("")),
                              QStringLiteral("amelia"),
                              QStringLiteral("amelia"),
                              QStringLiteral("amelia"),
                              QStringLiteral("bruno"),
                              QStringLiteral("bruno"),
                              QStringLiteral("chiara")};
    const QVariant macs[] = {QStringLiteral("00:1a:2b:3c:4d:01"),
                             QStringLiteral("00:1a:2b:3c:4d:02"),
                             QStringLiteral("00:1a:2b:3c:4d:01"),
                             QStringLiteral("00:1a:2b:3c:4d:03"),
                             QStringLiteral("00:1a:2b:3c:4d:01"),
                             QVariant(),
                             QStringLiteral("00:1a:2b:3c:4d:02"),
                             QString(QLatin1String("")),
                             QVariant(),
                             QStringLiteral("00:1a:2b:3c:4d:02"),
                             QStringLiteral("00:1a:2b:3c:4d:03")};
    for (int i = 0; i < 11; ++i) {
        ReportRow row;
        row.id = i + 1;
        row.datet = QStringLiteral("2026-03-%1 10:00:00").arg(20 - i, 2, 10, QLatin1Char('0'));
        row.url = QStringLiteral("http://site%1.example.com/").arg(i % 3);
        row.callerip = QStringLiteral("10.0.0.%1").arg(10 + i % 2);
        row.username = users[i];
        row.callermac = macs[i];
        row.action = QStringLiteral("ALLOWED");
        row.size = 100 + i;
        row.mimetype = QStringLiteral("text/html");
        row.accountid = QStringLiteral("A-%1").arg(i);
        rows << row;
    }
    return rows;
}

// The filter table's rows as [is null, text, count].
QList<QStringList> shownCounts(const Session &session)
{
    QAbstractItemModel *model = session.filterView->model();
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVariant value = model->index(row, 0).data(Qt::EditRole);
        rows << QStringList{value.isNull() ? QStringLiteral("1") : QStringLiteral("0"),
                            value.toString(), model->index(row, 1).data().toString()};
    }
    return rows;
}

int rowOf(const Session &session, Value value, const QString &name)
{
    const QList<QStringList> counts = shownCounts(session);
    for (int row = 0; row < counts.size(); ++row) {
        const QStringList &shown = counts.at(row);
        if ((value == Value::Null && shown.at(0) == QLatin1String("1"))
            || (value == Value::Empty && shown.at(0) == QLatin1String("0") && shown.at(1).isEmpty())
            || (value == Value::Named && shown.at(1) == name))
            return row;
    }
    return -1;
}

// The condition that selects the rows of `value` in `column`, for the test's own queries.
QString condition(const QString &column, Value value)
{
    switch (value) {
    case Value::Null:
        return column + QStringLiteral(" IS NULL");
    case Value::Empty:
        return column + QStringLiteral(" = ''");
    case Value::Named:
        break;
    }
    return column + QStringLiteral(" = ?");
}

QString status(const Session &session)
{
    return session.window()->statusBar()->currentMessage();
}

} // namespace

Q_DECLARE_METATYPE(Value)

class NullValuesTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void filterCounts_data();
    void filterCounts();
    void pressedValue_data();
    void pressedValue();
    void exactSearchForTheEmptyText_data();
    void exactSearchForTheEmptyText();
};

void NullValuesTest::initTestCase()
{
    QVERIFY(writeReport(nullRows()));
}

void NullValuesTest::init()
{
    QVERIFY(openSession(Filled::Filters));
}

void NullValuesTest::cleanup()
{
    closeSession();
}

void NullValuesTest::filterCounts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("column");
    QTest::newRow("Username") << 0 << "username";
    QTest::newRow("MAC Address") << 3 << "callermac";
}

// NULL and the empty text are two values, each counted with COUNT(*) of its rows.
void NullValuesTest::filterCounts()
{
    QFETCH(int, index);
    QFETCH(QString, column);
    Browsing::choose(session->filterComboBox, index);
    const QList<QStringList> expected = report->query(
        QStringLiteral("SELECT %1 IS NULL, %1, COUNT(*) FROM access_report GROUP BY %1 "
                       "ORDER BY 3 DESC")
            .arg(column));
    QVERIFY(Browsing::sameRowsInKeyOrder(shownCounts(*session), expected, 2));
    QVERIFY(rowOf(*session, Value::Null, QString()) >= 0);
    QVERIFY(rowOf(*session, Value::Empty, QString()) >= 0);
    QVERIFY(rowOf(*session, Value::Null, QString()) != rowOf(*session, Value::Empty, QString()));
}

void NullValuesTest::pressedValue_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("user name NULL") << 0 << "username" << Value::Null << QString();
    QTest::newRow("user name empty") << 0 << "username" << Value::Empty << QString();
    QTest::newRow("user name amelia") << 0 << "username" << Value::Named << "amelia";
    QTest::newRow("MAC address NULL") << 3 << "callermac" << Value::Null << QString();
    QTest::newRow("MAC address empty") << 3 << "callermac" << Value::Empty << QString();
}

// Pressing a value lists exactly its rows, single and grouped.
void NullValuesTest::pressedValue()
{
    QFETCH(int, index);
    QFETCH(QString, column);
    QFETCH(Value, value);
    QFETCH(QString, name);
    Browsing::choose(session->filterComboBox, index);
    const int row = rowOf(*session, value, name);
    QVERIFY(row >= 0);
    QVariantList binds;
    if (value == Value::Named)
        binds << name;
    const QString where = QStringLiteral(" WHERE ") + condition(column, value);

    Browsing::pressRow(session->filterView, row);
    const QList<QStringList> expected = report->query(
        QLatin1String(Browsing::entrySelect) + where + QStringLiteral(" ORDER BY datet"), binds);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(session->entryRows(), expected);

    Browsing::click(session->groupCheckBox);
    QVERIFY(session->groupCheckBox->isChecked());
    QVERIFY(Browsing::sameRows(
        TestSupport::modelRows(session->entryView->model(), 1),
        report->query(QStringLiteral("SELECT url, callerip, username, callermac, COUNT(*) "
                                     "FROM access_report")
                          + where + QStringLiteral(" GROUP BY url, callermac, callerip, username"),
                      binds)));
    QVERIFY2(status(*session).startsWith(QStringLiteral("Showing results as grouped")),
             qPrintable(status(*session)));
}

void NullValuesTest::exactSearchForTheEmptyText_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("column");
    QTest::newRow("Username") << 0 << "username";
    QTest::newRow("MAC Address") << 3 << "callermac";
}

// The filter's exact search for the empty text finds the empty-text value and not the rows
// without a value; pressing it lists the empty-text rows. The entry search with an empty text,
// exact or not, only ends the search in force: the criteria label is what shows a search, and an
// empty one shows none.
void NullValuesTest::exactSearchForTheEmptyText()
{
    QFETCH(int, index);
    QFETCH(QString, column);
    Browsing::choose(session->filterComboBox, index);
    Browsing::click(session->filterExactRadio);
    Browsing::type(session->filterSearchEdit, QString());
    Browsing::click(session->filterSearchButton);
    QCOMPARE(shownCounts(*session),
             report->query(QStringLiteral("SELECT 0, %1, COUNT(*) FROM access_report WHERE %1 = '' "
                                          "GROUP BY %1")
                               .arg(column)));

    Browsing::pressRow(session->filterView, 0);
    const QList<QStringList> expected =
        report->query(QLatin1String(Browsing::entrySelect) + QStringLiteral(" WHERE ")
                      + condition(column, Value::Empty) + QStringLiteral(" ORDER BY datet"));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(session->entryRows(), expected);

    Browsing::click(session->entryExactRadio);
    Browsing::type(session->entrySearchEdit, QStringLiteral("10.0.0.10"));
    Browsing::choose(session->entryComboBox, 1);
    Browsing::click(session->entrySearchButton);
    QCOMPARE(session->entryCriteria->text(), QStringLiteral("10.0.0.10"));
    QCOMPARE(session->entryRows(),
             report->query(QLatin1String(Browsing::entrySelect) + QStringLiteral(" WHERE ")
                           + condition(column, Value::Empty)
                           + QStringLiteral(" AND callerip = '10.0.0.10' ORDER BY datet")));
    const QList<QStringList> searched = session->entryRows();

    Browsing::type(session->entrySearchEdit, QString());
    Browsing::click(session->entrySearchButton);
    QVERIFY(session->entryCriteria->text().isEmpty());
    QCOMPARE(session->entryRows(), searched);
    QVERIFY2(status(*session).isEmpty(), qPrintable(status(*session)));
}

QTEST_MAIN(NullValuesTest)
#include "tst_nullvalues.moc"
