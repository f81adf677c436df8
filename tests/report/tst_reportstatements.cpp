// The statements the views run: their text is made of the program's own identifiers only, and
// every text that comes from the user or the report is a bound value, whatever it holds.
#include "reportstatements.h"

#include <QTest>

using namespace ReportStatements;

namespace {

const QString columns = QStringLiteral("id, url, username");
const Order byId{QStringLiteral("id"), Qt::AscendingOrder};

// Every statement that binds a text, built for one text: the text is either the search text or
// the pressed value.
QList<std::pair<QString, SqlStatement>> statementsFor(const QString &text)
{
    const Search like{QStringLiteral("username"), SearchMode::Like, text};
    const Search exact{QStringLiteral("username"), SearchMode::Exact, text};
    const ValueFilter pressed{QStringLiteral("url"), text};
    const QString groupBy = QStringLiteral("url, callermac, callerip, username");
    return {
        {QStringLiteral("counts, like"), valueCounts(QStringLiteral("username"), like, byId)},
        {QStringLiteral("counts, exact"), valueCounts(QStringLiteral("username"), exact, byId)},
        {QStringLiteral("entries of a value"), entries(columns, pressed, std::nullopt, byId)},
        {QStringLiteral("entries, like"), entries(columns, std::nullopt, like, byId)},
        {QStringLiteral("entries of a value, exact"), entries(columns, pressed, exact, byId)},
        {QStringLiteral("groups of a value"),
         groupedEntries(columns, pressed, std::nullopt, groupBy, byId)},
        {QStringLiteral("groups of a value, like"),
         groupedEntries(columns, pressed, like, groupBy, byId)},
        {QStringLiteral("detail"), detailOfRow(columns, text)},
    };
}

} // namespace

class ReportStatementsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundTextsStayOutOfTheText_data();
    void boundTextsStayOutOfTheText();
    void nullPressedValueIsComparedWithIs();
    void emptyExactSearchIsAnEmptyText_data();
    void emptyExactSearchIsAnEmptyText();
    void wholeIdsOnly_data();
    void wholeIdsOnly();
};

void ReportStatementsTest::boundTextsStayOutOfTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote and comment") << "x' OR 1=1 --";
    QTest::newRow("percent") << "%";
    QTest::newRow("underscore") << "_";
    QTest::newRow("single quote") << "'";
    QTest::newRow("double quotes") << "\"; DROP TABLE access_report; --";
    QTest::newRow("backslash") << "\\";
    QTest::newRow("placeholder") << "?";
    QTest::newRow("semicolon and new statement") << "a'; DELETE FROM access_report; SELECT '";
}

// The text of each statement is the same whatever value it binds; the value is in `values`,
// wrapped in "%" for a LIKE search and as it is otherwise.
void ReportStatementsTest::boundTextsStayOutOfTheText()
{
    QFETCH(QString, text);
    const auto plain = statementsFor(QStringLiteral("plain"));
    const auto hostile = statementsFor(text);
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        const QString &name = hostile.at(i).first;
        const SqlStatement &statement = hostile.at(i).second;
        QVERIFY2(statement.text == plain.at(i).second.text, qPrintable(name));
        // "_" and "%" belong to the program's own names ("access_report"); any other text
        // must not appear at all.
        if (!plain.at(i).second.text.contains(text))
            QVERIFY2(!statement.text.contains(text),
                     qPrintable(name + QLatin1String(": ") + statement.text));
        QCOMPARE(statement.text.count(QLatin1Char('?')), statement.values.size());
        if (name == QLatin1String("detail"))
            continue; // an id text that is no whole number is bound as NULL (wholeIdsOnly)
        const bool like = name.endsWith(QLatin1String("like"));
        const QVariant expected =
            like ? QVariant(QLatin1Char('%') + text + QLatin1Char('%')) : QVariant(text);
        QVERIFY2(statement.values.contains(expected), qPrintable(name));
        for (const QVariant &value : statement.values)
            QCOMPARE(value.typeId(), int(QMetaType::QString));
        // The statement of one range binds the range's two ends, then the same values.
        if (const auto &ranges = statement.ranges) {
            QVERIFY2(ranges->text == plain.at(i).second.ranges->text, qPrintable(name));
            if (!plain.at(i).second.ranges->text.contains(text))
                QVERIFY2(!ranges->text.contains(text), qPrintable(name + ": " + ranges->text));
            QCOMPARE(ranges->values, statement.values);
            QCOMPARE(ranges->text.count(QLatin1Char('?')), 2 + ranges->values.size());
        }
    }
}

