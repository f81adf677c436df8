// CsvRowStream writes each value as the text the viewer shows for it, quoted for CSV.
#include "csvrowstream.h"

#include <QTest>

#include <sqlite3.h>

// Checks the lines CsvRowStream makes from the rows of an SQL statement. Each test runs on its own
// empty in-memory database, opened before it and closed after it, so the statements build their
// rows from literals and bound values instead of tables. A stream leaves the first column of the
// statement out of its lines, which is why the statements here begin with a column that no
// expected line holds.
class TestCsvRowStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void valueAsShown_data();
    void valueAsShown();
    void linesOfColumnsAfterTheFirst();
    void errors();

private:
    sqlite3 *db = nullptr;
};

void TestCsvRowStream::init()
{
    QVERIFY(sqlite3_open(":memory:", &db) == SQLITE_OK);
}

void TestCsvRowStream::cleanup()
{
    sqlite3_close(db);
    db = nullptr;
}

void TestCsvRowStream::valueAsShown_data()
{
    // An SQL expression and the text the table shows for it; a REAL is written as SQLite writes
    // it (as every view does), so its text is SQLite's own, taken from a cast.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text"); // null: SQLite's text of a REAL
    const QString real;
    QTest::newRow("null") << "NULL" << QStringLiteral("");
    // The smallest 64-bit integer, which has no positive counterpart: code that negated it to
    // write the digits would overflow.
    QTest::newRow("integer") << "-9223372036854775808" << QStringLiteral("-9223372036854775808");
    QTest::newRow("real") << "2.5e-7" << real;
    QTest::newRow("real whole") << "3.0" << real;
    QTest::newRow("real of nine digits and a fraction") << "123456789.125" << real;
    QTest::newRow("real of 17 digits") << "0.1 + 0.2" << real;
    QTest::newRow("real with exponent") << "1e20" << real;
    QTest::newRow("ascii") << "'plain text'" << QStringLiteral("plain text");
    QTest::newRow("quotes") << "'say \"hi\", \"\"twice\"\"'"
                            << QStringLiteral("say \"hi\", \"\"twice\"\"");
    QTest::newRow("separators and line breaks")
        << "'a;b,c' || char(10) || 'd' || char(13)" << QStringLiteral("a;b,c\nd\r");
    QTest::newRow("non-ASCII") << "'Grüße, Ølstue, 東京'" << QStringLiteral("Grüße, Ølstue, 東京");
    // Each byte that is no UTF-8 becomes one replacement character.
    QTest::newRow("invalid UTF-8")
        << "CAST(x'41ff42c3' AS TEXT)" << QStringLiteral("A\uFFFDB\uFFFD");
    QTest::newRow("blob") << "x'68656c6c6f'" << QStringLiteral("hello");
}

void TestCsvRowStream::valueAsShown()
{
    QFETCH(QString, expression);
    QFETCH(QString, text);
    const QString statement = QStringLiteral("SELECT 0, %1").arg(expression);

    QString shown = text;
    // A null QString differs from an empty one here: the NULL row expects an empty field and must
    // not take this branch.
    if (text.isNull()) {
        sqlite3_stmt *cast = nullptr;
        const QByteArray sql = QStringLiteral("SELECT CAST(%1 AS TEXT)").arg(expression).toUtf8();
        QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), -1, &cast, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(cast), SQLITE_ROW);
        // fromUtf8 copies the text, which has to happen before the finalize, since SQLite's
        // pointer is not valid after it.
        shown = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(cast, 0)));
        sqlite3_finalize(cast);
    }

    CsvRowStream rows(db, statement, {});
    QVERIFY(rows.isValid());
    QByteArray line;
    QVERIFY(rows.appendNextLine(line, ";"));
    const QString quoted = QLatin1Char('"')
                           + QString(shown).replace(QLatin1String("\""), QLatin1String("\"\""))
                           + QStringLiteral("\"\n");
    QCOMPARE(line, quoted.toUtf8());
    // The single row has been read, so the next call returns false; the empty error text tells
    // this end from a failed read.
    QVERIFY(!rows.appendNextLine(line, ";"));
    QCOMPARE(rows.errorText(), QString());
}

void TestCsvRowStream::linesOfColumnsAfterTheFirst()
{
    // The values are bound in order, the text x to the first placeholder and the integer 7 to the
    // second, and both come out as quoted text.
    CsvRowStream rows(db,
                      QStringLiteral("SELECT column1, column2, column3 FROM (VALUES (1, 'a', ?), "
                                     "(2, 'b', ?))"),
                      {QStringLiteral("x"), QVariant(qlonglong(7))});
    // The count includes the first column, though the lines hold only the two after it.
    QCOMPARE(rows.fieldCount(), 3);
    QByteArray chunk;
    // Each call appends to the chunk without clearing it, so the lines gather there until no row
    // is left.
    while (rows.appendNextLine(chunk, ","))
        ;
    QCOMPARE(chunk, QByteArray("\"a\",\"x\"\n\"b\",\"7\"\n"));
}

void TestCsvRowStream::errors()
{
    // The in-memory database has no such table, so the statement cannot be prepared, and SQLite's
    // message names the table.
    CsvRowStream missing(db, QStringLiteral("SELECT id FROM access_report"), {});
    QVERIFY(!missing.isValid());
    QVERIFY(missing.errorText().contains(QLatin1String("access_report")));
    QByteArray chunk;
    QVERIFY(!missing.appendNextLine(chunk, ";"));
    QVERIFY(chunk.isEmpty());

    CsvRowStream noDatabase(nullptr, QStringLiteral("SELECT 1"), {});
    QVERIFY(!noDatabase.isValid());
}

QTEST_GUILESS_MAIN(TestCsvRowStream)
#include "tst_csvrowstream.moc"
