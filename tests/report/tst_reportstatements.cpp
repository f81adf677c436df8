// The statements the views run find the rows they stand for on a report, compared with queries
// of the same report written out here: every text that comes from the user or the report is a
// bound value, whatever it holds, NULL is found like any other value, an empty text is a text,
// and only a whole number finds a row by its id.
#include "reportfixtures.h"
#include "reportstatements.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ReportStatements;

namespace {

const QString columns = QStringLiteral("id, url, username");
const Order byId{QStringLiteral("id"), Qt::AscendingOrder};
const Order mostRowsFirst{QString(countAlias), Qt::DescendingOrder};

// Texts that would change a statement if they were put into its text.
const QStringList hostileTexts = {QStringLiteral("x' OR 1=1 --"),
                                  QStringLiteral("%"),
                                  QStringLiteral("_"),
                                  QStringLiteral("'"),
                                  QStringLiteral("\"; DROP TABLE access_report; --"),
                                  QStringLiteral("\\"),
                                  QStringLiteral("?"),
                                  QStringLiteral("a'; DELETE FROM access_report; SELECT '")};

TestSupport::ReportRow row(qlonglong id, const QVariant &url, const QVariant &username,
                           const QVariant &machine = QStringLiteral("aa:bb"))
{
    TestSupport::ReportRow row;
    row.id = id;
    row.url = url;
    row.username = username;
    row.callermac = machine;
    return row;
}

// Each hostile text as a user name and an address, inside a longer user name, and beside rows
// of plain values, NULLs, an empty address and ids beyond 32 bits and below zero.
QList<TestSupport::ReportRow> fixtureRows()
{
    const QString plain = QStringLiteral("plain");
    QList<TestSupport::ReportRow> rows = {row(1, QStringLiteral(""), plain),
                                          row(2, QVariant(), plain),
                                          row(3, plain, QStringLiteral("other"), QVariant()),
                                          row(42, plain, QStringLiteral("answer")),
                                          row(-7, plain, QStringLiteral("negative")),
                                          row(3000000000, plain, QStringLiteral("big"))};
    for (qsizetype i = 0; i < hostileTexts.size(); ++i) {
        const QString &text = hostileTexts.at(i);
        const qlonglong id = 100 + 3 * i;
        rows << row(id, text, text) << row(id + 1, plain, QStringLiteral("pre") + text)
             << row(id + 2, text, plain, QVariant());
    }
    return rows;
}

} // namespace

class ReportStatementsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void boundTextsFindTheirRows_data();
    void boundTextsFindTheirRows();
    void nullPressedValueFindsTheRowsWithoutOne();
    void emptyExactSearchFindsTheEmptyText_data();
    void emptyExactSearchFindsTheEmptyText();
    void wholeIdsOnly_data();
    void wholeIdsOnly();

private:
    // The rows `statement` finds on the report, as text.
    QList<QStringList> found(const SqlStatement &statement) const;
    QList<QStringList> queried(const QString &sql, const QVariantList &binds) const;

    QTemporaryDir dir;
    QString report;
};

void ReportStatementsTest::initTestCase()
{
    report = dir.filePath(QStringLiteral("report.cvr"));
    QVERIFY(TestSupport::writeReport(report, fixtureRows()));
}

QList<QStringList> ReportStatementsTest::found(const SqlStatement &statement) const
{
    // Each placeholder has its value, and each value is bound by its storage class.
    if (statement.text.count(QLatin1Char('?')) != statement.values.size())
        return {{QStringLiteral("placeholders and values differ: ") + statement.text}};
    return TestSupport::queryReport(report, statement.text, statement.values);
}

QList<QStringList> ReportStatementsTest::queried(const QString &sql,
                                                 const QVariantList &binds) const
{
    return TestSupport::queryReport(report, sql, binds);
}

void ReportStatementsTest::boundTextsFindTheirRows_data()
{
    QTest::addColumn<QString>("text");
    for (const QString &text : hostileTexts)
        QTest::newRow(qPrintable(text)) << text;
}

