// A value read from the counts and pressed lists exactly its own rows, whatever its storage
// class: a blob beside the text of the same bytes, a REAL beside the text it prints as, text that
// is not valid UTF-8, on both ways of counting (one statement, ranges of rowids side by side,
// which a column of text or integer affinity allows); the entries' first screen may come from
// ranges too, which bind the value the same way. The rows are checked against the
// report read through SQLite's C API, without any binding.
#include "reportfixtures.h"
#include "reportstatements.h"
#include "resultmodel.h"
#include "sqlitevalue.h"
#include "statementworker.h"
#include "workerresults.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using namespace ReportStatements;
using SqliteValue::Value;

namespace {

// The user names as SQL literals, with their number of rows. Without a declared type each keeps
// its storage class; a declared type turns some into another class.
const QList<QPair<QString, int>> userValues = {
    {QStringLiteral("x'416c696365'"), 3},
    {QStringLiteral("'Alice'"), 10},
    {QStringLiteral("CAST(x'00ff' AS TEXT)"), 2},
    {QStringLiteral("x'00ff'"), 1},
    {QStringLiteral("CAST(x'80' AS TEXT)"), 3},
    {QStringLiteral("CAST(x'c328' AS TEXT)"), 4},
    {QStringLiteral("0.0"), 2},
    {QStringLiteral("'0'"), 3},
    {QStringLiteral("1.5"), 2},
    {QStringLiteral("'1.5'"), 3},
    {QStringLiteral("2.5"), 1},
    {QStringLiteral("1e20"), 2},
    {QStringLiteral("9.22e18"), 3},
    {QStringLiteral("x'0102'"), 5},
    {QStringLiteral("3.25"), 6},
    {QStringLiteral("7"), 7},
    {QStringLiteral("'7'"), 2},
    {QStringLiteral("NULL"), 2},
    {QStringLiteral("''"), 1},
};

// Range statements started on a report, by any connection of the process.
std::atomic<int> rangeStatements{0};

int countRange(unsigned type, void *, void *statement, void *)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    if (type == SQLITE_TRACE_STMT && sql && std::strstr(sql, "rowid >= ?"))
        ++rangeStatements;
    return 0;
}

int watchConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    const char *file = sqlite3_db_filename(db, "main");
    if (file && QString::fromUtf8(file).endsWith(QLatin1String(".cvr")))
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countRange, nullptr);
    return SQLITE_OK;
}

using TestSupport::execute;

// The user values dealt out over the rows in turn, among rows of other users, with times that
// do not follow the ids.
bool writeFixture(const QString &path, const QString &userType)
{
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    if (!opened
        || !execute(db, QStringLiteral("CREATE TABLE access_report (id INTEGER PRIMARY KEY, "
                                       "datet TEXT, url TEXT, callerip TEXT, username %1, "
                                       "callermac TEXT, action TEXT, size INTEGER, mimetype "
                                       "TEXT)")
                            .arg(userType))
        || !execute(db, QStringLiteral("BEGIN")))
        return false;
    QList<int> left;
    for (const auto &value : userValues)
        left << value.second;
    int id = 1;
    for (bool more = true; more;) {
        more = false;
        for (int i = 0; i < userValues.size(); ++i) {
            if (left.at(i) == 0)
                continue;
            --left[i];
            more = true;
            for (const QString &user : {userValues.at(i).first, QStringLiteral("'other'")}) {
                if (!execute(db, QStringLiteral("INSERT INTO access_report VALUES (%1, "
                                                "'2026-03-%2 10:00:00', 'http://a.example/', "
                                                "'10.0.0.1', %3, NULL, 'ALLOWED', 1, NULL)")
                                     .arg(id)
                                     .arg(10 + (id * 7) % 19)
                                     .arg(user)))
                    return false;
                ++id;
            }
        }
    }
    return execute(db, QStringLiteral("COMMIT"));
}

// One value as the test tells values apart: its class and its exact content.
QString keyOf(const Value &value)
{
    switch (value.type) {
    case Value::Type::Null:
        return QStringLiteral("null");
    case Value::Type::Integer:
        return QStringLiteral("integer %1").arg(value.integer);
    case Value::Type::Real:
        return QStringLiteral("real %1").arg(value.real, 0, 'g', 17);
    case Value::Type::Text:
        return QStringLiteral("text %1").arg(QString::fromLatin1(value.bytes.toHex()));
    case Value::Type::Blob:
        break;
    }
    return QStringLiteral("blob %1").arg(QString::fromLatin1(value.bytes.toHex()));
}

