/*
 * Builds report databases through the SQLite C API, reads them back as text, and supplies the
 * surroundings a test needs: special files, a private settings folder and a script that acts as
 * the browser. Rows travel from ReportRow through field() and bindValue() into the table, and
 * queryReport() uses the same binding for its parameters. The order of reportColumns() ties column
 * names to the members of ReportRow. Connections and statements in writeReport() and queryReport()
 * sit in owning pointers, so an early return releases them. The browser script and
 * RecordingBrowser::calls() share a small line format in a log file.
 */
#include "reportfixtures.h"

#include "preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

namespace TestSupport {

QStringList reportColumns()
{
    return {QStringLiteral("id"),        QStringLiteral("datet"),    QStringLiteral("url"),
            QStringLiteral("callerip"),  QStringLiteral("username"), QStringLiteral("callermac"),
            QStringLiteral("action"),    QStringLiteral("size"),     QStringLiteral("mimetype"),
            QStringLiteral("accountid"), QStringLiteral("name"),     QStringLiteral("surname"),
            QStringLiteral("socialid"),  QStringLiteral("link"),     QStringLiteral("method"),
            QStringLiteral("weight"),    QStringLiteral("category"), QStringLiteral("groupnum"),
            QStringLiteral("retcode"),   QStringLiteral("groupname")};
}

QVariant ReportRow::field(const QString &column) const
{
    // Must list the members in the order of reportColumns(), because the position found there is
    // used as the index here: "url" is at 2 and picks &url. An unknown name gives an invalid
    // QVariant, which bindValue() writes as NULL.
    const QVariant *fields[] = {&id,        &datet,    &url,      &callerip, &username,
                                &callermac, &action,   &size,     &mimetype, &accountid,
                                &name,      &surname,  &socialid, &link,     &method,
                                &weight,    &category, &groupnum, &retcode,  &groupname};
    const int index = int(reportColumns().indexOf(column));
    return index < 0 ? QVariant() : *fields[index];
}

namespace {

// Closing a connection rolls back a transaction that is still open, which is what undoes the rows
// when writeReport() returns early. A null handle is accepted.
struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Positions start at 1, as SQLite counts parameters. Types without a branch of their own go in as
// text, so a double of 1.5 is stored as the string "1.5".
void bindValue(sqlite3_stmt *statement, int position, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, position);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(statement, position, value.toLongLong());
    } else if (value.typeId() == QMetaType::QByteArray) {
        // Raw bytes stored as text, so that invalid UTF-8 can be written on purpose.
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the byte array
        // dies at the end of this block, before the statement runs.
        sqlite3_bind_text(statement, position, bytes.constData(), int(bytes.size()),
                          SQLITE_TRANSIENT);
    } else {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, position, text.constData(), int(text.size()),
                          SQLITE_TRANSIENT);
    }
}

} // namespace

bool execute(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning("SQLite: %s: %s", qPrintable(sql), error);
        // The message was allocated by SQLite and has to be given back with its own free function.
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool runSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                        == SQLITE_OK;
    // SQLite normally hands out a handle even when opening fails, so the message can be read from
    // it and it still has to be closed below.
    if (!opened)
        qWarning("SQLite: %s", sqlite3_errmsg(db));
    const bool done = opened && execute(db, sql);
    sqlite3_close(db);
    return done;
}

// The columns are declared without types, so SQLite applies no conversion and a value keeps the
// type it was bound with. The table must not exist yet: a second call on the same path fails at
// CREATE TABLE and returns false.
bool writeReport(const QString &path, const QList<ReportRow> &rows, const QStringList &columns)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        return false;
    // BEGIN puts the inserts into one transaction, which avoids a commit to disk for every row.
    // The table is created before it, so a failed insert leaves an empty table behind.
    if (!execute(db.get(), QStringLiteral("CREATE TABLE access_report (%1)")
                               .arg(columns.join(QStringLiteral(", "))))
        || !execute(db.get(), QStringLiteral("BEGIN")))
        return false;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // Two columns, id and url, give "INSERT INTO access_report (id, url) VALUES (?, ?)". The names
    // go in unquoted, so they have to be valid SQL as they stand.
    const QByteArray insert =
        QStringLiteral("INSERT INTO access_report (%1) VALUES (%2)")
            .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
            .toUtf8();
    sqlite3_stmt *rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), insert.constData(), -1, &rawStatement, nullptr) != SQLITE_OK)
        return false;
    Statement statement(rawStatement);
    for (const ReportRow &row : rows) {
        for (int i = 0; i < columns.size(); ++i)
            bindValue(statement.get(), i + 1, row.field(columns.at(i)));
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            return false;
        // A statement must be reset before it can be bound again. Old bindings survive the reset,
        // but the loop above overwrites each position, with NULL where the field is unset.
        sqlite3_reset(statement.get());
    }
    statement.reset();
    return execute(db.get(), QStringLiteral("COMMIT"));
}

