// Reports that another program writes while the window shows them: each table shows the rows as
// they were when its statement ran, all of them, and the next action shows the report as it is
// then. A report read as an immutable file is read afresh once it has changed.
#include "browsing.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

#include <cstdio>

#include <sqlite3.h>

#include <memory>

using Browsing::Session;

namespace {

const QString userCounts = QStringLiteral(
    "SELECT username, COUNT(*) FROM access_report GROUP BY username ORDER BY 2 DESC");
const QString entriesByDate =
    QString::fromLatin1(Browsing::entrySelect) + QStringLiteral(" ORDER BY datet");

// Rows `first` to `last` of a generated report; the spread of users changes with the id, so
// that appended rows change the counts.
QString rowsSql(int first, int last)
{
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
               "INSERT INTO access_report SELECT i, "
               "printf('2026-03-%02d %02d:%02d:%02d', 1 + i % 28, i % 24, i % 60, i % 59), "
               "printf('http://host%d.example.com/', i % 37), printf('10.0.%d.%d', i % 5, i % 250), "
               "printf('user%d', i % (23 + i / 20000)), printf('00:1a:2b:3c:%02x:%02x', i % 7, i % 200), "
               "CASE WHEN i % 3 THEN 'ALLOWED' ELSE 'DENIED' END, i * 17, 'text/html', "
               "printf('A-%d', i % 23), 'Name', 'Surname', printf('SID-%d', i), "
               "printf('page%d.html', i), 'GET', i % 10, 'news', i % 4, 200, 'Staff' FROM n")
        .arg(first)
        .arg(last);
}

// Another program's connection to the report, through the SQLite C API.
class Writer
{
public:
    explicit Writer(const QString &path) { open(path); }
    ~Writer() { close(); }
    void open(const QString &path)
    {
        close();
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK)
            qWarning("the writer cannot open %s", qPrintable(path));
    }
    bool run(const QString &sql)
    {
        char *error = nullptr;
        const bool done =
            sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!done)
            qWarning("writer: %s", error);
        sqlite3_free(error);
        return done;
    }
    // The last connection checkpoints its log into the file and removes it.
    void close()
    {
        sqlite3_close_v2(db);
        db = nullptr;
    }

private:
    sqlite3 *db = nullptr;
};

// A write-ahead-log report of `rows` rows written in commits of `perCommit` rows: with SQLite's
// automatic checkpoints, the file holds the rows up to the last checkpoint and the log the rest.
bool createReport(Writer &writer, int rows, int perCommit)
{
    const QStringList columns = TestSupport::reportColumns();
    if (!writer.run(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE access_report (%1)")
                        .arg(columns.join(QLatin1Char(',')))))
        return false;
    for (int first = 1; first <= rows; first += perCommit) {
        if (!writer.run(QStringLiteral("BEGIN; %1; COMMIT")
                            .arg(rowsSql(first, qMin(rows, first + perCommit - 1)))))
            return false;
    }
    return true;
}

// The report as it is, read without leaving anything beside it: a report without a log is read
// from a copy, since a read-only connection would create an empty log and its index beside it.
QList<QStringList> truth(const QString &path, const QString &sql)
{
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        return TestSupport::queryReport(path, sql);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.cvr"));
    if (!QFile::copy(path, copy))
        qWarning("cannot copy %s", qPrintable(path));
    return TestSupport::queryReport(copy, sql);
}

int count(const QString &path)
{
    return truth(path, QStringLiteral("SELECT COUNT(*) FROM access_report"))
        .value(0)
        .value(0)
        .toInt();
}

// The user presses Ctrl+End on the entry table until it has no more rows to fetch.
int scrollToTheEnd(const Session &session)
{
    QTableView *view = session.entryView;
    view->setFocus(Qt::OtherFocusReason);
    for (int press = 0; press < 1000 && view->model()->canFetchMore(QModelIndex()); ++press) {
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        TestSupport::waitUntilIdle(view);
    }
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    return view->model()->rowCount();
}

QString status(const Session &session)
{
    return session.window()->statusBar()->currentMessage();
}

// The next action on both tables: Show All counts the users again, a header click reads the
// entries sorted by date.
void nextAction(const Session &session)
{
    Browsing::click(session.filterShowAllButton);
    Browsing::clickHeader(session.entryView, 1);
}

} // namespace

class ChangingReportsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writerAppendsWhileOpen_data();
    void writerAppendsWhileOpen();
    void immutableReportRewritten_data();
    void immutableReportRewritten();
    void liveReportThroughALink();

private:
    TestSupport::IsolatedSettings settings;
};

void ChangingReportsTest::initTestCase()
{
    QVERIFY(sqlite3_threadsafe());
}

void ChangingReportsTest::writerAppendsWhileOpen_data()
{
    QTest::addColumn<int>("perCommit");
    QTest::addColumn<bool>("writerAway");
    QTest::addColumn<QString>("afterCommit");
    QTest::newRow("one commit, log kept") << 20000 << false << QString();
    QTest::newRow("commits of 1000 rows, log kept") << 1000 << false << QString();
    QTest::newRow("commits of 7 rows, log kept") << 7 << false << QString();
    QTest::newRow("commits of 1000 rows, log checkpointed")
        << 1000 << false << QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)");
    QTest::newRow("commits of 1000 rows, log truncated")
        << 1000 << false << QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)");
    // Opened without a log, the report is read as an immutable file; the appended rows are in
    // the log only, which such a read would never see.
    QTest::newRow("writer back after the open") << 1000 << true << QString();
}

// A producer keeps its report open with its log beside it and appends 500 rows while the window
// shows it. The shown rows are those of the statement's time, every one of them; the next action
// shows the appended rows too.
void ChangingReportsTest::writerAppendsWhileOpen()
{
    QFETCH(int, perCommit);
    QFETCH(bool, writerAway);
    QFETCH(QString, afterCommit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.cvr"));
    Writer writer(path);
    QVERIFY(createReport(writer, 20000, perCommit));
    if (writerAway)
        writer.close();
    QCOMPARE(QFileInfo::exists(path + QStringLiteral("-wal")), !writerAway);
    const QList<QStringList> before = truth(path, QString::fromLatin1(Browsing::entrySelect));
    const QList<QStringList> countsBefore = truth(path, userCounts);
    QCOMPARE(before.size(), 20000);

    Session session;
    Browsing::MessageBoxWatch boxes;
    session.open(path);
    if (writerAway)
        writer.open(path);
    QVERIFY(writer.run(QStringLiteral("BEGIN; %1; COMMIT").arg(rowsSql(20001, 20500))));
    if (!afterCommit.isEmpty())
        QVERIFY(writer.run(afterCommit));
    QCOMPARE(count(path), 20500);

    QCOMPARE(scrollToTheEnd(session), 20000);
    QCOMPARE(session.entryRows(), before);
    QVERIFY(Browsing::sameRowsInKeyOrder(session.filterRows(), countsBefore, 1));

    nextAction(session);
    QVERIFY2(status(session).isEmpty(), qPrintable(status(session)));
    QVERIFY(Browsing::sameRowsInKeyOrder(session.filterRows(), truth(path, userCounts), 1));
    QCOMPARE(scrollToTheEnd(session), count(path));
    QVERIFY(Browsing::sameRowsInKeyOrder(session.entryRows(), truth(path, entriesByDate), 1));
    QVERIFY2(boxes.titles().isEmpty(), qPrintable(boxes.titles().join(QLatin1Char(';'))));
}

void ChangingReportsTest::immutableReportRewritten_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<bool>("replaced");

    const QString append = QStringLiteral("BEGIN; %1; COMMIT").arg(rowsSql(3001, 3500));
    QTest::newRow("appends, log kept") << append << true << false;
    QTest::newRow("appends and closes") << append << false << false;
    QTest::newRow("deletes and closes")
        << QStringLiteral("DELETE FROM access_report WHERE id % 3 = 0") << false << false;
    QTest::newRow("rewrites in place and closes")
        << QStringLiteral("BEGIN; DELETE FROM access_report; %1; COMMIT").arg(rowsSql(5001, 8000))
        << false << false;
    QTest::newRow("replaced by another report") << QString() << false << true;
}

