/*
 * Builds a tree of SQLite report files, from sound ones to corrupted, oddly typed, locked or
 * half-written ones, and records for each what opening it should give. write() fills the tree
 * through a Builder, which stamps the current family on a report and hands it back for its file
 * and expectations to be set. Some expectations hold only when file modes bind the process, which
 * makeFileModesBind() arranges and probes. folderState() and changes() compare a folder before and
 * after use. release() comes last and gives back the modes that would stop the tree from being
 * deleted.
 */
#include "hostilecorpus.h"

#include "reportfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace HostileCorpus {

using TestSupport::ReportRow;

namespace {

// Closes with sqlite3_close_v2() when the owning pointer goes. For a write-ahead-log file the
// moment matters: closing the last connection checkpoints the log and removes the side files.
struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// A failed open usually still yields a handle, which has to be closed too, so a non-null result
// does not prove that the file opened. The failure then shows in the first exec().
Database openWriter(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    return Database(db);
}

// Runs a whole script of statements separated by semicolons and stops at the first that fails;
// statements before it keep their effect unless a transaction is open.
bool exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning("corpus: %s in %s", error, qPrintable(sql.left(200)));
        // The message is allocated by SQLite and belongs to the caller.
        sqlite3_free(error);
        return false;
    }
    return true;
}

// Uses a connection of its own that is closed before returning, so the caller may copy, overwrite
// or chmod the file straight afterwards.
bool run(const QString &path, const QString &sql)
{
    const Database db = openWriter(path);
    return db && exec(db.get(), sql);
}

// Replaces whatever the file held. A failure here, as in the other file helpers, only warns, and
// the corpus is built on without that step.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("corpus: cannot write %s", qPrintable(path));
}

// QFile::copy() refuses to overwrite, so the target must not exist yet.
void copyFile(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to))
        qWarning("corpus: cannot copy %s to %s", qPrintable(from), qPrintable(to));
}

// The fixed seed gives the same bytes on each run, so a report that fails once can be reproduced.
// The array may start uninitialized because the loop sets each byte, from 0 to 255.
QByteArray randomBytes(quint32 seed, int size)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

void makeFifo(const QString &path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
        qWarning("corpus: cannot make the pipe %s", qPrintable(path));
}

void setMode(const QString &path, QFile::Permissions permissions)
{
    if (!QFile::setPermissions(path, permissions))
        qWarning("corpus: cannot change the mode of %s", qPrintable(path));
}

const QFile::Permissions readOnlyFileMode = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
// Mode 0555: the execute bits keep the files inside reachable, while the missing write bits stop
// anything from being created beside them.
const QFile::Permissions readOnlyFolderMode =
    readOnlyFileMode | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// Counts users by a byte key, with null as a user of its own, apart from the empty string. Byte
// arrays are compared raw: decoding invalid UTF-8 first could turn different values into the same
// replacement characters and count too few.
int distinctUsers(const QList<ReportRow> &rows)
{
    QSet<QByteArray> users;
    for (const ReportRow &row : rows) {
        const QVariant &name = row.username;
        users.insert(name.isNull()                            ? QByteArray("\1null")
                     : name.typeId() == QMetaType::QByteArray ? name.toByteArray()
                                                              : name.toString().toUtf8());
    }
    return int(users.size());
}

QString columnList()
{
    return TestSupport::reportColumns().join(QStringLiteral(", "));
}

// A report of `count` generated rows, written by SQLite itself, large enough to span many pages.
QString bulkReportSql(int count)
{
    // The recursion emits 1 first and adds one while i is below the count, so 2000 gives rows 1 to
    // 2000, and a count below 1 still gives one row. Values go in by position and so depend on the
    // order of reportColumns(). The column names carry no type, so SQLite stores values as given
    // and id is neither unique nor a row id.
    return QStringLiteral(
               "CREATE TABLE access_report (%1);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
               "INSERT INTO access_report SELECT i, "
               "printf('2026-03-%02d %02d:%02d:00', 1 + i % 28, i % 24, i % 60), "
               "printf('http://host%d.example.com/', i % 37), printf('10.0.%d.%d', i % 5, i % 250), "
               "printf('user%d', i % 23), printf('00:1a:2b:3c:%02x:%02x', i % 7, i % 200), "
               "CASE WHEN i % 3 THEN 'ALLOWED' ELSE 'DENIED' END, i * 17, 'text/html', "
               "printf('A-%d', i % 23), 'Name', 'Surname', printf('SID-%d', i), "
               "printf('page%d.html', i), 'GET', i % 10, 'news', i % 4, 200, 'Staff' FROM n;")
        .arg(columnList())
        .arg(count);
}

