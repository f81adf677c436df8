// The viewer's own layer over SQLite: values keep their storage class from a variant to the
// statement, errors are those of the call that failed, a commit that fails says so, and key lists
// read back what was written or say why a write failed.
#include "keylist.h"
#include "sqlite.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

class SqliteLayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bindsByStorageClass_data();
    void bindsByStorageClass();
    void errorsOfTheFailingCall();
    void failedCommitSaysSo();
    void keyListsReadBackWhatWasWritten();
    void keyListWriteFailureGivesTheSystemsReason();

private:
    QTemporaryDir dir;
};

void SqliteLayerTest::bindsByStorageClass_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("null") << QVariant() << "null" << QByteArray();
    QTest::newRow("null text") << QVariant(QString()) << "null" << QByteArray();
    QTest::newRow("empty text") << QVariant(QString::fromLatin1("", 0)) << "text" << QByteArray();
    QTest::newRow("integer") << QVariant(qlonglong(-9007199254740993)) << "integer"
                             << QByteArray("2D39303037313939323534373430393933");
    QTest::newRow("real") << QVariant(2.5) << "real" << QByteArray("322E35");
    QTest::newRow("blob spelled like a text")
        << QVariant(QByteArray("Alice")) << "blob" << QByteArray("416C696365");
    QTest::newRow("blob with a zero byte")
        << QVariant(QByteArray("\x00\xff", 2)) << "blob" << QByteArray("00FF");
    QTest::newRow("text") << QVariant(QStringLiteral("Zoë")) << "text" << QByteArray("5A6FC3AB");
}

// typeof() and hex() of the bound parameter, as SQLite itself sees it.
void SqliteLayerTest::bindsByStorageClass()
{
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QByteArray, hex);

    Sqlite::Error error;
    const Sqlite::Connection db = Sqlite::Connection::open(
        QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    QVERIFY(db);
    Sqlite::Statement statement =
        Sqlite::Statement::prepare(db.get(), QStringLiteral("SELECT typeof(?1), hex(?1)"), error);
    QVERIFY2(statement, qPrintable(error.text));
    statement.bindAll({value});
    QCOMPARE(statement.step(), SQLITE_ROW);
    QCOMPARE(
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0))),
        type);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 1))),
             hex);
}

// The error is taken at the call that failed: a later call that works does not change it.
void SqliteLayerTest::errorsOfTheFailingCall()
{
    Sqlite::Error error;
    const Sqlite::Connection db = Sqlite::Connection::open(
        QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    QVERIFY(db);
    const Sqlite::Statement bad =
        Sqlite::Statement::prepare(db.get(), QStringLiteral("SELECT * FROM nowhere"), error);
    QVERIFY(!bad);
    QVERIFY(db.exec("CREATE TABLE t (x)"));
    QCOMPARE(error.text, QStringLiteral("no such table: nowhere"));
    QCOMPARE(error.code, SQLITE_ERROR);

    Sqlite::Error missing;
    QVERIFY(!Sqlite::Connection::open(dir.filePath(QStringLiteral("none/x.sqlite")),
                                      SQLITE_OPEN_READONLY, missing));
    QCOMPARE(missing.text, QStringLiteral("unable to open database file"));
}

// A deferred constraint fails only at COMMIT: the commit says so with SQLite's reason, and the
// transaction's end rolls the changes back.
void SqliteLayerTest::failedCommitSaysSo()
{
    Sqlite::Error error;
    const Sqlite::Connection db =
        Sqlite::Connection::open(dir.filePath(QStringLiteral("commit.sqlite")),
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    QVERIFY(db);
    QVERIFY(db.exec("PRAGMA foreign_keys = ON; CREATE TABLE p (id PRIMARY KEY); "
                    "CREATE TABLE c (x REFERENCES p (id) DEFERRABLE INITIALLY DEFERRED)"));
    {
        Sqlite::Transaction transaction(db);
        QVERIFY(transaction.isActive());
        QVERIFY(db.exec("INSERT INTO c VALUES (1)"));
        QVERIFY(!transaction.commit());
        QCOMPARE(transaction.error().text, QStringLiteral("FOREIGN KEY constraint failed"));
    }
    QVERIFY(sqlite3_get_autocommit(db.get()));
    Sqlite::Statement count =
        Sqlite::Statement::prepare(db.get(), QStringLiteral("SELECT count(*) FROM c"), error);
    QCOMPARE(count.step(), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int64(count.get(), 0), 0);
}

// Keys come back in the order written, also across the writer's buffer, and past the end a read
// gives only what is there.
void SqliteLayerTest::keyListsReadBackWhatWasWritten()
{
    const QString file = dir.filePath(QStringLiteral("list.keys"));
    KeyListWriter writer(file);
    QString error;
    QVERIFY(writer.open(error));
    constexpr qint64 count = 20000;
    for (qint64 i = 0; i < count; ++i)
        QVERIFY(writer.append(i * 7 - 3, error));
    KeyListReader reader(file);
    // Not all flushed yet: what a reader sees is only whole keys.
    QVERIFY(qint64(reader.read(0, count).size()) < count);
    QVERIFY(writer.flush(error));
    QCOMPARE(writer.count(), count);
    const std::vector<qint64> middle = reader.read(9000, 3);
    QCOMPARE(middle, (std::vector<qint64>{62997, 63004, 63011}));
    QCOMPARE(reader.read(count - 2, 256).size(), size_t(2));
    QVERIFY(reader.read(count, 256).empty());
    QCOMPARE(QFileInfo(file).size(), count * 8);
}

// A list that meets the file size limit stops with the failing write's reason.
void SqliteLayerTest::keyListWriteFailureGivesTheSystemsReason()
{
    struct rlimit before
    {
    };
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 100 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

    KeyListWriter writer(dir.filePath(QStringLiteral("limited.keys")));
    QString error;
    bool written = writer.open(error);
    for (qint64 i = 0; written && i < 100000; ++i)
        written = writer.append(i, error);
    written = written && writer.flush(error);

    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(!written);
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
}

QTEST_GUILESS_MAIN(SqliteLayerTest)
#include "tst_sqlitelayer.moc"
