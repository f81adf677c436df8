// The report library's checks of files: which export targets are refused, whether an opened
// report can be read, and whether a report has changed since it was opened.
#include "browsingdata.h"
#include "exporttarget.h"
#include "reportconnection.h"
#include "reportfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <unistd.h>

#include <memory>

namespace {

const QString openReport = QStringLiteral("The file is the open report or one of its files.");
const QString notRegular = QStringLiteral("The file is not a regular file.");

// Opens the report as the viewer does: read-only, by the name it is opened with, with the
// viewer's busy timeout. Null when SQLite cannot open it.
sqlite3 *openAsTheViewer(const QString &path)
{
    const ReportConnection::OpenParameters parameters = ReportConnection::openParameters(path);
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READONLY | (parameters.immutable ? SQLITE_OPEN_URI : 0);
    if (sqlite3_open_v2(QFile::encodeName(parameters.databaseName).constData(), &db, flags, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, ReportConnection::lockWaitMs);
    return db;
}

// Another program's connection to the report.
class Writer
{
public:
    explicit Writer(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr)
            != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Writer() { close(); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    bool execute(const QString &sql)
    {
        return db
               && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr)
                      == SQLITE_OK;
    }
    void close()
    {
        sqlite3_close(db);
        db = nullptr;
    }

private:
    sqlite3 *db = nullptr;
};

} // namespace

class ReportFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportTargetRefusal_data();
    void exportTargetRefusal();
    void sideFilesRefusedByName_data();
    void sideFilesRefusedByName();
    void readProblemOfALockedReport();
    void signatureFollowsWriters_data();
    void signatureFollowsWriters();
};

void ReportFilesTest::exportTargetRefusal_data()
{
    QTest::addColumn<QString>("target"); // a name in the report's folder
    QTest::addColumn<QString>("reason"); // empty: none

    QTest::newRow("new file") << "new.csv" << QString();
    QTest::newRow("existing file") << "old.csv" << QString();
    QTest::newRow("the report") << "report.cvr" << openReport;
    QTest::newRow("the report by another path") << "./sub/../report.cvr" << openReport;
    QTest::newRow("symbolic link to the report") << "link.cvr" << openReport;
    QTest::newRow("hard link to the report") << "hard.cvr" << openReport;
    QTest::newRow("journal") << "report.cvr-journal" << openReport;
    QTest::newRow("log") << "report.cvr-wal" << openReport;
    QTest::newRow("log index") << "report.cvr-shm" << openReport;
    QTest::newRow("link to the log") << "wal-link" << openReport;
    QTest::newRow("copy of the report") << "copy.cvr" << QString();
    QTest::newRow("device node") << "device" << notRegular;
    QTest::newRow("named pipe") << "pipe" << notRegular;
    QTest::newRow("socket") << "socket" << notRegular;
    QTest::newRow("folder") << "sub" << notRegular;
}

void ReportFilesTest::exportTargetRefusal()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.cvr"));
    QVERIFY(TestSupport::writeReport(report, Browsing::browseRows()));
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        QFile side(report + QLatin1String(suffix));
        QVERIFY(side.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile old(dir.filePath(QStringLiteral("old.csv")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("a\n") == 2);
    old.close();
    QVERIFY(QFile::copy(report, dir.filePath(QStringLiteral("copy.cvr"))));
    QVERIFY(QFile::link(report, dir.filePath(QStringLiteral("link.cvr"))));
    QVERIFY(QFile::link(report + QStringLiteral("-wal"), dir.filePath(QStringLiteral("wal-link"))));
    QCOMPARE(::link(QFile::encodeName(report).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("hard.cvr"))).constData()),
             0);
    QVERIFY(TestSupport::makeSpecialFile(dir.filePath(QStringLiteral("pipe")),
                                         TestSupport::SpecialFile::NamedPipe));
    if (target == QLatin1String("socket")
        && !TestSupport::makeSpecialFile(dir.filePath(target), TestSupport::SpecialFile::Socket))
        QSKIP("no socket can be made here");
    if (target == QLatin1String("device")
        && !TestSupport::makeSpecialFile(dir.filePath(target),
                                         TestSupport::SpecialFile::CharacterDevice))
        QSKIP("no device node can be made here (that needs root)");

    const QString path = dir.filePath(target);
    const std::optional<QString> refusal = ExportTarget::refusal(path, report);
    QCOMPARE(refusal.value_or(QString()), reason);
    // Without an open report only the kind of file counts.
    if (reason == openReport)
        QVERIFY(!ExportTarget::refusal(path, QString()));
}

void ReportFilesTest::sideFilesRefusedByName_data()
{
    QTest::addColumn<QString>("target");      // under the test's folder: "data/" holds the report,
                                              // "links/" the link the report is opened by
    QTest::addColumn<bool>("canonicalGiven"); // the window's path resolved at open, or none
    QTest::addColumn<bool>("refused");

    QTest::newRow("the log beside the file") << "data/report.cvr-wal" << true << true;
    QTest::newRow("the log, resolved now") << "data/report.cvr-wal" << false << true;
    QTest::newRow("a journal not there yet") << "data/report.cvr-journal" << true << true;
    QTest::newRow("a log index not there yet") << "data/report.cvr-shm" << false << true;
    QTest::newRow("a journal beside the link") << "links/linked.cvr-journal" << true << true;
    QTest::newRow("through a linked folder") << "folder-link/report.cvr-journal" << true << true;
    QTest::newRow("a dangling link to the journal") << "links/dangling" << true << true;
    QTest::newRow("a new file beside the report") << "data/report.cvr-journal.csv" << true << false;
    QTest::newRow("another report's journal") << "data/other.cvr-journal" << true << false;
}

