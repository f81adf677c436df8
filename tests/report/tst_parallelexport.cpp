// The export of report rows formatted on several threads: the same bytes whatever the number of
// threads, for the open's view and a sorted one, checked against a file written here in one
// pass through SQLite's C API; a Cancel while the threads read writes no file.
#include "chunkplan.h"
#include "keylist.h"
#include "reportcatalogue.h"
#include "reportfixtures.h"
#include "reportstatements.h"
#include "statementgate.h"
#include "statementworker.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace {

using TestSupport::eventuallyMs;

// Rows with every kind of value an export meets, enough of them for many chunks of a few pages:
// quotes, line breaks, separators, NULLs, empty text, BLOBs (with a NUL byte among them), REALs
// and non-ASCII text, a username of few values for ties, and gaps in the rowids.
constexpr char fixtureRows[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
    "INSERT INTO access_report (rowid, id, datet, url, callerip, username, callermac, action, size,\n"
    "                           mimetype)\n"
    "SELECT i * 3 + (i / 500) * 1000, i * 10,\n"
    "       CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN i * 0.125 WHEN 2 THEN 1e20 * i\n"
    "                  WHEN 3 THEN 0.1 + i ELSE '2024-01-02 03:04:' || i END,\n"
    "       CASE i % 4 WHEN 0 THEN 'say \"hi\" \"\"twice\"\"' || i WHEN 1 THEN 'a;b,c' || char(10) || 'd' || i\n"
    "                  WHEN 2 THEN 'Grüße, Ølstue, 東京 ' || i ELSE NULL END,\n"
    "       CASE i % 3 WHEN 0 THEN x'0001226869' WHEN 1 THEN CAST('Ünï \"blob\" ' || i AS BLOB)\n"
    "                  ELSE '10.0.0.' || (i % 7) END,\n"
    "       'user' || (i % 17), '', CASE i % 2 WHEN 0 THEN '\"' ELSE 'GET' END,\n"
    "       CASE i % 3 WHEN 0 THEN i * 1000 WHEN 1 THEN -i * 0.5 ELSE NULL END,\n"
    "       'text/' || char(10) || 'x' FROM n;\n"
    "DELETE FROM access_report WHERE id % 70 = 0;\n";

// `wal`: the report keeps a write-ahead log, in which each connection reads a moment of its own.
bool writeFixture(const QString &path, bool wal)
{
    if (!TestSupport::writeReport(path, {}))
        return false;
    sqlite3 *db = nullptr;
    const bool written =
        sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, fixtureRows, nullptr, nullptr, nullptr) == SQLITE_OK
        && (!wal
            || sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr)
                   == SQLITE_OK);
    if (!written)
        qWarning("SQLite: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
    return written;
}

void appendField(QByteArray &csv, const char *text, int size)
{
    csv += '"';
    for (int i = 0; i < size; ++i) {
        csv += text[i];
        if (text[i] == '"')
            csv += '"';
    }
    csv += '"';
}

struct Csv
{
    QByteArray bytes;
    qint64 rows = 0;
};

// The CSV of `sql`'s columns after the first, each value's text as SQLite gives it, with a header
// line of their names, ';' between fields: written in one pass, independently of the program.
Csv expectedCsv(const QString &report, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    Csv expected;
    QByteArray &csv = expected.bytes;
    if (sqlite3_open_v2(QFile::encodeName(report).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    const int columns = sqlite3_column_count(statement);
    for (int step = SQLITE_ROW, row = -1; step == SQLITE_ROW;
         step = sqlite3_step(statement), ++row) {
        for (int column = 1; column < columns; ++column) {
            if (column > 1)
                csv += ';';
            if (row < 0) {
                const char *name = sqlite3_column_name(statement, column);
                appendField(csv, name, int(std::strlen(name)));
                continue;
            }
            const auto *text =
                reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            appendField(csv, text ? text : "", sqlite3_column_bytes(statement, column));
        }
        csv += '\n';
        expected.rows = row + 1;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return expected;
}

QStringList headerOf(const QString &columns)
{
    QStringList header = columns.split(QStringLiteral(", "));
    header.removeFirst();
    return header;
}

bool openReport(StatementWorker &worker, const QString &path)
{
    QSignalSpy opened(&worker, &StatementWorker::opened);
    worker.open(path, true);
    return QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, eventuallyMs)
           && opened.first().at(1).toString().isEmpty();
}

// Makes the view of `statement` and gives its table, or nothing when it failed.
QString makeView(StatementWorker &worker, const SqlStatement &statement)
{
    QSignalSpy finished(&worker, &StatementWorker::tableFinished);
    const quint64 id = worker.runTable(statement);
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, eventuallyMs))
        return {};
    const QList<QVariant> result = finished.first();
    return result.at(0).toULongLong() == id && result.at(4).toString().isEmpty()
               ? result.at(1).toString()
               : QString();
}