// Sets the same value in the columns besides id. The id stays separate so that the rows can be
// told apart.
ReportRow valueRow(int id, const QVariant &value)
{
    ReportRow row;
    row.id = id;
    row.datet = row.url = row.callerip = row.username = row.callermac = row.action = row.size =
        row.mimetype = row.accountid = row.name = row.surname = row.socialid = row.link =
            row.method = row.weight = row.category = row.groupnum = row.retcode = row.groupname =
                value;
    return row;
}

// Rows whose every column holds one of `values`, one row per value.
QList<ReportRow> valueRows(const QVariantList &values)
{
    QList<ReportRow> rows;
    for (int i = 0; i < values.size(); ++i)
        rows << valueRow(i + 1, values.at(i));
    return rows;
}

// Collects the reports in the order they are added, under one root folder.
class Builder
{
public:
    explicit Builder(const QString &folder) : root(folder) {}

    // A report in a folder of its own (named like the report unless `folderName` is given).
    Report &add(const QString &name, Expect expect,
                const QString &fileName = QStringLiteral("report.cvr"),
                const QString &folderName = QString())
    {
        // Only the folder is made here; the file at report.path is left to the caller. Two reports
        // with the same folder name would share a folder.
        Report report;
        report.name = name;
        report.folder = root + QLatin1Char('/') + (folderName.isEmpty() ? name : folderName);
        report.path = report.folder + QLatin1Char('/') + fileName;
        report.expect = expect;
        report.family = family;
        QDir().mkpath(report.folder);
        reports << report;
        // The reference points into the list, and the next add may move the list's storage. Finish
        // with one report before adding another.
        return reports.last();
    }

    Report &addRows(const QString &name, const QList<ReportRow> &rows,
                    const QStringList &columns = TestSupport::reportColumns())
    {
        // Takes the expected counts from the rows handed in, not from the written file. A caller
        // that writes a table the report cannot fully use has to correct them afterwards.
        Report &report = add(name, Expect::Rows);
        if (!TestSupport::writeReport(report.path, rows, columns))
            qWarning("corpus: cannot write %s", qPrintable(name));
        report.entryRows = int(rows.size());
        report.userCount = distinctUsers(rows);
        return report;
    }

    Report &addSample(const QString &name)
    {
        Report &report = addRows(name, TestSupport::sampleRows());
        report.full = true;
        return report;
    }

    QList<Report> reports;
    // The family of the reports added from now on.
    Family family = Family::Sound;

private:
    QString root;
};

} // namespace