// The report is opened through a link in another folder; its side files beside the file the
// link points to are refused by name before they exist, whatever path reaches them.
void ReportFilesTest::sideFilesRefusedByName()
{
    QFETCH(QString, target);
    QFETCH(bool, canonicalGiven);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("links")));
    const QString report = dir.filePath(QStringLiteral("data/report.cvr"));
    const QString link = dir.filePath(QStringLiteral("links/linked.cvr"));
    QVERIFY(TestSupport::writeReport(report, Browsing::browseRows()));
    QFile log(report + QStringLiteral("-wal"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(report, link));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("data")),
                        dir.filePath(QStringLiteral("folder-link"))));
    QVERIFY(QFile::link(report + QStringLiteral("-journal"),
                        dir.filePath(QStringLiteral("links/dangling"))));

    const std::optional<QString> refusal =
        ExportTarget::refusal(dir.filePath(target), link,
                              canonicalGiven ? ReportConnection::canonicalPath(link) : QString());
    QCOMPARE(refusal.value_or(QString()), refused ? openReport : QString());
}

// A program that holds the report locked keeps it from being read; the check waits for the lock
// for the viewer's whole busy timeout (a loaded machine can only make that later) and then names
// it. Once the lock goes, the same connection reads.
void ReportFilesTest::readProblemOfALockedReport()
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        QSKIP("no sqlite3 shell to hold the lock");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.cvr"));
    QVERIFY(TestSupport::writeReport(path, Browsing::browseRows()));
    QCOMPARE(ReportConnection::readProblem(nullptr), QStringLiteral("The report is not open."));
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(openAsTheViewer(path),
                                                                &sqlite3_close);
    QVERIFY(db);
    QCOMPARE(ReportConnection::readProblem(db.get()), QString());

    QProcess holder;
    holder.start(shell, {path});
    QVERIFY(holder.waitForStarted());
    holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    QVERIFY(QTest::qWaitFor(
        [&] {
            return holder.readAllStandardOutput().contains("locked")
                   || holder.state() != QProcess::Running;
        },
        TestSupport::eventuallyMs));
    QCOMPARE(holder.state(), QProcess::Running);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> locked(openAsTheViewer(path),
                                                                    &sqlite3_close);
    QVERIFY(locked);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ReportConnection::readProblem(locked.get()), QStringLiteral("database is locked"));
    QVERIFY2(timer.elapsed() >= ReportConnection::lockWaitMs - 50,
             qPrintable(QStringLiteral("gave up after %1 ms").arg(timer.elapsed())));

    holder.write("ROLLBACK;\n.quit\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    QCOMPARE(ReportConnection::readProblem(locked.get()), QString());
}

void ReportFilesTest::signatureFollowsWriters_data()
{
    QTest::addColumn<bool>("writeAheadLog");
    QTest::addColumn<QString>("writer"); // statements of another program; empty: none
    QTest::addColumn<bool>("changed");

    QTest::newRow("untouched") << false << QString() << false;
    QTest::newRow("untouched log report") << true << QString() << false;
    QTest::newRow("reading only") << false << "SELECT COUNT(*) FROM access_report" << false;
    QTest::newRow("row added") << false
                               << "INSERT INTO access_report (id, username) VALUES (900, 'new')"
                               << true;
    QTest::newRow("value changed in place")
        << false << "UPDATE access_report SET username = 'x' WHERE id = 1" << true;
    QTest::newRow("row added to a log report")
        << true << "INSERT INTO access_report (id, username) VALUES (900, 'new')" << true;
    QTest::newRow("log report checkpointed")
        << true
        << "INSERT INTO access_report (id, username) VALUES (900, 'new'); PRAGMA wal_checkpoint"
        << true;
}

void ReportFilesTest::signatureFollowsWriters()
{
    QFETCH(bool, writeAheadLog);
    QFETCH(QString, writer);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.cvr"));
    QVERIFY(TestSupport::writeReport(path, Browsing::browseRows()));
    if (writeAheadLog)
        QVERIFY(Browsing::makeWriteAheadLog(path));

    const ReportConnection::FileSignature before = ReportConnection::signature(path);
    QVERIFY(before.exists);
    QVERIFY(before.changeCounter > 0);
    QCOMPARE(ReportConnection::signature(path), before);
    // While the other program is still connected (a log report's rows may then be in its log
    // only) and once it has gone.
    Writer other(path);
    if (!writer.isEmpty())
        QVERIFY(other.execute(writer));
    QCOMPARE(ReportConnection::changedSince(before), changed);
    other.close();
    QCOMPARE(ReportConnection::changedSince(before), changed);
}

QTEST_GUILESS_MAIN(ReportFilesTest)
#include "tst_reportfiles.moc"