struct Exported
{
    bool written = false;
    qint64 rows = -1;
    QString error;
    bool cancelled = false;
};

// Asks for the export and waits for its end; `whileRunning` runs once it was asked for.
Exported exportView(StatementWorker &worker, const ResultSource &source, const QString &file,
                    const std::function<void()> &whileRunning = {})
{
    QSignalSpy finished(&worker, &StatementWorker::exportFinished);
    const quint64 id = worker.exportResult(
        source, file, headerOf(QString(ReportCatalogue::entryColumns)), QStringLiteral(";"));
    if (whileRunning)
        whileRunning();
    Exported result;
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, eventuallyMs)
        || finished.first().at(0).toULongLong() != id) {
        result.error = QStringLiteral("no end");
        return result;
    }
    const QList<QVariant> end = finished.first();
    return {end.at(1).toBool(), end.at(2).toLongLong(), end.at(3).toString(), end.at(4).toBool()};
}

bool isChunkRead(const char *, const char *sql)
{
    return std::strstr(sql, "BETWEEN ?1 AND ?2") != nullptr;
}

} // namespace

class ParallelExportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameBytesWhateverTheThreads_data();
    void sameBytesWhateverTheThreads();
    void cancelWritesNoFile();
    void whileTheKeysAreListed();
    void tableOrderChunks_data();
    void tableOrderChunks();

private:
    QTemporaryDir dir;
    QString report;
    QString walReport;
};

void ParallelExportTest::initTestCase()
{
    QVERIFY(StatementGate::install(64));
    QVERIFY(dir.isValid());
    report = dir.filePath(QStringLiteral("report.cvr"));
    QVERIFY(writeFixture(report, false));
    walReport = dir.filePath(QStringLiteral("wal.cvr"));
    QVERIFY(writeFixture(walReport, true));
}

void ParallelExportTest::sameBytesWhateverTheThreads_data()
{
    QTest::addColumn<bool>("wal");
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("chunkRows");
    QTest::addColumn<SqlStatement>("view");
    QTest::addColumn<QString>("expected");
    const QString columns(ReportCatalogue::entryColumns);
    const SqlStatement open = ReportStatements::allEntries(columns);
    const QString tableOrder =
        QStringLiteral("SELECT %1 FROM access_report ORDER BY rowid").arg(columns);
    const SqlStatement sorted =
        ReportStatements::entries(columns, {}, {QStringLiteral("username"), Qt::DescendingOrder});
    const QString byUser =
        QStringLiteral("SELECT %1 FROM access_report ORDER BY username DESC, id").arg(columns);
    // Chunks of one page: many more chunks than threads, so that each thread takes several and
    // the slots are reused.
    const qint64 page = 256;
    for (const int threads : {1, 2, 7}) {
        QTest::addRow("open's view, %d thread(s)", threads)
            << false << threads << page << open << tableOrder;
        QTest::addRow("sorted view, %d thread(s)", threads)
            << false << threads << page << sorted << byUser;
    }
    // Pages cut into ranges of rowids, and the key list into as small pieces.
    QTest::newRow("open's view, chunks within a page") << false << 7 << 16LL << open << tableOrder;
    QTest::newRow("sorted view, chunks of a few keys") << false << 7 << 16LL << sorted << byUser;
    // One thread reads it all, whatever the number asked for.
    QTest::newRow("write-ahead log, open's view") << true << 7 << page << open << tableOrder;
    QTest::newRow("write-ahead log, sorted view") << true << 7 << page << sorted << byUser;
}

void ParallelExportTest::sameBytesWhateverTheThreads()
{
    QFETCH(bool, wal);
    QFETCH(int, threads);
    QFETCH(qint64, chunkRows);
    QFETCH(SqlStatement, view);
    QFETCH(QString, expected);
    const QString path = wal ? walReport : report;
    const Csv oracle = expectedCsv(path, expected);
    QVERIFY(oracle.rows > 2000);

    StatementWorker worker(dir.filePath(QStringLiteral("scratch")));
    worker.setExportThreads(threads, chunkRows);
    QVERIFY(openReport(worker, path));
    const QString table = makeView(worker, view);
    QVERIFY(!table.isEmpty());
    const QString file = dir.filePath(QStringLiteral("export.csv"));
    QFile::remove(file);
    const Exported exported = exportView(worker, worker.sourceOf(table), file);
    QCOMPARE(exported.error, QString());
    QVERIFY(exported.written);
    QCOMPARE(exported.rows, oracle.rows);
    const QByteArray bytes = TestSupport::fileBytes(file);
    QCOMPARE(bytes.size(), oracle.bytes.size());
    QVERIFY(bytes == oracle.bytes);
}