// Needs a fresh root: on files left from an earlier run, CREATE TABLE and the copies would fail
// with no more than a warning. The returned list is in the order of the adds.
QList<Report> write(const QString &root)
{
    Builder corpus(root);
    // Holds the databases that others are cut or copied from. It lies under the root but is not
    // among the returned reports.
    const QString sources = root + QStringLiteral("/_sources");
    QDir().mkpath(sources);
    const QList<ReportRow> sample = TestSupport::sampleRows();
    const int sampleUsers = distinctUsers(sample);

    // A sound report, to show that the sweep reaches every view.
    corpus.addSample(QStringLiteral("sound-report"));

    // Files that are no database, or no longer one.
    corpus.family = Family::NoDatabase;
    writeBytes(corpus.add(QStringLiteral("zero-bytes"), Expect::CannotOpen).path, QByteArray());
    writeBytes(corpus.add(QStringLiteral("random-bytes"), Expect::CannotOpen).path,
               randomBytes(7, 64 * 1024));
    // The length of 16 takes in the literal's closing NUL, which is part of SQLite's file
    // signature. The header looks right up to there and the other 8176 bytes are random.
    writeBytes(corpus.add(QStringLiteral("sqlite-header-then-garbage"), Expect::CannotOpen).path,
               QByteArray("SQLite format 3", 16) + randomBytes(11, 8192 - 16));
    writeBytes(corpus.add(QStringLiteral("text-file"), Expect::CannotOpen).path,
               "id;datet;url;username\n1;2026-03-10 10:00:00;http://a.example/;amelia\n");

    const QString big = sources + QStringLiteral("/big.cvr");
    run(big, bulkReportSql(2000));
    const QByteArray bigBytes = TestSupport::fileBytes(big);
    // The header still gives the page count of the full file, so it no longer agrees with the
    // file's length.
    writeBytes(corpus.add(QStringLiteral("truncated-half"), Expect::CannotOpen).path,
               bigBytes.left(bigBytes.size() / 2));
    // A SQLite database header is exactly 100 bytes, so this keeps the header and nothing of the
    // schema after it.
    writeBytes(corpus.add(QStringLiteral("truncated-to-header"), Expect::CannotOpen).path,
               bigBytes.left(100));
    QByteArray flipped = bigBytes;
    // Leaves the first 4096 bytes intact and damages bytes 4096, 5093, 6090 and so on. XOR with a
    // non-zero mask is sure to change the byte it hits.
    for (qsizetype i = 4096; i < flipped.size(); i += 997)
        flipped[i] = char(flipped.at(i) ^ 0x5a);
    writeBytes(corpus.add(QStringLiteral("corrupted-pages"), Expect::CannotOpen).path, flipped);
    QByteArray smashed = bigBytes;
    // Keeps the 100-byte header and replaces the 3996 bytes after it, where the schema begins. The
    // file length stays the same.
    smashed.replace(100, 4096 - 100, randomBytes(13, 4096 - 100));
    writeBytes(corpus.add(QStringLiteral("smashed-first-page"), Expect::CannotOpen).path, smashed);

    // Schemas other than the report's.
    corpus.family = Family::OtherSchema;
    run(corpus.add(QStringLiteral("other-table"), Expect::CannotOpen).path,
        QStringLiteral(
            "CREATE TABLE visits (id, url); INSERT INTO visits VALUES (1, 'http://a/');"));
    {
        Report &view = corpus.addSample(QStringLiteral("view-instead-of-table"));
        // The rename must come first, because a view cannot take a name that a table still has.
        run(view.path, QStringLiteral("ALTER TABLE access_report RENAME TO visits;"
                                      "CREATE VIEW access_report AS SELECT * FROM visits;"));
    }
    {
        QStringList columns = TestSupport::reportColumns();
        columns.removeAll(QStringLiteral("mimetype"));
        // The outcome stays Expect::Rows, but the entry count set by addRows() is put back to 0:
        // the report should open and show no entries.
        corpus.addRows(QStringLiteral("missing-column"), sample, columns).entryRows = 0;
        columns = TestSupport::reportColumns();
        columns.removeAll(QStringLiteral("id"));
        corpus.addRows(QStringLiteral("missing-id"), sample, columns).entryRows = 0;
        columns = TestSupport::reportColumns();
        // Reversing the order catches a reader that picks columns by position instead of by name.
        std::reverse(columns.begin(), columns.end());
        columns << QStringLiteral("extra_one") << QStringLiteral("extra_two");
        corpus.addRows(QStringLiteral("reordered-and-extra-columns"), sample, columns).full = true;
    }
    corpus.addRows(QStringLiteral("empty-table"), {});
    {
        Report &malformed = corpus.add(QStringLiteral("malformed-schema"), Expect::CannotOpen);
        TestSupport::writeReport(malformed.path, sample);
        // With writable_schema on, the UPDATE edits the stored CREATE text without parsing it.
        // run() then closes the connection, so the next one to load the schema meets the cut-off
        // statement.
        run(malformed.path,
            QStringLiteral("PRAGMA writable_schema = ON;"
                           "UPDATE sqlite_schema SET sql = 'CREATE TABLE access_report ('"
                           " WHERE name = 'access_report';"));
        Report &collation = corpus.add(QStringLiteral("unknown-collation"), Expect::Anything);
        TestSupport::writeReport(collation.path, sample);
        // The replacement takes effect only where the stored text has the column name directly
        // followed by a comma.
        run(collation.path,
            QStringLiteral("PRAGMA writable_schema = ON;"
                           "UPDATE sqlite_schema SET sql = replace(sql, 'username,', "
                           "'username COLLATE nosuchcollation,') WHERE name = 'access_report';"));
        Report &module = corpus.add(QStringLiteral("unknown-virtual-table"), Expect::CannotOpen);
        // The schema row is inserted by hand because CREATE VIRTUAL TABLE would fail for a module
        // that is not registered. Its root page is 0, as a virtual table has no pages of its own
        // in the file.
        run(module.path,
            QStringLiteral("CREATE TABLE visits (id);"
                           "PRAGMA writable_schema = ON;"
                           "INSERT INTO sqlite_schema VALUES ('table', 'access_report',"
                           " 'access_report', 0,"
                           " 'CREATE VIRTUAL TABLE access_report USING nosuchmodule(id)');"));
        Report &function =
            corpus.add(QStringLiteral("view-with-unknown-function"), Expect::CannotOpen);
        TestSupport::writeReport(function.path, sample);
        // SQLite does not resolve the functions of a view when it is created, so this script
        // succeeds and the error comes only when the view is read.
        run(function.path,
            QStringLiteral(
                "ALTER TABLE access_report RENAME TO visits;"
                "CREATE VIEW access_report AS SELECT nosuchfunction(id) AS id, * FROM visits;"));
    }

    // Values other systems write.
    corpus.family = Family::OddValues;
    // Six default-constructed rows have the same username, so they count as six entries but one
    // user.
    corpus.addRows(QStringLiteral("all-null-rows"), QList<ReportRow>(6));
    {
        QList<ReportRow> rows;
        // Text that a lenient number parser might take for an id. The long one is 2 to the power
        // of 63, one more than a signed 64-bit integer can hold.
        const char *ids[] = {"abc", "1.5",     " 7", "", "0x10", "9223372036854775808",
                             "-",   "1 OR 1=1"};
        for (const char *id : ids) {
            ReportRow row = sample.first();
            row.id = QString::fromLatin1(id);
            rows << row;
        }
        corpus.addRows(QStringLiteral("text-ids"), rows);
        rows = sample.mid(0, 5);
        // Needs at least five sample rows. Rows 0 to 2 end up with one id and rows 3 and 4 with
        // another, so an id does not identify a row.
        rows[1].id = rows[2].id = rows[0].id;
        rows[4].id = rows[3].id;
        corpus.addRows(QStringLiteral("duplicate-ids"), rows);
    }
    {
        // Each long value in a report of its own: every view lays out what it shows of each
        // value on every repaint, so one report with all of them would take as long as they all.
        corpus.family = Family::LongValues;
        const QList<ReportRow> three = sample.mid(0, 3);
        QList<ReportRow> rows = three;
        // 1 << 20 is 1,048,576 characters after the host part.
        rows[0].url =
            QStringLiteral("http://big.example.com/") + QString(1 << 20, QLatin1Char('u'));
        corpus.addRows(QStringLiteral("megabyte-address"), rows);
        rows = three;
        rows[0].link = QString(1 << 20, QLatin1Char('l'));
        corpus.addRows(QStringLiteral("megabyte-link"), rows);
        rows = three;
        // 262,144 characters without a break for the user, and 16,384 short lines, 81,920
        // characters, for the group.
        rows[1].username = QString(256 << 10, QLatin1Char('n'));
        rows[1].groupname = QStringLiteral("line\n").repeated(16 << 10);
        corpus.addRows(QStringLiteral("long-user-and-group-of-lines"), rows);
        rows = three;
        // 65,536 characters that take two bytes each in UTF-8, so the byte length is 131,072 and
        // differs from the character count.
        rows[2].callermac = QString(64 << 10, QChar(0x00fc));
        corpus.addRows(QStringLiteral("long-non-ascii-machine"), rows);
        // The family applies to later adds, so it has to be set back for the odd values that
        // follow.
        corpus.family = Family::OddValues;
    }
    // In order: bytes that never occur in UTF-8, an overlong form, an encoded surrogate, a lone
    // continuation byte, a code point above U+10FFFF, and a NUL inside the text. The last needs
    // its explicit length of 10, or it would end after three bytes.
    corpus.addRows(QStringLiteral("invalid-utf8"),
                   valueRows({QByteArray("\xff\xfe"), QByteArray("\xc0\xaf"),
                              QByteArray("\xed\xa0\x80"), QByteArray("abc\x80"),
                              QByteArray("\xf4\x90\x80\x80"), QByteArray("nul\0inside", 10)}));
    // QString("") is empty but not null, so it is stored and counted as a value, unlike a missing
    // one.
    corpus.addRows(
        QStringLiteral("quotes-separators-line-breaks"),
        valueRows({QStringLiteral("\""), QStringLiteral("\"\"quoted\"\""), QStringLiteral("it's"),
                   QStringLiteral("a;b;c"), QStringLiteral("a,b,c"), QStringLiteral("line\nbreak"),
                   QStringLiteral("cr\r\nlf"), QStringLiteral("tab\there"), QStringLiteral("%"),
                   QStringLiteral("_"), QStringLiteral("\\"), QStringLiteral("' OR 1=1 --"),
                   QStringLiteral("\"; DROP TABLE access_report; --"), QString(""),
                   QStringLiteral(" "), QStringLiteral("=1+1"), QStringLiteral("<b>bold</b>"),
                   QStringLiteral("\u202eright-to-left"), QStringLiteral("zero\u200bwidth")}));
    // A program that gets such an address as an argument could read it as an option.
    corpus.addRows(QStringLiteral("addresses-starting-with-dash"),
                   valueRows({QStringLiteral("--new-window"), QStringLiteral("-"),
                              QStringLiteral("-private http://a.example/"), QStringLiteral("--")}));
    {
        Report &blobs = corpus.add(QStringLiteral("blob-values"), Expect::Rows);
        // Blobs stay blobs in the untyped columns, even in id, where the last row has one. Columns
        // not named in the INSERT are NULL. The four usernames differ, one of them being an empty
        // blob, hence four users.
        run(blobs.path,
            QStringLiteral("CREATE TABLE access_report (%1);").arg(columnList())
                + QStringLiteral("INSERT INTO access_report (id, datet, url, username, "
                                 "callermac, link, groupname) VALUES "
                                 "(1, x'00', x'ff00ff', x'00', x'deadbeef', x'', x'0a0d'),"
                                 "(2, x'', zeroblob(64), x'ff', zeroblob(3), x'00', x''),"
                                 "(3, x'41', x'2d2d68656c70', x'e282ac', x'', zeroblob(1), x'22'),"
                                 "(x'31', 'x', 'y', zeroblob(0), 'z', 'w', 'v');"));
        blobs.entryRows = 4;
        blobs.userCount = 4;
        Report &numbers = corpus.add(QStringLiteral("extreme-numbers"), Expect::Rows);
        // The ids include both ends of the signed 64-bit range. 1e999 is too large for a double
        // and becomes infinity, and 4.9e-324 is the smallest positive one.
        run(numbers.path,
            QStringLiteral("CREATE TABLE access_report (%1);").arg(columnList())
                + QStringLiteral("INSERT INTO access_report (id, datet, url, username, size, "
                                 "weight, retcode) VALUES "
                                 "(9223372036854775807, 0, 1e308, 9223372036854775807, -1e308, "
                                 "4.9e-324, -9223372036854775808),"
                                 "(-9223372036854775808, -1, -0.0, -0.0, 1e999, -1e999, 0),"
                                 "(0, 2.5, 'u', 1e308, 0, 0, 0),"
                                 "(1, 'x', 'v', 'x', 1, 1, 1);"));
        numbers.entryRows = 4;
        numbers.userCount = 4;
        Report &utf16 = corpus.add(QStringLiteral("utf16-encoding"), Expect::Rows);
        run(utf16.path, QStringLiteral("PRAGMA encoding = 'UTF-16le';"
                                       "CREATE TABLE access_report (%1);")
                                .arg(columnList())
                            + QStringLiteral("INSERT INTO access_report (id, url, username, link) "
                                             "VALUES (1, 'http://ü.example/', 'Jürgen', 'ß'),"
                                             "(2, 'http://日本.example/', '日本語', '語'),"
                                             "(3, 'http://e.example/', 'Ελένη', NULL);"));
        utf16.entryRows = 3;
        utf16.userCount = 3;
    }

    // Side files: journals and write-ahead logs, as interrupted or other writers leave them.
    corpus.family = Family::SideFiles;
    {
        const QString source = sources + QStringLiteral("/interrupted.cvr");
        const Database db = openWriter(source);
        exec(db.get(), bulkReportSql(2000));
        // A tiny cache makes the update spill changed pages into the file before it commits.
        exec(db.get(),
             QStringLiteral("PRAGMA cache_size = 2; BEGIN;"
                            "UPDATE access_report SET username = username || '-changed';"));
        Report &hot = corpus.add(QStringLiteral("hot-journal"), Expect::CannotOpen);
        // Both copies are taken inside the open transaction. They pair a partly changed database
        // with the journal holding its old pages, and no process locks the copy, so a reader finds
        // a journal that still has to be rolled back.
        copyFile(source, hot.path);
        copyFile(source + QStringLiteral("-journal"), hot.path + QStringLiteral("-journal"));
        // Must come after the copies: rolling back restores the source and removes its journal.
        exec(db.get(), QStringLiteral("ROLLBACK"));
    }
    {
        Report &emptyJournal = corpus.addSample(QStringLiteral("empty-journal-beside"));
        // SQLite does not treat a zero-length journal as one to roll back, so the report is still
        // expected to open in full.
        writeBytes(emptyJournal.path + QStringLiteral("-journal"), QByteArray());
        Report &journalOnly =
            corpus.add(QStringLiteral("empty-report-with-journal"), Expect::CannotOpen);
        writeBytes(journalOnly.path, QByteArray());
        writeBytes(journalOnly.path + QStringLiteral("-journal"), randomBytes(17, 2048));
        Report &strayWal = corpus.addSample(QStringLiteral("stray-empty-wal"));
        writeBytes(strayWal.path + QStringLiteral("-wal"), QByteArray());
        // Makes changes() accept a -shm file beside this report, which reading through a log may
        // create.
        strayWal.walIndex = true;
    }
    {
        // A writer in write-ahead-log mode that has not checkpointed its last rows.
        const QString source = sources + QStringLiteral("/wal.cvr");
        TestSupport::writeReport(source, sample);
        // This connection has to stay open until the last copy in this block is made. Closing it
        // would move the rows into the main file and delete the log.
        const Database db = openWriter(source);
        // Switching off the automatic checkpoint keeps the rows inserted next in the -wal file
        // alone, so a reader that ignores the log misses them.
        exec(db.get(), QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"));
        QStringList values;
        for (int i = 0; i < 5; ++i)
            values << QStringLiteral("(%1, '2026-03-20 10:0%2:00', 'http://wal.example.com/', "
                                     "'10.0.0.99', 'walrider', '00:1a:2b:3c:4d:99', 'ALLOWED', 1, "
                                     "'text/html')")
                          .arg(100 + i)
                          .arg(i);
        exec(db.get(), QStringLiteral("INSERT INTO access_report (id, datet, url, callerip, "
                                      "username, callermac, action, size, mimetype) VALUES ")
                           + values.join(QStringLiteral(", ")));
        // Copies the source with the chosen side files. The counts include the log's content: five
        // rows with ids 100 to 104, and one user whom the sample is taken not to have.
        auto walReport = [&](const QString &name, bool wal, bool shm) -> Report & {
            Report &report = corpus.add(name, Expect::Rows);
            copyFile(source, report.path);
            if (wal)
                copyFile(source + QStringLiteral("-wal"), report.path + QStringLiteral("-wal"));
            if (shm)
                copyFile(source + QStringLiteral("-shm"), report.path + QStringLiteral("-shm"));
            report.entryRows = int(sample.size()) + 5;
            report.userCount = sampleUsers + 1;
            report.walIndex = true;
            report.full = true;
            return report;
        };
        walReport(QStringLiteral("wal-rows-with-shm"), true, true);
        walReport(QStringLiteral("wal-rows-without-shm"), true, false);
        Report &garbageShm = walReport(QStringLiteral("wal-garbage-shm"), true, false);
        writeBytes(garbageShm.path + QStringLiteral("-shm"), randomBytes(19, 32768));
        setMode(walReport(QStringLiteral("wal-read-only-folder"), true, true).folder,
                readOnlyFolderMode);
        Report &readOnlyFiles = walReport(QStringLiteral("wal-read-only-files"), true, true);
        // The empty suffix stands for the report file itself.
        for (const char *suffix : {"", "-wal", "-shm"})
            setMode(readOnlyFiles.path + QLatin1String(suffix), readOnlyFileMode);
        // Without an index and a folder to write one in, SQLite cannot read the log.
        Report &noShm = walReport(QStringLiteral("wal-read-only-folder-without-shm"), true, false);
        noShm.expect = Expect::CannotOpen;
        // A process that may override file modes could still create the index here, so this
        // outcome holds only where modes bind.
        noShm.needsModes = true;
        setMode(noShm.folder, readOnlyFolderMode);
    }
    {
        // A write-ahead-log report that its writer closed cleanly: no side files. It is read as
        // it stands, so nothing may appear beside it.
        auto cleanWal = [&](const QString &name) -> Report & {
            Report &report = corpus.addSample(name);
            // The switch to write-ahead logging is stored in the database header and outlasts the
            // connection. Closing it removes the side files, which leaves a marked report standing
            // alone.
            run(report.path, QStringLiteral("PRAGMA journal_mode = WAL;"));
            return report;
        };
        cleanWal(QStringLiteral("wal-without-side-files"));
        Report &garbageWal = cleanWal(QStringLiteral("wal-garbage-log"));
        writeBytes(garbageWal.path + QStringLiteral("-wal"), randomBytes(23, 8192));
        garbageWal.walIndex = true;
        // Read as it stands, it needs no index, so a read-only folder does not stop it.
        Report &readOnly = cleanWal(QStringLiteral("wal-read-only-folder-without-side-files"));
        readOnly.needsModes = true;
        setMode(readOnly.folder, readOnlyFolderMode);
    }

    // File modes, odd files and paths.
    corpus.family = Family::ModesAndPaths;
    setMode(corpus.addSample(QStringLiteral("read-only-file")).path, readOnlyFileMode);
    setMode(corpus.addSample(QStringLiteral("read-only-folder")).folder, readOnlyFolderMode);
    {
        Report &unreadable = corpus.addRows(QStringLiteral("unreadable-file"), sample);
        // addRows() has set Expect::Rows, which is overridden here and for the next reports. The
        // content is sound; only access to it is in the way.
        unreadable.expect = Expect::CannotOpen;
        unreadable.needsModes = true;
        setMode(unreadable.path, QFile::Permissions());
        Report &vanished = corpus.addRows(QStringLiteral("vanished-after-choosing"), sample);
        vanished.expect = Expect::CannotOpen;
        vanished.vanishes = true;
        makeFifo(corpus.add(QStringLiteral("named-pipe"), Expect::CannotOpen).path);
        Report &pipeJournal = corpus.addRows(QStringLiteral("named-pipe-journal"), sample);
        pipeJournal.expect = Expect::CannotOpen;
        // A pipe where SQLite looks for its journal; opening one for reading normally blocks until
        // a writer comes.
        makeFifo(pipeJournal.path + QStringLiteral("-journal"));
        // File and folder are named apart from the report, which addRows() cannot do, so the rows
        // are written and the counts set by hand.
        Report &awkward = corpus.add(QStringLiteral("spaces-and-non-ascii-path"), Expect::Rows,
                                     QStringLiteral("Bericht März ✓ 1.cvr"),
                                     QStringLiteral("Berichte – Ünïcødé ✓ folder"));
        TestSupport::writeReport(awkward.path, sample);
        awkward.entryRows = int(sample.size());
        awkward.userCount = sampleUsers;
        awkward.full = true;
    }
    return corpus.reports;
}

// Fails if the file already has an access_report table.
bool writeBulkReport(const QString &path, int rows)
{
    return run(path, bulkReportSql(rows));
}

// Deleting a file takes write permission on its folder, so the folders matter most here; files get
// theirs back as well.
void release(const QString &root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // A linked folder is passed over, since changing its mode would reach through the link to
        // the target. Pipes match neither branch and keep their mode.
        if (info.isDir() && !info.isSymLink())
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else if (info.isFile())
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    // A folder read before its mode was given back lists nothing; go again.
    QDirIterator again(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (again.hasNext())
        QFile::setPermissions(again.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {

// Tests by doing: takes all permissions from a file of its own and tries to read it. True means
// that the open failed, so modes do bind this process.
bool unreadableFileStaysUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe"));
    writeBytes(path, "probe");
    QFile::setPermissions(path, QFile::Permissions());
    QFile file(path);
    const bool bound = !file.open(QIODevice::ReadOnly);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return bound;
}

} // namespace

// Root passes over file modes through two capabilities, which are dropped here. Once gone from the
// permitted set they cannot be raised again, so the change lasts. The raw call affects the calling
// thread only, and threads started later inherit it, so call this before starting others. The
// answer comes from the probe, not from the calls' results.
bool makeFileModesBind()
{
    if (::geteuid() == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface spreads the capabilities over two 32-bit words, so the kernel
        // fills an array of two. CAP_TO_INDEX picks the word and CAP_TO_MASK the bit:
        // CAP_DAC_OVERRIDE is number 1, so word 0 and mask 2.
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) == 0) {
            // access() of a root process checks the permitted set, so both sets lose them.
            for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
                data[CAP_TO_INDEX(capability)].permitted &= ~CAP_TO_MASK(capability);
                data[CAP_TO_INDEX(capability)].inheritable &= ~CAP_TO_MASK(capability);
            }
            ::syscall(SYS_capset, &header, data);
        }
    }
    return unreadableFileStaysUnread();
}