QString keyOfColumn(sqlite3_stmt *statement, int column)
{
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
    const QByteArray content(bytes ? bytes : "", sqlite3_column_bytes(statement, column));
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return QStringLiteral("null");
    case SQLITE_INTEGER:
        return QStringLiteral("integer %1").arg(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return QStringLiteral("real %1").arg(sqlite3_column_double(statement, column), 0, 'g', 17);
    case SQLITE_TEXT:
        return QStringLiteral("text %1").arg(QString::fromLatin1(content.toHex()));
    default:
        return QStringLiteral("blob %1").arg(QString::fromLatin1(content.toHex()));
    }
}

// The report's ids in date order, each with the key of its user.
QList<QPair<qint64, QString>> usersInDateOrder(const QString &path)
{
    QList<QPair<qint64, QString>> rows;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, username FROM access_report ORDER BY datet, id", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows << qMakePair(sqlite3_column_int64(statement, 0), keyOfColumn(statement, 1));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

using WorkerResults::Result;
using WorkerResults::run;

// The Values of one column of a result, as the view's model gives them.
QList<Value> valuesOf(const StatementWorker &worker, const Result &result, int column)
{
    QList<Value> values;
    for (const QList<Value> &row : WorkerResults::rowsOf(worker, result))
        values << row.at(column);
    return values;
}

} // namespace

class TypedValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pressedValueListsItsRows_data();
    void pressedValueListsItsRows();

private:
    QTemporaryDir dir;
};

void TypedValuesTest::initTestCase()
{
    QVERIFY(dir.isValid());
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchConnection));
}

void TypedValuesTest::pressedValueListsItsRows_data()
{
    QTest::addColumn<QString>("userType");
    QTest::addColumn<int>("ranges");
    QTest::addColumn<bool>("rangesRead");
    // Values of several classes compare alike only as one statement compares them.
    QTest::newRow("no declared type") << "" << 4 << false;
    QTest::newRow("text, one statement") << "TEXT" << 0 << false;
    QTest::newRow("text, ranges") << "TEXT" << 4 << true;
    QTest::newRow("integer, one statement") << "INTEGER" << 0 << false;
    QTest::newRow("integer, ranges") << "INTEGER" << 4 << true;
}

void TypedValuesTest::pressedValueListsItsRows()
{
    QFETCH(QString, userType);
    QFETCH(int, ranges);
    QFETCH(bool, rangesRead);
    const QString report = dir.filePath(QStringLiteral("typed %1.cvr").arg(userType));
    if (!QFile::exists(report))
        QVERIFY(writeFixture(report, userType));
    StatementWorker worker(dir.filePath(QStringLiteral("copy")));
    worker.setRangeReading(ranges, 0);
    QSignalSpy opened(&worker, &StatementWorker::opened);
    worker.open(report, true);
    QVERIFY(opened.wait(10000));
    QCOMPARE(opened.first().at(1).toString(), QString());

    rangeStatements = 0;
    const Result counts = run(worker, valueCounts(QStringLiteral("username"), {},
                                                  {QString(countAlias), Qt::DescendingOrder}));
    QCOMPARE(counts.error, QString());
    QCOMPARE(rangeStatements.load() > 0, rangesRead);
    const QList<Value> values = valuesOf(worker, counts, 0);
    const QList<Value> numbers = valuesOf(worker, counts, 1);

    const QList<QPair<qint64, QString>> reportRows = usersInDateOrder(report);
    QSet<QString> users;
    for (const auto &row : reportRows)
        users.insert(row.second);
    QCOMPARE(values.size(), users.size());
    for (int row = 0; row < values.size(); ++row) {
        const QString key = keyOf(values.at(row));
        QList<qint64> expected;
        for (const auto &[id, user] : reportRows) {
            if (user == key)
                expected << id;
        }
        QCOMPARE(numbers.at(row).integer, qint64(expected.size()));

        const Result entries =
            run(worker, ReportStatements::entries(QStringLiteral("id, username"),
                                                  {ValueFilter{QStringLiteral("username"),
                                                               QVariant::fromValue(values.at(row))},
                                                   std::nullopt},
                                                  {QStringLiteral("datet"), Qt::AscendingOrder}));
        QCOMPARE(entries.error, QString());
        QList<qint64> listed;
        for (const Value &id : valuesOf(worker, entries, 0))
            listed << id.integer;
        QVERIFY2(listed == expected, qPrintable(key));
    }
}

QTEST_GUILESS_MAIN(TypedValuesTest)
#include "tst_typedvalues.moc"