// A write-ahead-log report without a log is read as an immutable file. Another program writes it
// while the window shows it: the next action shows the report as it is then, without an error,
// and the viewer leaves the report's bytes as the writer left them.
void ChangingReportsTest::immutableReportRewritten()
{
    QFETCH(QString, sql);
    QFETCH(bool, staysOpen);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("finished.cvr"));
    {
        Writer producer(path);
        QVERIFY(createReport(producer, 3000, 3000));
    }
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));

    Session session;
    Browsing::MessageBoxWatch boxes;
    session.open(path);
    QCOMPARE(session.filterView->model()->rowCount(), truth(path, userCounts).size());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));

    std::unique_ptr<Writer> writer;
    if (replaced) {
        const QString other = dir.filePath(QStringLiteral("other.cvr"));
        {
            Writer producer(other);
            QVERIFY(createReport(producer, 1200, 1200));
        }
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData())
                == 0);
    } else {
        writer = std::make_unique<Writer>(path);
        QVERIFY(writer->run(sql));
        if (!staysOpen)
            writer.reset();
    }
    QCOMPARE(QFileInfo::exists(path + QStringLiteral("-wal")), staysOpen);
    const QByteArray written = TestSupport::fileBytes(path);

    nextAction(session);
    QVERIFY2(status(session).isEmpty(), qPrintable(status(session)));
    QVERIFY(Browsing::sameRowsInKeyOrder(session.filterRows(), truth(path, userCounts), 1));
    QCOMPARE(scrollToTheEnd(session), count(path));
    QVERIFY(Browsing::sameRowsInKeyOrder(session.entryRows(), truth(path, entriesByDate), 1));
    // The detail of the last row comes from the report as it is now.
    Browsing::pressRow(session.entryView, session.entryView->model()->rowCount() - 1);
    QVERIFY(session.detailTree->topLevelItemCount() > 0);
    QVERIFY2(boxes.titles().isEmpty(), qPrintable(boxes.titles().join(QLatin1Char(';'))));

    session.close();
    QCOMPARE(TestSupport::fileBytes(path), written);
    // Reading the changed report as an ordinary one leaves SQLite's empty log and its index
    // beside it; nothing of the viewer's is in them.
    if (!staysOpen && QFileInfo::exists(path + QStringLiteral("-wal")))
        QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
}

// A producer keeps its write-ahead-log report open, the last rows in the log only, and the report
// is opened through a symbolic link in another folder. The log is the one beside the file the
// link points to: every row shows, and an export onto that file's journal, which is not there,
// is refused, while the title names the link.
void ChangingReportsTest::liveReportThroughALink()
{
    const QString suffix = QStringLiteral("-journal");
    QTemporaryDir dir;
    QTemporaryDir links;
    const QString path = dir.filePath(QStringLiteral("live.cvr"));
    const QString link = links.filePath(QStringLiteral("linked.cvr"));
    Writer writer(path);
    QVERIFY(createReport(writer, 1000, 1000));
    QVERIFY(writer.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    QVERIFY(writer.run(QStringLiteral("BEGIN; %1; COMMIT").arg(rowsSql(1001, 1500))));
    QVERIFY(QFile::link(path, link));
    const QString log = path + QStringLiteral("-wal");
    QVERIFY(QFileInfo(log).size() > 0);
    const QByteArray logBytes = TestSupport::fileBytes(log);

    Session session;
    Browsing::MessageBoxWatch boxes;
    session.open(link);
    QCOMPARE(session.window()->windowTitle(),
             QStringLiteral("Corvane Report Viewer - ") + QFileInfo(link).absoluteFilePath());
    QCOMPARE(scrollToTheEnd(session), 1500);
    QVERIFY(Browsing::sameRows(session.entryRows(),
                               truth(path, QString::fromLatin1(Browsing::entrySelect))));

    const QString target = path + suffix;
    {
        OutputDriving::ModalScript script({OutputDriving::typeFileName(target)});
        session.exportAction->trigger();
        QVERIFY(TestSupport::waitUntilIdle(session.window()));
        QVERIFY(script.finished());
        QCOMPARE(script.unexpected(), QStringList());
    }
    QCOMPARE(status(session),
             QStringLiteral("Export to %1 failed: The file is the open report or one of its files.")
                 .arg(QDir::toNativeSeparators(target)));
    QCOMPARE(TestSupport::fileBytes(log), logBytes);
    QCOMPARE(QFileInfo::exists(path + QStringLiteral("-journal")), false);
    writer.close();
    QCOMPARE(count(path), 1500);
    QVERIFY2(boxes.titles().isEmpty(), qPrintable(boxes.titles().join(QLatin1Char(';'))));
}

QTEST_MAIN(ChangingReportsTest)
#include "tst_changingreports.moc"