// The row of the rows without a value lists them: NULL is bound as NULL and compared with IS,
// which finds NULL, where "=" would find nothing.
void ReportStatementsTest::nullPressedValueIsComparedWithIs()
{
    const ValueFilter none{QStringLiteral("callermac"), QVariant()};
    const Search search{QStringLiteral("url"), SearchMode::Like, QStringLiteral("a")};
    const QList<SqlStatement> statements = {
        entries(columns, none, std::nullopt, byId), entries(columns, none, search, byId),
        groupedEntries(columns, none, search, QStringLiteral("url"), byId)};
    for (const SqlStatement &statement : statements) {
        QVERIFY2(statement.text.contains(QLatin1String(" WHERE callermac IS ?")),
                 qPrintable(statement.text));
        QVERIFY(!statement.text.contains(QLatin1String("callermac = ?")));
        QVERIFY(!statement.values.isEmpty());
        QVERIFY(statement.values.first().isNull());
    }
    // The search's value comes after the pressed one, as its mark does.
    QCOMPARE(statements.at(1).values.at(1), QVariant(QStringLiteral("%a%")));
}

void ReportStatementsTest::emptyExactSearchIsAnEmptyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("null text") << QString();
    QTest::newRow("empty text") << QString::fromLatin1("", 0);
}

// An exact search for nothing finds the rows whose value is the empty text: it binds an empty,
// non-null text (a null one would be NULL, which equals nothing).
void ReportStatementsTest::emptyExactSearchIsAnEmptyText()
{
    QFETCH(QString, text);
    const Search search{QStringLiteral("url"), SearchMode::Exact, text};
    const QList<SqlStatement> statements = {
        valueCounts(QStringLiteral("url"), search, byId),
        entries(columns, std::nullopt, search, byId),
        groupedEntries(columns, std::nullopt, search, QStringLiteral("url"), byId)};
    for (const SqlStatement &statement : statements) {
        QVERIFY2(statement.text.contains(QLatin1String(" WHERE url = ?")),
                 qPrintable(statement.text));
        QCOMPARE(statement.values.size(), 1);
        const QVariant value = statement.values.first();
        QVERIFY(!value.isNull());
        QCOMPARE(value.typeId(), int(QMetaType::QString));
        QVERIFY(!value.toString().isNull());
        QCOMPARE(value.toString(), QString());
    }
}

void ReportStatementsTest::wholeIdsOnly_data()
{
    QTest::addColumn<QString>("idText");
    QTest::addColumn<QVariant>("bound");
    QTest::newRow("whole number") << "42" << QVariant(qlonglong(42));
    QTest::newRow("beyond 32 bits") << "3000000000" << QVariant(qlonglong(3000000000));
    QTest::newRow("negative") << "-7" << QVariant(qlonglong(-7));
    QTest::newRow("text that is SQL") << "1 OR 1=1" << QVariant(QMetaType(QMetaType::LongLong));
    QTest::newRow("empty") << "" << QVariant(QMetaType(QMetaType::LongLong));
}

void ReportStatementsTest::wholeIdsOnly()
{
    QFETCH(QString, idText);
    QFETCH(QVariant, bound);
    const SqlStatement statement = detailOfRow(columns, idText);
    QCOMPARE(statement.text,
             QStringLiteral("SELECT id, url, username FROM access_report WHERE id = ?"));
    QCOMPARE(statement.values.size(), 1);
    QCOMPARE(statement.values.first().isNull(), bound.isNull());
    QCOMPARE(statement.values.first(), bound);
}

QTEST_APPLESS_MAIN(ReportStatementsTest)
#include "tst_reportstatements.moc"