// Maps each listed name to the file's full content, or to a short note where it cannot be read.
// Take one before and one after the action under test.
FolderState folderState(const QString &folder)
{
    FolderState state;
    const QStringList names = TestSupport::folderListing(folder);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat status = {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
            // The name was listed but can no longer be looked up, either removed in between or a
            // link without a target.
            state.insert(name, "(gone)");
            continue;
        }
        // What is not a readable regular file is noted by octal mode and size, so a pipe with mode
        // 0644 gives "(mode 10644 size 0)". Such entries compare equal as long as mode and size
        // stay the same.
        QFile file(path);
        // A pipe is never read: reading it would wait for a writer.
        if (S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly))
            state.insert(name, file.readAll());
        else
            state.insert(name, QByteArray("(mode ") + QByteArray::number(status.st_mode, 8)
                                   + " size " + QByteArray::number(qint64(status.st_size)) + ')');
    }
    return state;
}

// Describes the differences between two folder states; an empty result means none that count.
// Names come from an unordered set, so the order within the text may vary and should not be relied
// on.
QString changes(const FolderState &before, const FolderState &after, const QString &reportName,
                bool walIndex)
{
    const QString shm = reportName + QStringLiteral("-shm");
    const QString wal = reportName + QStringLiteral("-wal");
    QStringList found;
    // The union of both sides is needed: names only in the first state have disappeared, names
    // only in the second have appeared.
    QSet<QString> names;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        names.insert(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        names.insert(it.key());
    for (const QString &name : names) {
        const bool was = before.contains(name);
        const bool is = after.contains(name);
        // With walIndex the index file may appear, change or go without being reported.
        if (walIndex && name == shm)
            continue;
        // The log is excused only when it is new and empty. One that appears with content, changes
        // or disappears is still reported, because that would mean rows were written or moved.
        if (walIndex && name == wal && !was && is && after.value(name).isEmpty())
            continue;
        if (!was)
            found << QStringLiteral("%1 appeared").arg(name);
        else if (!is)
            found << QStringLiteral("%1 disappeared").arg(name);
        else if (before.value(name) != after.value(name))
            found << QStringLiteral("%1 changed").arg(name);
    }
    return found.join(QStringLiteral(", "));
}

} // namespace HostileCorpus
