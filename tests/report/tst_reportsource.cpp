// The report source without a window: which column holds the rowid, which statements are read in
// ranges of rowids side by side and over which rowids, and how an open tells a file it cannot
// open from one it opened but cannot read.
#include "keycolumn.h"
#include "rangeplanning.h"
#include "reportfixtures.h"
#include "reportsource.h"
#include "reportstatements.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <optional>

using namespace ReportStatements;

namespace {

// Checks three steps on small SQLite databases: the choice of the rowid's column, the decision to
// split a statement into rowid ranges, and the opening of a file. Each test takes its cases from
// the data function of the same name. The last two work on files in a shared temporary directory,
// removed and written anew for each case, so no case sees the state of the one before. The columns
// here differ in collation and affinity because the planning cases depend on both.
constexpr char plainSchema[] = "id INTEGER PRIMARY KEY, datet TEXT, url TEXT, username TEXT, "
                               "callermac TEXT COLLATE NOCASE, weight REAL, size INTEGER";
// The planning cases take their limits from this number: 40 and 41 as the minimum of rowids, and
// 41 as the end of the ranges.
constexpr int fixtureRows = 40;

// Lets the smart pointer close the connection on every way out of a test, including the early
// return of a failed QVERIFY or QCOMPARE.
struct Closer
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

// A report at `path` of `fixtureRows` rows with the ids 1 to 40, under `schema` and `extra`
// (statements run after the rows: an index, a journal mode); null when it could not be written.
Connection makeReport(const QString &path, const QString &schema, const QString &extra = {},
                      const QString &encoding = {})
{
    // The cases reuse one path, and CREATE TABLE would fail on the table left by the case before.
    QFile::remove(path);
    sqlite3 *raw = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &raw) == SQLITE_OK;
    // Owned before the result is looked at, because sqlite3_open usually hands back a handle even
    // when it fails, and that one must be closed too.
    Connection db(raw);
    // The remainders give few distinct values: i % 3 makes u1 the user of 14 rows and u0 and u2 of
    // 13 each, and 1 + i % 28 stays within days 1 to 28. The size is not filled in and stays NULL.
    const QString rows =
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO access_report (id, datet, url, username, callermac, weight) SELECT i, "
            "printf('2026-03-%02d', 1 + i % 28), printf('http://h%d.example/', i % 5), "
            "printf('u%d', i % 3), printf('00:1a:%02x', i % 4), i * 0.5 FROM n")
            .arg(fixtureRows);
    if (!opened
        || (!encoding.isEmpty()
            && !TestSupport::execute(db.get(),
                                     QStringLiteral("PRAGMA encoding = '%1'").arg(encoding)))
        || !TestSupport::execute(db.get(),
                                 QStringLiteral("CREATE TABLE access_report (%1)").arg(schema))
        || !TestSupport::execute(db.get(), rows)
        || (!extra.isEmpty() && !TestSupport::execute(db.get(), extra)))
        return nullptr;
    return db;
}

// The planning's settings: `count` ranges from `minimumRows` rowids on, the rowid's column `key`.
RangePlanning::Settings with(int count, qint64 minimumRows, bool immutable, const char *key)
{
    return RangePlanning::Settings{count, minimumRows, immutable, QString::fromLatin1(key)};
}

} // namespace

// Lets a test data column hold the settings. The macro has to stand outside any namespace, hence
// its place after the unnamed one.
Q_DECLARE_METATYPE(RangePlanning::Settings)

class ReportSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void keyColumnChoice_data();
    void keyColumnChoice();
    void rangePlanning_data();
    void rangePlanning();
    void openTellsWhatFailed_data();
    void openTellsWhatFailed();

private:
    QTemporaryDir dir;
};

// An empty key column means that the rowid cannot be reached under any name.
void ReportSourceTest::keyColumnChoice_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("keyColumn");

    // Only a sole key declared exactly INTEGER PRIMARY KEY is another name for the rowid; the next
    // cases each miss that by one detail.
    QTest::newRow("id as the integer key") << "TABLE access_report (id INTEGER PRIMARY KEY, u)"
                                           << "id";
    QTest::newRow("id as a plain column") << "TABLE access_report (id INTEGER, u)"
                                          << "rowid";
    // A descending integer key is an ordinary column with an index of its own.
    QTest::newRow("id as a descending key")
        << "TABLE access_report (id INTEGER PRIMARY KEY DESC, u)"
        << "rowid";
    // INT gives the same affinity as INTEGER but not the alias: the key gets an index of its own
    // beside the rowid.
    QTest::newRow("id as a key of another type") << "TABLE access_report (id INT PRIMARY KEY, u)"
                                                 << "rowid";
    QTest::newRow("id in a key of two columns")
        << "TABLE access_report (id INTEGER, u, PRIMARY KEY (id, u))"
        << "rowid";
    // A real column named rowid hides the built-in name, so the next of SQLite's three names is
    // expected.
    QTest::newRow("a column named rowid") << "TABLE access_report (rowid TEXT, id TEXT)"
                                          << "_rowid_";
    QTest::newRow("every name of the rowid taken")
        << "TABLE access_report (rowid, _rowid_, oid, id TEXT)"
        << "";
    // The definition of id is the one that is accepted above, but in such a table it is an
    // ordinary primary key, with no rowid behind it.
    QTest::newRow("a table without rowid")
        << "TABLE access_report (id INTEGER PRIMARY KEY, u) WITHOUT ROWID"
        << "";
    QTest::newRow("a view") << "VIEW access_report AS SELECT 1 AS id, 2 AS u"
                            << "";
}