// Values are computed from the user index u, the user's row number n and the running id, with
// nothing random, so each call returns the same 9 + 6 + 4 + 2 = 21 rows. Changing a formula
// changes the counts and sums that tests may compare with.
QList<ReportRow> sampleRows()
{
    struct User
    {
        const char *username, *ip, *mac, *account, *name, *surname;
    };
    const User users[] = {
        {"amelia", "10.0.0.11", "00:1a:2b:3c:4d:01", "A-100", "Amelia", "Brook"},
        {"bruno", "10.0.0.12", "00:1a:2b:3c:4d:02", "A-101", "Bruno", "Carver"},
        {"chen", "10.0.0.13", "00:1a:2b:3c:4d:03", "A-102", "Chen", "Dale"},
        {"dora", "10.0.0.14", "00:1a:2b:3c:4d:04", "A-103", "Dora", "O'Neil"},
    };
    const char *hosts[] = {"http://news.example.org/", "http://shop.example.com/",
                           "http://mail.example.net/", "https://files.example.com/"};
    // Semicolons, a comma and double quotes are here to exercise the quoting of exported values.
    const char *links[] = {"index.html", "img/logo.png", "a;b,c.html", "q?x=\"1\""};
    QList<ReportRow> rows;
    // A skewed spread: amelia most, dora least; hosts likewise.
    const int weights[] = {9, 6, 4, 2};
    int id = 1;
    for (int u = 0; u < 4; ++u) {
        for (int n = 0; n < weights[u]; ++n) {
            ReportRow row;
            row.id = id;
            // Id 1 gives day 10 + 7 = 17, hour 5 and minute 13, so "2026-03-17 05:13:00". Days
            // stay within 10 to 18, and the padding to two digits makes the text sort by time.
            row.datet = QStringLiteral("2026-03-%1 %2:%3:00")
                            .arg(10 + (id * 7) % 9, 2, 10, QLatin1Char('0'))
                            .arg((id * 5) % 24, 2, 10, QLatin1Char('0'))
                            .arg((id * 13) % 60, 2, 10, QLatin1Char('0'));
            // Users with an odd index take the remainder by 3 and so never reach the fourth host.
            // Bruno's third row has u = 1 and n = 2, and 4 % 3 = 1 picks the shop host.
            row.url = QString::fromLatin1(hosts[(n * (u + 1)) % (4 - u % 2)]);
            // Now and then a user works from another machine.
            const User &machine = users[(n % 5 == 4) ? (u + 1) % 4 : u];
            // Address and hardware address both come from the borrowed machine, while the user
            // name stays. This happens in ids 5 and 14: amelia on bruno's machine, and bruno on
            // chen's.
            row.callerip = QString::fromLatin1(machine.ip);
            row.username = QString::fromLatin1(users[u].username);
            row.callermac = QString::fromLatin1(machine.mac);
            row.action = n % 3 == 0 ? QStringLiteral("DENIED") : QStringLiteral("ALLOWED");
            row.size = 100 * id;
            // Every fourth row of a user keeps an unset type, which is stored as NULL.
            if (n % 4 != 3)
                row.mimetype = n % 2 ? QStringLiteral("text/html") : QStringLiteral("image/png");
            row.accountid = QString::fromLatin1(users[u].account);
            row.name = QString::fromLatin1(users[u].name);
            row.surname = QString::fromLatin1(users[u].surname);
            // Chen has no social id in any row; the others get SID-7, SID-1007 and SID-3007.
            if (u != 2)
                row.socialid = QStringLiteral("SID-%1").arg(u * 1000 + 7);
            // Leaves the link NULL in a user's sixth row, which makes ids 6 and 15.
            if (n % 6 != 5)
                row.link = QString::fromLatin1(links[(id + u) % 4]);
            row.method = n % 2 ? QStringLiteral("POST") : QStringLiteral("GET");
            row.weight = (id * 3) % 10;
            row.category = u % 2 ? QStringLiteral("news; media") : QStringLiteral("shopping");
            row.groupnum = 1 + u % 2;
            row.retcode = n % 5 == 0 ? 404 : 200;
            // One group name holds double quotes and the other a line break, so that both pass
            // through whatever displays or exports them.
            row.groupname = u % 2 ? QStringLiteral("Staff \"B\"") : QStringLiteral("Staff\nA");
            rows << row;
            ++id;
        }
    }
    return rows;
}

