// How a report file is opened: by its path, or as an immutable file when it is in write-ahead-log
// mode with nothing beside it that holds rows; and which files would make the open wait.
#include "browsingdata.h"
#include "reportconnection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// The rows SQLite reads through a database name and URI flag as the connection gets them.
int rowCount(const QString &databaseName, bool uri)
{
    sqlite3 *db = nullptr;
    int rows = -1;
    const int flags = SQLITE_OPEN_READONLY | (uri ? SQLITE_OPEN_URI : 0);
    if (sqlite3_open_v2(QFile::encodeName(databaseName).constData(), &db, flags, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM access_report", -1, &statement, nullptr)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return rows;
}

} // namespace

class ConnectionParametersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openParameters_data();
    void openParameters();
    void opensWithoutWaiting_data();
    void opensWithoutWaiting();
};

void ConnectionParametersTest::openParameters_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("writeAheadLog");
    QTest::addColumn<QStringList>("sideFiles"); // empty files made beside the report
    QTest::addColumn<bool>("immutable");

    const QString plain = QStringLiteral("report.cvr");
    QTest::newRow("rollback journal") << plain << false << QStringList() << false;
    QTest::newRow("rollback journal with -journal")
        << plain << false << QStringList{"-journal"} << false;
    QTest::newRow("write-ahead log, nothing beside") << plain << true << QStringList() << true;
    QTest::newRow("write-ahead log with -wal") << plain << true << QStringList{"-wal"} << false;
    // A hot journal beside a write-ahead-log file holds rows an immutable open would not see.
    QTest::newRow("write-ahead log with -journal")
        << plain << true << QStringList{"-journal"} << false;
    QTest::newRow("write-ahead log with -wal and -journal")
        << plain << true << QStringList{"-wal", "-journal"} << false;
    // The index holds no rows.
    QTest::newRow("write-ahead log with -shm only") << plain << true << QStringList{"-shm"} << true;
    QTest::newRow("spaces") << "my reports/access report.cvr" << true << QStringList() << true;
    QTest::newRow("percent") << "100% done/50%20off.cvr" << true << QStringList() << true;
    QTest::newRow("hash") << "#1/report#2.cvr" << true << QStringList() << true;
    QTest::newRow("question mark") << "what?/report?x=1.cvr" << true << QStringList() << true;
    QTest::newRow("all of them, rollback journal")
        << "a b%#?/c d%#?.cvr" << false << QStringList() << false;
}

void ConnectionParametersTest::openParameters()
{
    QFETCH(QString, fileName);
    QFETCH(bool, writeAheadLog);
    QFETCH(QStringList, sideFiles);
    QFETCH(bool, immutable);
    const QList<TestSupport::ReportRow> rows = TestSupport::sampleRows();
    Browsing::Report report(rows, TestSupport::reportColumns(), fileName);
    QVERIFY(report.isValid());
    if (writeAheadLog)
        QVERIFY(Browsing::makeWriteAheadLog(report.path()));
    for (const QString &suffix : sideFiles)
        QVERIFY(touch(report.path() + suffix));

    const ReportConnection::OpenParameters parameters =
        ReportConnection::openParameters(report.path());

    QCOMPARE(parameters.immutable, immutable);
    if (immutable) {
        // An address of the whole path, whatever it holds, with the immutable flag as its query.
        const QUrl url(parameters.databaseName, QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(parameters.databaseName));
        QCOMPARE(url.scheme(), QStringLiteral("file"));
        QCOMPARE(url.toLocalFile(), QFileInfo(report.path()).absoluteFilePath());
        QCOMPARE(QUrlQuery(url).queryItems(),
                 (QList<std::pair<QString, QString>>{
                     {QStringLiteral("immutable"), QStringLiteral("1")}}));
        QVERIFY(!url.hasFragment());
    } else {
        QCOMPARE(parameters.databaseName, report.path());
    }
    // SQLite itself reads every row through the name.
    QCOMPARE(rowCount(parameters.databaseName, immutable), int(rows.size()));
    // And the immutable open created nothing beside the report.
    if (immutable)
        QVERIFY(!QFileInfo::exists(report.path() + QStringLiteral("-wal")));
}

void ConnectionParametersTest::opensWithoutWaiting_data()
{
    QTest::addColumn<QString>("pipe"); // the suffix of the named pipe; null: none
    QTest::addColumn<bool>("writeAheadLog");
    QTest::addColumn<bool>("withoutWaiting");

    QTest::newRow("plain file") << QString() << false << true;
    QTest::newRow("write-ahead log") << QString() << true << true;
    QTest::newRow("report is a named pipe") << "" << false << false;
    QTest::newRow("-journal is a named pipe") << "-journal" << false << false;
    QTest::newRow("-wal is a named pipe") << "-wal" << true << false;
}

void ConnectionParametersTest::opensWithoutWaiting()
{
    QFETCH(QString, pipe);
    QFETCH(bool, writeAheadLog);
    QFETCH(bool, withoutWaiting);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.cvr"));
    if (pipe.isNull() || !pipe.isEmpty()) {
        QVERIFY(TestSupport::writeReport(path, TestSupport::sampleRows()));
        if (writeAheadLog)
            QVERIFY(Browsing::makeWriteAheadLog(path));
    }
    if (!pipe.isNull())
        QVERIFY(makeFifo(path + pipe));

    QCOMPARE(ReportConnection::opensWithoutWaiting(path), withoutWaiting);
    // A report in a named pipe is never taken for an immutable file.
    if (!withoutWaiting)
        QVERIFY(!ReportConnection::openParameters(path).immutable);
}

QTEST_APPLESS_MAIN(ConnectionParametersTest)
#include "tst_connectionparameters.moc"