void ReportSourceTest::keyColumnChoice()
{
    QFETCH(QString, definition);
    QFETCH(QString, keyColumn);
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const Connection db(raw);
    QVERIFY(TestSupport::execute(db.get(), QStringLiteral("CREATE ") + definition));
    QCOMPARE(KeyColumn::chooseKeyColumn(db.get()), keyColumn);
    // The two functions must agree: id counts as the rowid exactly when it is the column chosen,
    // so also not when none is found.
    QCOMPARE(KeyColumn::idIsRowid(db.get()), keyColumn == QLatin1String("id"));
}

// Two statements, the users by count and the rows by address, are first shown to be read in
// ranges; most refusals then change one thing about them, so that the cause of a refusal is plain.
void ReportSourceTest::rangePlanning_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<SqlStatement>("statement");
    QTest::addColumn<RangePlanning::Settings>("settings");
    QTest::addColumn<bool>("ranged");

    const Order byCount{QString(countAlias), Qt::DescendingOrder};
    const SqlStatement users = valueCounts(QStringLiteral("username"), {}, byCount);
    const SqlStatement byAddress = entries(QStringLiteral("id, url, username"), {},
                                           {QStringLiteral("url"), Qt::AscendingOrder});
    // The minimum of 10 lies well below the 40 rows, so a refusal with these settings never comes
    // from the size of the report.
    const RangePlanning::Settings four = with(4, 10, false, "id");
    const QString schema = QString::fromLatin1(plainSchema);
    const QString none;

    QTest::newRow("users by count") << schema << none << none << users << four << true;
    QTest::newRow("users found by a part")
        << schema << none << none
        << valueCounts(QStringLiteral("username"),
                       {std::nullopt,
                        Search{QStringLiteral("username"), SearchMode::Like, QStringLiteral("u1")}},
                       byCount)
        << four << true;
    QTest::newRow("one range only")
        << schema << none << none << users << with(1, 10, false, "id") << false;
    // The limit is inclusive: 40 rowids meet a minimum of 40, and the next case fails with 41.
    QTest::newRow("just enough rowids")
        << schema << none << none << users << with(4, fixtureRows, false, "id") << true;
    QTest::newRow("too few rowids")
        << schema << none << none << users << with(4, fixtureRows + 1, false, "id") << false;
    // Connections of their own would each see their own state of a live log.
    QTest::newRow("write-ahead log")
        << schema << "PRAGMA journal_mode = WAL" << none << users << four << false;
    QTest::newRow("write-ahead log read as immutable")
        << schema << "PRAGMA journal_mode = WAL" << none << users << with(4, 10, true, "id")
        << true;
    QTest::newRow("UTF-16 report") << schema << none << "UTF-16le" << users << four << false;
    // Under NOCASE "AA" and "aa" are one value although their bytes differ, unlike in the username
    // column, which compares byte by byte.
    QTest::newRow("machines compared without case")
        << schema << none << none << valueCounts(QStringLiteral("callermac"), {}, byCount) << four
        << false;
    QTest::newRow("weights of real affinity")
        << schema << none << none << valueCounts(QStringLiteral("weight"), {}, byCount) << four
        << false;
    QTest::newRow("users counted from their index")
        << schema << "CREATE INDEX users ON access_report (username)" << none << users << four
        << false;
    QTest::newRow("rows by address") << schema << none << none << byAddress << four << true;
    QTest::newRow("rows by address, rowid by another name")
        << schema << none << none << byAddress << with(4, 10, false, "rowid") << false;
    QTest::newRow("rows by address from their index")
        << schema << "CREATE INDEX urls ON access_report (url)" << none << byAddress << four
        << false;
    // A rowid table is stored in the order of its rowid, so SQLite can walk it backwards and stop
    // as soon as enough rows are read.
    QTest::newRow("rows by id, which need no sort")
        << schema << none << none
        << entries(QStringLiteral("id, url"), {}, {QStringLiteral("id"), Qt::DescendingOrder})
        << four << false;
    // The same kind of order as above, but now rows have to be passed over to find the matches,
    // and no index helps with a text searched for in the middle of the address.
    QTest::newRow("searched rows by id, each range scanned for its first ones")
        << schema << none << none
        << entries(QStringLiteral("id, url"),
                   {std::nullopt,
                    Search{QStringLiteral("url"), SearchMode::Like, QStringLiteral("example")}},
                   {QStringLiteral("id"), Qt::AscendingOrder})
        << four << true;
    // An equality can be looked up in the index, whose entries for one address already stand in
    // rowid order, so there is neither a scan nor a sort to divide.
    QTest::newRow("searched rows by id from an index")
        << schema << "CREATE INDEX urls ON access_report (url)" << none
        << entries(QStringLiteral("id, url"),
                   {std::nullopt,
                    Search{QStringLiteral("url"), SearchMode::Exact, QStringLiteral("example")}},
                   {QStringLiteral("id"), Qt::AscendingOrder})
        << four << false;
    QTest::newRow("groups, read in ranges")
        << schema << none << none
        << groupedEntries(QStringLiteral("username"), {}, QStringLiteral("username"), byCount)
        << four << true;
}

