// Csv::writeRows and Csv::exportToFile: a write that fails and a read that fails in the middle of
// the rows are both failed exports with a reason, never a shorter file; a failed export leaves
// the file that was there as it was.
#include "csvexport.h"
#include "csvreader.h"
#include "csvrowstream.h"
#include "reportfixtures.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

constexpr int rowCount = 5000;

// A device that takes `capacity` bytes and fails every write after that.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 bytes) : capacity(bytes) {}
    QByteArray written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (written.size() + size > capacity) {
            setErrorString(QStringLiteral("the device is full"));
            return -1;
        }
        written.append(data, size);
        return size;
    }

private:
    qint64 capacity;
};

// fail_at(n, k): n, or an SQL error on the row where n is k.
void failAt(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const sqlite3_int64 n = sqlite3_value_int64(arguments[0]);
    if (n == sqlite3_value_int64(arguments[1])) {
        sqlite3_result_error(context, "row cannot be read", -1);
        return;
    }
    sqlite3_result_int64(context, n);
}

// The rows 1..rowCount; with `failingRow` > 0 reading stops with an error on that row.
QString statement(int failingRow)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < %1) SELECT i, fail_at(i, %2), 'row ' || i FROM n")
        .arg(rowCount)
        .arg(failingRow);
}

} // namespace

class CsvExportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void writesEveryRow_data();
    void writesEveryRow();
    void failures_data();
    void failures();
    void failedExportKeepsTheFile_data();
    void failedExportKeepsTheFile();

private:
    sqlite3 *db = nullptr;
};

void CsvExportTest::init()
{
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    QCOMPARE(
        sqlite3_create_function(db, "fail_at", 2, SQLITE_UTF8, nullptr, failAt, nullptr, nullptr),
        SQLITE_OK);
}

void CsvExportTest::cleanup()
{
    sqlite3_close(db);
    db = nullptr;
}

void CsvExportTest::writesEveryRow_data()
{
    QTest::addColumn<bool>("header");
    QTest::newRow("header line") << true;
    QTest::newRow("no header line") << false;
}

// The reference: every row, in pieces larger than one write, read back by the strict reader.
void CsvExportTest::writesEveryRow()
{
    QFETCH(bool, header);
    CsvRowStream rows(db, statement(0), {});
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    const std::optional<QStringList> titles =
        header ? std::optional<QStringList>({QStringLiteral("N"), QStringLiteral("Text")})
               : std::nullopt;

    const Csv::ExportResult result = Csv::writeRows(rows, buffer, titles, QStringLiteral(";"));

    QVERIFY2(result.written, qPrintable(result.error));
    QCOMPARE(result.rows, qint64(rowCount));
    QVERIFY(result.error.isEmpty());
    const CsvReader::Result read = CsvReader::read(buffer.data(), QLatin1Char(';'));
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.rows.size(), rowCount + (header ? 1 : 0));
    if (header)
        QCOMPARE(read.rows.first(), *titles);
    QCOMPARE(read.rows.last(),
             QStringList({QString::number(rowCount), QStringLiteral("row %1").arg(rowCount)}));
}

void CsvExportTest::failures_data()
{
    QTest::addColumn<int>("failingRow");  // 0: reading never fails
    QTest::addColumn<qint64>("capacity"); // -1: the device takes everything
    QTest::addColumn<QString>("reason");

    QTest::newRow("read error on the first row") << 1 << qint64(-1) << "row cannot be read";
    // Beyond the first piece written: part of the rows has already gone to the device.
    QTest::newRow("read error deep in the rows") << 4000 << qint64(-1) << "row cannot be read";
    QTest::newRow("read error on the last row") << rowCount << qint64(-1) << "row cannot be read";
    QTest::newRow("device full at once") << 0 << qint64(0) << "the device is full";
    QTest::newRow("device full after the first piece")
        << 0 << qint64(70000) << "the device is full";
    QTest::newRow("device full on the last piece") << 0 << qint64(80000) << "the device is full";
}

void CsvExportTest::failures()
{
    QFETCH(int, failingRow);
    QFETCH(qint64, capacity);
    QFETCH(QString, reason);
    CsvRowStream rows(db, statement(failingRow), {});
    QVERIFY(rows.isValid());
    FailingDevice device(capacity < 0 ? std::numeric_limits<qint64>::max() : capacity);
    QVERIFY(device.open(QIODevice::WriteOnly));

    const Csv::ExportResult result =
        Csv::writeRows(rows, device, std::nullopt, QStringLiteral(","));

    QVERIFY(!result.written);
    QVERIFY(!result.cancelled);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    // Whatever went to the device is no complete export.
    QVERIFY(CsvReader::read(device.written, QLatin1Char(',')).rows.size() < rowCount);
}

void CsvExportTest::failedExportKeepsTheFile_data()
{
    QTest::addColumn<int>("failingRow");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("read error deep in the rows") << 4000 << false;
    QTest::newRow("cancelled after the first piece") << 0 << true;
}

// A complete export replaces the file; a failed or cancelled one leaves it byte for byte, and
// nothing beside it.
void CsvExportTest::failedExportKeepsTheFile()
{
    QFETCH(int, failingRow);
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    const QByteArray old("\"old\";\"content\"\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
    CsvRowStream rows(db, statement(failingRow), {});
    const Csv::ExportProgress progress = [cancel](qint64) { return !cancel; };

    const Csv::ExportResult result = Csv::exportToFile(rows, path, QStringList{QStringLiteral("N")},
                                                       QStringLiteral(";"), progress);

    QVERIFY(!result.written);
    QCOMPARE(result.cancelled, cancel);
    if (!cancel)
        QVERIFY2(result.error.contains(QLatin1String("row cannot be read")),
                 qPrintable(result.error));
    QCOMPARE(TestSupport::fileBytes(path), old);
    QCOMPARE(TestSupport::folderListing(dir.path()), QStringList{QStringLiteral("export.csv")});

    // The same export without the failure replaces it.
    CsvRowStream sound(db, statement(0), {});
    const Csv::ExportResult replaced =
        Csv::exportToFile(sound, path, std::nullopt, QStringLiteral(";"));
    QVERIFY2(replaced.written, qPrintable(replaced.error));
    QCOMPARE(CsvReader::read(TestSupport::fileBytes(path), QLatin1Char(';')).rows.size(), rowCount);
}

QTEST_APPLESS_MAIN(CsvExportTest)
#include "tst_csvexport.moc"