// Each statement built for a hostile text finds what a query that binds the text finds, and its
// text is the one it has for a plain value: nothing of the value is in it.
void ReportStatementsTest::boundTextsFindTheirRows()
{
    QFETCH(QString, text);
    const QString like = QLatin1Char('%') + text + QLatin1Char('%');
    const auto likeUser = [](const QString &t) {
        return Search{QStringLiteral("username"), SearchMode::Like, t};
    };
    const auto exactUser = [](const QString &t) {
        return Search{QStringLiteral("username"), SearchMode::Exact, t};
    };
    const auto pressed = [](const QString &t) { return ValueFilter{QStringLiteral("url"), t}; };
    const QString groupBy = QStringLiteral("url, username");
    const QString counts = QStringLiteral(
        "SELECT username, COUNT(*), TOTAL(IIF(typeof(size) IN ('integer', 'real'), size, 0)), "
        "100.0 * COUNT(*) / SUM(COUNT(*)) OVER () FROM access_report WHERE "
        "username %1 ? GROUP BY username ORDER BY 2 DESC, 1");
    const QString rows = QStringLiteral("SELECT id, url, username FROM access_report WHERE %1 "
                                        "ORDER BY id");
    const QString groups = QStringLiteral("SELECT url, username, COUNT(*) FROM access_report "
                                          "WHERE %1 GROUP BY url, username ORDER BY 3 DESC, 1, 2");
    struct Case
    {
        const char *name;
        std::function<SqlStatement(const QString &)> make;
        QString sql;
        QVariantList binds;
    };
    const QList<Case> cases = {
        {"counts, like",
         [&](const QString &t) {
             return valueCounts(QStringLiteral("username"), {std::nullopt, likeUser(t)},
                                mostRowsFirst);
         },
         counts.arg(QStringLiteral("LIKE")),
         {like}},
        {"counts, exact",
         [&](const QString &t) {
             return valueCounts(QStringLiteral("username"), {std::nullopt, exactUser(t)},
                                mostRowsFirst);
         },
         counts.arg(QStringLiteral("=")),
         {text}},
        {"entries of a value",
         [&](const QString &t) {
             return entries(columns, {pressed(t), std::nullopt}, byId);
         },
         rows.arg(QStringLiteral("url = ?")),
         {text}},
        {"entries, like",
         [&](const QString &t) {
             return entries(columns, {std::nullopt, likeUser(t)}, byId);
         },
         rows.arg(QStringLiteral("username LIKE ?")),
         {like}},
        {"entries of a value, exact",
         [&](const QString &t) {
             return entries(columns, {pressed(t), exactUser(t)}, byId);
         },
         rows.arg(QStringLiteral("url = ? AND username = ?")),
         {text, text}},
        {"groups of a value",
         [&](const QString &t) {
             return groupedEntries(groupBy, {pressed(t), std::nullopt}, groupBy, mostRowsFirst);
         },
         groups.arg(QStringLiteral("url = ?")),
         {text}},
        {"groups of a value, like",
         [&](const QString &t) {
             return groupedEntries(groupBy, {pressed(t), likeUser(t)}, groupBy, mostRowsFirst);
         },
         groups.arg(QStringLiteral("url = ? AND username LIKE ?")),
         {text, like}},
        {"detail", [&](const QString &t) { return detailOfRow(columns, t); }, QString(), {}},
    };
    const QByteArray before = TestSupport::fileBytes(report);
    for (const Case &c : cases) {
        const SqlStatement statement = c.make(text);
        const SqlStatement plain = c.make(QStringLiteral("plain"));
        QVERIFY2(statement.text == plain.text, c.name);
        // "_" and "%" belong to the program's own names ("access_report").
        if (!plain.text.contains(text))
            QVERIFY2(!statement.text.contains(text), qPrintable(c.name + (": " + statement.text)));
        if (statement.ranges && !plain.ranges->text.contains(text))
            QVERIFY2(!statement.ranges->text.contains(text), c.name);
        // A text is no id: the detail finds no row.
        const QList<QStringList> expected =
            c.sql.isEmpty() ? QList<QStringList>() : queried(c.sql, c.binds);
        QVERIFY2(c.sql.isEmpty() || !expected.isEmpty(), c.name);
        QCOMPARE(found(statement), expected);
    }
    QCOMPARE(TestSupport::fileBytes(report), before);
}