// With ranges, they cover every rowid and the connection is left inside a read, which keeps a
// writer out while the ranges run; without, nothing is left open.
void ReportSourceTest::rangePlanning()
{
    QFETCH(QString, schema);
    QFETCH(QString, extra);
    QFETCH(QString, encoding);
    QFETCH(SqlStatement, statement);
    QFETCH(RangePlanning::Settings, settings);
    QFETCH(bool, ranged);
    const Connection db =
        makeReport(dir.filePath(QStringLiteral("planning.cvr")), schema, extra, encoding);
    // Keeps a fixture that could not be written apart from a planning that refuses.
    QVERIFY(db);

    const std::optional<RangeReads::Ranges> ranges =
        RangePlanning::rangesFor(db.get(), statement, settings);
    QCOMPARE(ranges.has_value(), ranged);
    // SQLite reports autocommit as 0 while a transaction is open, so this one comparison checks
    // both that ranges leave one open and that a refusal does not.
    QCOMPARE(sqlite3_get_autocommit(db.get()) == 0, ranged);
    if (ranges) {
        QCOMPARE(ranges->first, 1);
        // The end is exclusive: the ids 1 to 40 give 41.
        QCOMPARE(ranges->end, fixtureRows + 1);
        QCOMPARE(ranges->count, settings.count);
    }
}

// The contents name a kind of file: "report" and "other" stand for databases built by the test,
// empty for no file at all, and anything else is written out as plain text.
void ReportSourceTest::openTellsWhatFailed_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("keyColumn");

    QTest::newRow("a report") << QByteArray("report") << true << true << QString() << "id";
    QTest::newRow("no file") << QByteArray() << true << false << "unable to open database file"
                             << QString();
    QTest::newRow("no database") << QByteArray("plain text, no database") << true << true
                                 << "file is not a database" << QString();
    // Opening reads nothing: only the check finds what is wrong.
    QTest::newRow("no database, unchecked")
        << QByteArray("plain text, no database") << false << true << QString() << QString();
    QTest::newRow("no table") << QByteArray("other") << true << true
                              << "no such table: access_report" << QString();
}

void ReportSourceTest::openTellsWhatFailed()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, check);
    QFETCH(bool, connected);
    QFETCH(QString, error);
    QFETCH(QString, keyColumn);
    const QString path = dir.filePath(QStringLiteral("opened.cvr"));
    QFile::remove(path);
    if (contents == "report") {
        // The connection returned here is a temporary, closed again before the source opens the
        // file.
        QVERIFY(makeReport(path, QString::fromLatin1(plainSchema)));
    } else if (contents == "other") {
        QVERIFY(TestSupport::runSql(path, QStringLiteral("CREATE TABLE other (x)")));
    } else if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Repeated, the text is 2300 bytes long, more than the 100 bytes of an SQLite header, so
        // there is a whole header to reject. The file is closed at the end of this block, which
        // writes out what is buffered.
        QVERIFY(file.write(contents.repeated(100)) > 0);
    }

    ReportSource source;
    // Starts as the opposite of what is expected, so the test fails if open leaves it untouched.
    bool opened = !connected;
    QCOMPARE(source.open(path, check, opened), error);
    QCOMPARE(opened, connected);
    // Not the same as the flag above: text that fails the check was opened, yet the source keeps
    // no connection to it. Unchecked, the same text leaves no error and the connection stays.
    QCOMPARE(source.connection() != nullptr, error.isEmpty());
    QCOMPARE(source.keyColumn(), keyColumn);
    QCOMPARE(source.readCurrentReport().isEmpty(), error.isEmpty());
}

QTEST_GUILESS_MAIN(ReportSourceTest)
#include "tst_reportsource.moc"