// The threads are held inside their first chunks until the Cancel: the export ends cancelled,
// and neither the file nor anything beside it is written.
void ParallelExportTest::cancelWritesNoFile()
{
    StatementWorker worker(dir.filePath(QStringLiteral("scratch")));
    worker.setExportThreads(4, 256);
    QVERIFY(openReport(worker, report));
    const QString table =
        makeView(worker, ReportStatements::allEntries(QString(ReportCatalogue::entryColumns)));
    QVERIFY(!table.isEmpty());
    const QString folder = dir.filePath(QStringLiteral("cancelled"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("export.csv"));

    StatementGate::Hold held(isChunkRead);
    const Exported exported = exportView(worker, worker.sourceOf(table), file, [&] {
        QVERIFY(QTest::qWaitFor([&held] { return held.waiting() > 0; }, eventuallyMs));
        worker.cancelAll();
    });
    QVERIFY(held.heldSoFar() > 0);
    QVERIFY(exported.cancelled);
    QVERIFY(!exported.written);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(TestSupport::folderListing(folder), QStringList());
}

// An export asked for while its view's keys are still being listed (by the view's own worker,
// held here) writes every row of the view all the same, not those of the list so far.
void ParallelExportTest::whileTheKeysAreListed()
{
    const QString columns(ReportCatalogue::entryColumns);
    const Csv oracle = expectedCsv(
        report,
        QStringLiteral("SELECT %1 FROM access_report ORDER BY username DESC, id").arg(columns));
    StatementWorker lister(dir.filePath(QStringLiteral("scratch")));
    StatementWorker exporter(dir.filePath(QStringLiteral("export")));
    QVERIFY(openReport(lister, report));
    QVERIFY(openReport(exporter, report));
    StatementGate::Hold listing([](const char *, const char *sql) {
        return std::strncmp(sql, "SELECT rowid FROM access_report", 31) == 0;
    });
    QSignalSpy listed(&lister, &StatementWorker::tableFinished);
    const quint64 id = lister.runTable(
        ReportStatements::entries(columns, {}, {QStringLiteral("username"), Qt::DescendingOrder}));
    QVERIFY(QTest::qWaitFor([&listing] { return listing.waiting() > 0; }, eventuallyMs));
    const ResultSource source = lister.sourceOf(QStringLiteral("r%1").arg(id));
    QCOMPARE(source.kind, ResultSource::Kind::Keys);

    const QString file = dir.filePath(QStringLiteral("while-listing.csv"));
    const Exported exported = exportView(exporter, source, file);
    listing.release();
    QCOMPARE(exported.error, QString());
    QVERIFY(exported.written);
    QCOMPARE(exported.rows, oracle.rows);
    QVERIFY(TestSupport::fileBytes(file) == oracle.bytes);
    QVERIFY(QTest::qWaitFor([&listed] { return !listed.isEmpty(); }, eventuallyMs));
}

// The chunks of the table order: whole pages of the open's page starts, pages cut smaller for
// small chunks, and the rowids past the last page start (rows the open has not counted yet)
// cut as if each were a row, however wide their span.
void ParallelExportTest::tableOrderChunks_data()
{
    QTest::addColumn<qint64>("notedRows");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("chunkRows");
    QTest::addColumn<qint64>("chunks");
    QTest::newRow("every row counted") << 10240LL << 1LL << 10240LL << 1024LL << 10LL;
    QTest::newRow("none counted yet") << 0LL << 1LL << 10240LL << 1024LL << 10LL;
    QTest::newRow("a few pages counted") << 1024LL << 1LL << 10240LL << 1024LL << 10LL;
    QTest::newRow("chunks within a page") << 512LL << 1LL << 512LL << 16LL << 32LL;
    QTest::newRow("rows removed past the last page start") << 600LL << 1LL << 520LL << 256LL << 3LL;
    constexpr qint64 quarter = std::numeric_limits<qint64>::max() / 2;
    QTest::newRow("rowids across most of their range")
        << 0LL << -quarter << quarter << 1024LL << 65536LL;
}

void ParallelExportTest::tableOrderChunks()
{
    QFETCH(qint64, notedRows);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, chunkRows);
    QFETCH(qint64, chunks);
    TableOrderIndex index;
    // Dense rowids from `first`.
    for (qint64 row = 0; row < notedRows; ++row)
        index.noteRow(row, first + row);
    const ChunkPlan plan = ChunkPlan::tableOrder(QString(), &index, first, last, chunkRows);
    QCOMPARE(plan.chunkCount(), chunks);
    QCOMPARE(plan.bounds.front(), std::numeric_limits<qint64>::min());
    for (size_t i = 1; i < plan.bounds.size(); ++i)
        QVERIFY2(plan.bounds[i - 1] < plan.bounds[i], qPrintable(QString::number(i)));
}

QTEST_GUILESS_MAIN(ParallelExportTest)
#include "tst_parallelexport.moc"