// A failure to open or prepare gives an empty list, just like a query without rows; the warning
// tells them apart. Read-only opening also means that a missing file is not created.
QList<QStringList> queryReport(const QString &path, const QString &sql, const QVariantList &binds)
{
    QList<QStringList> result;
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        qWarning("cannot open %s", qPrintable(path));
        return result;
    }
    sqlite3_stmt *rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &rawStatement, nullptr)
        != SQLITE_OK) {
        qWarning("cannot prepare %s: %s", qPrintable(sql), sqlite3_errmsg(db.get()));
        return result;
    }
    Statement statement(rawStatement);
    for (int i = 0; i < binds.size(); ++i)
        bindValue(statement.get(), i + 1, binds.at(i));
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement.get()); ++c) {
            // The text has to be fetched before its length, because sqlite3_column_text() may
            // convert the value and sqlite3_column_bytes() then counts the converted form. A
            // number arrives as its decimal text.
            const auto *text =
                reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), c));
            row << (text ? QString::fromUtf8(text, sqlite3_column_bytes(statement.get(), c))
                         : QString());
        }
        result << row;
    }
    return result;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as a file of no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList folderListing(const QString &folder)
{
    // Hidden and System are needed to see dot files, sockets, pipes and broken links, which would
    // otherwise be missing from a comparison of folders.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

namespace {

bool makeSocket(const QByteArray &name)
{
    sockaddr_un address = {};
    // The socket address has a fixed-size path field that must also hold the closing zero, so a
    // longer path is refused instead of cut short.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    address.sun_family = AF_UNIX;
    qstrcpy(address.sun_path, name.constData());
    // It is bind() that creates the file. Closing the descriptor afterwards leaves the file in the
    // folder, with nobody listening on it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

QStringList openFiles(const QString &path)
{
    // The canonical form: the system names each open file by its resolved path.
    const QString prefix = QFileInfo(path).canonicalFilePath().isEmpty()
                               ? QFileInfo(path).absoluteFilePath()
                               : QFileInfo(path).canonicalFilePath();
    QStringList open;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // The entries are links named after descriptor numbers. System is needed to list those whose
    // target is no path in the file system, such as pipes and sockets.
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        const QString target = descriptor.symLinkTarget();
        // A plain prefix test, so "/tmp/r.db" also finds "/tmp/r.db-wal". A file deleted while
        // open is still found, since Linux appends its remark after the path.
        if (target.startsWith(prefix))
            open << target;
    }
    return open;
}

// The path must be unused, since mknod(), mkfifo() and bind() each fail on a name that exists.
bool makeSpecialFile(const QString &path, SpecialFile kind)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SpecialFile::CharacterDevice:
        // The null device's numbers: even a write that got through would go nowhere.
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case SpecialFile::NamedPipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    case SpecialFile::Socket:
        return makeSocket(name);
    }
    return false;
}

// Has to be constructed before the program or a test creates its QSettings, because setPath() does
// not affect objects that exist already.
IsolatedSettings::IsolatedSettings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

IsolatedSettings::~IsolatedSettings()
{
    // The body of a destructor runs before the members are destroyed, so the temporary folder is
    // still there when the keys are removed.
    clear();
}

void IsolatedSettings::clear()
{
    settingsStore().clear();
}

QSettings settingsStore()
{
    return QSettings(QString(Preferences::organisation), QString(Preferences::application));
}

// The script and log paths are built from dir, so dir has to be declared before them. Any failed
// step returns early and leaves written false, which isValid() reports.
RecordingBrowser::RecordingBrowser()
    : script(dir.filePath(QStringLiteral("web browser/record browser.sh"))),
      log(dir.filePath(QStringLiteral("web browser/calls log.txt")))
{
    if (!QDir(dir.path()).mkdir(QStringLiteral("web browser")))
        return;
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The braces group the output so that one redirection appends the whole call to the log. A
    // start with the argument "a b" writes the lines CALL, "ARG a b" and END; quoting "$@" keeps
    // the space inside one argument.
    file.write("#!/bin/sh\n{\n  echo CALL\n  for arg in \"$@\"; do printf 'ARG %s\\n' \"$arg\"; "
               "done\n  echo END\n} >> '");
    // The path goes between single quotes because its folder and file names contain spaces.
    file.write(QFile::encodeName(log));
    file.write("'\n");
    // Closed before it is made executable, so that the content is on file and no write handle is
    // open when the script is started.
    file.close();
    written = file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A call is taken over at its END line, so one that is still being written is left out until a
// later read. Without a log yet, the empty bytes give no calls.
QList<QStringList> RecordingBrowser::calls() const
{
    QList<QStringList> finished;
    QStringList current;
    const QList<QByteArray> lines = fileBytes(log).split('\n');
    for (const QByteArray &line : lines) {
        // Starting afresh here drops the arguments of the previous call, which have already been
        // copied into the result.
        if (line == "CALL")
            current.clear();
        else if (line.startsWith("ARG "))
            current << QString::fromUtf8(line.mid(4));
        else if (line == "END")
            finished << current;
    }
    return finished;
}

// Reads and parses the whole log again at each check and lets Qt process events in between. It
// returns as soon as the count is reached, so a long timeout costs time just when calls are
// missing.
bool RecordingBrowser::waitForCalls(int count, int timeoutMs) const
{
    // The browser is a process of its own; its log is all there is to wait on.
    return QTest::qWaitFor([&] { return calls().size() >= count; }, timeoutMs);
}

} // namespace TestSupport