// The row of the rows without a value lists them: NULL is bound as NULL and found, alone and
// with a search, in single rows and in groups.
void ReportStatementsTest::nullPressedValueFindsTheRowsWithoutOne()
{
    const ValueFilter none{QStringLiteral("callermac"), QVariant()};
    const Search search{QStringLiteral("url"), SearchMode::Like, QStringLiteral("a")};
    const QString groupBy = QStringLiteral("url, username");
    const QList<QStringList> all =
        queried(QStringLiteral("SELECT id, url, username FROM access_report WHERE callermac IS "
                               "NULL ORDER BY id"),
                {});
    QVERIFY(all.size() > 1);
    QCOMPARE(found(entries(columns, {none, std::nullopt}, byId)), all);
    QCOMPARE(found(entries(columns, {none, search}, byId)),
             queried(QStringLiteral("SELECT id, url, username FROM access_report WHERE callermac "
                                    "IS NULL AND url LIKE '%a%' ORDER BY id"),
                     {}));
    QCOMPARE(found(groupedEntries(groupBy, {none, std::nullopt}, groupBy, mostRowsFirst)),
             queried(QStringLiteral("SELECT url, username, COUNT(*) FROM access_report WHERE "
                                    "callermac IS NULL GROUP BY url, username "
                                    "ORDER BY 3 DESC, 1, 2"),
                     {}));
}

void ReportStatementsTest::emptyExactSearchFindsTheEmptyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("null text") << QString();
    QTest::newRow("empty text") << QString::fromLatin1("", 0);
}

// An exact search for nothing finds the row whose address is the empty text, not the one
// without an address.
void ReportStatementsTest::emptyExactSearchFindsTheEmptyText()
{
    QFETCH(QString, text);
    const Search search{QStringLiteral("url"), SearchMode::Exact, text};
    // The row has no size: no bytes, and all the rows counted.
    QCOMPARE(found(valueCounts(QStringLiteral("url"), {std::nullopt, search}, mostRowsFirst)),
             (QList<QStringList>{{QString(), QStringLiteral("1"), QStringLiteral("0.0"),
                                  QStringLiteral("100.0")}}));
    QCOMPARE(found(entries(columns, {std::nullopt, search}, byId)),
             (QList<QStringList>{{QStringLiteral("1"), QString(), QStringLiteral("plain")}}));
    QCOMPARE(found(groupedEntries(QStringLiteral("url"), {std::nullopt, search},
                                  QStringLiteral("url"), mostRowsFirst)),
             (QList<QStringList>{{QString(), QStringLiteral("1")}}));
}

void ReportStatementsTest::wholeIdsOnly_data()
{
    QTest::addColumn<QString>("idText");
    QTest::addColumn<QString>("user"); // empty: no row
    QTest::newRow("whole number") << "42"
                                  << "answer";
    QTest::newRow("beyond 32 bits") << "3000000000"
                                    << "big";
    QTest::newRow("negative") << "-7"
                              << "negative";
    QTest::newRow("text that is SQL") << "1 OR 1=1"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
}

void ReportStatementsTest::wholeIdsOnly()
{
    QFETCH(QString, idText);
    QFETCH(QString, user);
    const QList<QStringList> rows = found(detailOfRow(columns, idText));
    if (user.isEmpty()) {
        QCOMPARE(rows, QList<QStringList>());
        return;
    }
    QCOMPARE(rows, (QList<QStringList>{{idText, QStringLiteral("plain"), user}}));
}

QTEST_GUILESS_MAIN(ReportStatementsTest)
#include "tst_reportstatements.moc"
