// The CSV fields and lines the export writes, and the strict reader the export tests read
// them back with: what it takes is what the export must write.
#include "csvfield.h"
#include "csvreader.h"

#include <QTest>

// Runs the CSV writer and the strict reader against fixed rows, most of which differ from their
// neighbours in one detail. The first two tests compare Csv::appendField and Csv::line with exact
// expected text, and the third sends whole records through Csv::line and CsvReader::read and
// expects them back unchanged. The last one feeds the reader bytes that break one rule of the
// format each. The tests share no state, so they can run in any order.
class CsvFieldTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appendField_data();
    void appendField();
    void line_data();
    void line();
    void readBack_data();
    void readBack();
    void readerRejects_data();
    void readerRejects();
};

void CsvFieldTest::appendField_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    QTest::newRow("plain") << ""
                           << "abc"
                           << "\"abc\"";
    QTest::newRow("empty") << ""
                           << ""
                           << "\"\"";
    QTest::newRow("quote inside") << ""
                                  << "a\"b"
                                  << "\"a\"\"b\"";
    // Each inner quote is doubled and the field then gets its own pair: two quotes become four,
    // and with the enclosing pair six.
    QTest::newRow("quotes only") << ""
                                 << "\"\""
                                 << "\"\"\"\"\"\"";
    QTest::newRow("quotes at both ends") << ""
                                         << "\"x\""
                                         << "\"\"\"x\"\"\"";
    QTest::newRow("separators and line breaks kept") << ""
                                                     << "a;b,c\r\nd\ne"
                                                     << "\"a;b,c\r\nd\ne\"";
    // The text already in the line stays as it is, and the separator is the caller's: appendField
    // adds only the quoted field.
    QTest::newRow("appended to the line") << "\"x\";"
                                          << "y\""
                                          << "\"x\";\"y\"\"\"";
    QTest::newRow("non-ASCII") << "" << QStringLiteral("Zoë 漢字 \U0001F600")
                               << QStringLiteral("\"Zoë 漢字 \U0001F600\"");
}

void CsvFieldTest::appendField()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QString line = before;
    Csv::appendField(line, text);
    QCOMPARE(line, after);
}

void CsvFieldTest::line_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("semicolon") << QStringList{"a", "b c", ""} << ";"
                               << "\"a\";\"b c\";\"\"\n";
    QTest::newRow("comma") << QStringList{"a", "b;c"} << ","
                           << "\"a\",\"b;c\"\n";
    QTest::newRow("one field") << QStringList{"a,b"} << ","
                               << "\"a,b\"\n";
    // A record without fields is a bare line end, which the reader refuses as an empty line; one
    // empty field is written as a pair of quotes instead.
    QTest::newRow("no fields") << QStringList{} << ";"
                               << "\n";
}

void CsvFieldTest::line()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, delimiter);
    QFETCH(QString, expected);
    QCOMPARE(Csv::line(fields, delimiter), expected);
}

void CsvFieldTest::readBack_data()
{
    QTest::addColumn<QList<QStringList>>("records");

    QTest::newRow("awkward values") << QList<QStringList>{
        {"plain", "", "\"", "\"\"", "say \"hi\""},
        {"a;b", "a,b", "line\nbreak", "cr\r\nlf", "\r"},
        {QStringLiteral("Zoë"), QStringLiteral("漢字"), " padded ", "tab\there", "end\n"}};
    // Two records of one empty field must come back as two records, not as blank lines or as no
    // records.
    QTest::newRow("one empty field") << QList<QStringList>{{""}, {""}};
}

// What the writer makes, the strict reader reads back unchanged, with either delimiter.
void CsvFieldTest::readBack()
{
    QFETCH(QList<QStringList>, records);
    for (const QString &delimiter : {QStringLiteral(";"), QStringLiteral(",")}) {
        QString text;
        for (const QStringList &record : records)
            text += Csv::line(record, delimiter);
        // Csv::line takes the delimiter as a string, the reader as a single character, so the same
        // one-character delimiter is handed over in both forms.
        const CsvReader::Result result = CsvReader::read(text.toUtf8(), delimiter.at(0));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.rows, records);
    }
}

void CsvFieldTest::readerRejects_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("unquoted field") << QByteArray("a;\"b\"\n");
    // The quote after a closes the field, so the b that follows is neither a delimiter nor a line
    // end.
    QTest::newRow("quote not doubled") << QByteArray("\"a\"b\"\n");
    QTest::newRow("CR LF line end") << QByteArray("\"a\"\r\n");
    QTest::newRow("no line end at the end") << QByteArray("\"a\";\"b\"");
    // A line break inside quotes is content, so this field is still open when the bytes end.
    QTest::newRow("unterminated field") << QByteArray("\"a\n");
    // An empty last field has to be written as a pair of quotes; nothing at all after a delimiter
    // is no field.
    QTest::newRow("delimiter before the line end") << QByteArray("\"a\";\n");
    QTest::newRow("other delimiter") << QByteArray("\"a\",\"b\"\n");
    QTest::newRow("records of other lengths") << QByteArray("\"a\";\"b\"\n\"c\"\n");
    QTest::newRow("empty line") << QByteArray("\"a\"\n\n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF\"a\"\n");
    // The byte FF never occurs in UTF-8, even between quotes.
    QTest::newRow("invalid UTF-8") << QByteArray("\"\xFF\"\n");
}

void CsvFieldTest::readerRejects()
{
    QFETCH(QByteArray, bytes);
    // The delimiter is a semicolon for every row, which is what makes the comma row wrong.
    QVERIFY(!CsvReader::read(bytes, QLatin1Char(';')).ok());
}

QTEST_APPLESS_MAIN(CsvFieldTest)
#include "tst_csvfield.moc"
