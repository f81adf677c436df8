// CsvRowStream writes each value as the text the viewer shows for it, quoted for CSV.
#include "csvrowstream.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

// Takes Qt's SQLite driver as the reference for the text of a value, and uses literal expectations
// for the layout of lines and for errors.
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
    // sqlite3_close() refuses while a statement is still open on the connection. The streams are
    // locals of the test functions, so they are destroyed before this runs.
    sqlite3_close(db);
    db = nullptr;
}

void TestCsvRowStream::valueAsShown_data()
{
    // An SQL expression, and the text Qt's own driver gives for its value.
    QTest::addColumn<QString>("expression");
    QTest::newRow("null") << "NULL";
    QTest::newRow("integer") << "-9223372036854775808";
    QTest::newRow("real") << "2.5e-7";
    QTest::newRow("real whole") << "3.0";
    QTest::newRow("ascii") << "'plain text'";
    QTest::newRow("quotes") << "'say \"hi\", \"\"twice\"\"'";
    QTest::newRow("separators and line breaks") << "'a;b,c' || char(10) || 'd' || char(13)";
    QTest::newRow("non-ASCII") << "'Grüße, Ølstue, 東京'";
    // The cast changes the type and keeps the bytes, so both readers meet the same malformed text.
    QTest::newRow("invalid UTF-8") << "CAST(x'41ff42c3' AS TEXT)";
    QTest::newRow("blob") << "x'68656c6c6f'";
}

void TestCsvRowStream::valueAsShown()
{
    QFETCH(QString, expression);
    // The leading 0 fills the first column, which the stream leaves out of its lines; the
    // expression is the second, hence value(1) below.
    const QString statement = QStringLiteral("SELECT 0, %1").arg(expression);

    // Qt's driver on the same expression gives the text the table shows.
    QString shown;
    {
        QSqlDatabase qt = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("t"));
        qt.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(qt.open());
        QSqlQuery query(qt);
        QVERIFY(query.exec(statement));
        QVERIFY(query.next());
        shown = query.value(1).toString();
    }
    // The block above has ended the query and the database handle by now; Qt warns about a
    // connection removed while still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("t"));

    CsvRowStream rows(db, statement, {});
    QVERIFY(rows.isValid());
    QByteArray line;
    QVERIFY(rows.appendNextLine(line, ";"));
    // The text say "hi" is expected as "say ""hi""" and a line feed, and NULL, whose text is
    // empty, as a bare pair of quotes.
    const QString quoted = QLatin1Char('"')
                           + QString(shown).replace(QLatin1String("\""), QLatin1String("\"\""))
                           + QStringLiteral("\"\n");
    QCOMPARE(line, quoted.toUtf8());
    // False can mean the end of the rows or an error, so the empty error text below is what tells
    // them apart.
    QVERIFY(!rows.appendNextLine(line, ";"));
    QCOMPARE(rows.errorText(), QString());
}

void TestCsvRowStream::linesOfColumnsAfterTheFirst()
{
    CsvRowStream rows(db,
                      QStringLiteral("SELECT column1, column2, column3 FROM (VALUES (1, 'a', ?), "
                                     "(2, 'b', ?))"),
                      {QStringLiteral("x"), QVariant(qlonglong(7))});
    // Counts the first column too, although each line below holds two fields.
    QCOMPARE(rows.fieldCount(), 3);
    QByteArray chunk;
    // Lines are appended to the same buffer, so the chunk ends up with both rows. The bound values
    // fill the placeholders in order: "x" in the first row, 7 in the second.
    while (rows.appendNextLine(chunk, ","))
        ;
    QCOMPARE(chunk, QByteArray("\"a\",\"x\"\n\"b\",\"7\"\n"));
}

void TestCsvRowStream::errors()
{
    // The in-memory database is empty, so the statement names a table that does not exist.
    CsvRowStream missing(db, QStringLiteral("SELECT id FROM access_report"), {});
    QVERIFY(!missing.isValid());
    QVERIFY(missing.errorText().contains(QLatin1String("access_report")));
    QByteArray chunk;
    QVERIFY(!missing.appendNextLine(chunk, ";"));
    QVERIFY(chunk.isEmpty());

    // A null connection has to give an invalid stream, not a crash.
    CsvRowStream noDatabase(nullptr, QStringLiteral("SELECT 1"), {});
    QVERIFY(!noDatabase.isValid());
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCsvRowStream)
#include "tst_csvrowstream.moc"
