// The viewer's scratch folder on its own: what ended viewers left is removed, what running
// viewers hold is kept, a folder that cannot be made says why and nothing is written in its
// place, and SQLite's temporary files go into it. Other viewers are stand-ins: this program
// started again, holding a folder until its input closes.
#include "diskchores.h"
#include "scratchfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

namespace {

const char holderVariable[] = "SCRATCH_HOLDER_ROOT";

// The stand-in: prints its folder's path (or "!" and the reason) and holds the folder until its
// input closes.
int holdFolder(int argc, char *argv[], const QString &root)
{
    QCoreApplication application(argc, argv);
    ScratchFolder folder(root);
    const QString said = folder.isValid() ? folder.path() : QLatin1Char('!') + folder.errorString();
    std::printf("%s\n", qPrintable(said));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

// Starts a stand-in viewer with its folder under `root` and returns the folder's path once it is
// made.
QString startHolder(QProcess &holder, const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(holderVariable), root);
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(), {});
    QByteArray line;
    while (!line.endsWith('\n') && holder.waitForReadyRead(-1))
        line += holder.readAllStandardOutput();
    return QString::fromLocal8Bit(line.trimmed());
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Every path under `folder`, with the size of each file: nothing may be written there.
QStringList tree(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        paths << entry.filePath() + QLatin1Char(' ') + QString::number(entry.size());
    }
    paths.sort();
    return paths;
}

bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("rows") == 4;
}

} // namespace

class TestScratchFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removesWhatEndedViewersLeft();
    void keepsWhatRunningViewersHold();
    void cannotBeMade_data();
    void cannotBeMade();
    void madeOnceTheWayIsFree();
    void holdsSqliteTemporaryFiles();
};

// A viewer killed with SIGKILL leaves its folder and lock; the next one removes both, and a folder
// without a lock, but no folder of a running viewer and nothing a link leads to.
void TestScratchFolder::removesWhatEndedViewersLeft()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("cache/scratch"));
    QProcess killed;
    const QString killedFolder = startHolder(killed, root);
    QVERIFY2(exists(killedFolder), qPrintable(killedFolder));
    QVERIFY(writeFile(killedFolder + QStringLiteral("/entries-t1.sqlite")));
    killed.kill();
    QVERIFY(killed.waitForFinished(-1));
    QVERIFY(exists(killedFolder + QStringLiteral("/entries-t1.sqlite")));
    QVERIFY(exists(killedFolder + QStringLiteral(".lock")));

    QProcess running;
    const QString runningFolder = startHolder(running, root);
    QVERIFY2(exists(runningFolder), qPrintable(runningFolder));
    QVERIFY(!exists(killedFolder));
    QVERIFY(!exists(killedFolder + QStringLiteral(".lock")));

    const QString unlocked = root + QStringLiteral("/1-00000000");
    QVERIFY(QDir().mkpath(unlocked + QStringLiteral("/open-abc")));
    QVERIFY(writeFile(unlocked + QStringLiteral("/open-abc/rows-t2.sqlite")));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("elsewhere/kept"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/link")));

    {
        ScratchFolder mine(root);
        QVERIFY(mine.isValid());
        QVERIFY(exists(mine.path()));
        QVERIFY(!exists(unlocked));
        QVERIFY(exists(runningFolder));
        QVERIFY(exists(runningFolder + QStringLiteral(".lock")));
        QVERIFY(exists(dir.filePath(QStringLiteral("elsewhere/kept"))));
    }
    // The running one removes its own as it ends.
    running.closeWriteChannel();
    QVERIFY(running.waitForFinished(-1));
    QCOMPARE(running.exitCode(), 0);
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("link")});
}

// Two viewers of one process each hold their own folder; a report's subfolder lives in the
// viewer's and goes with it, and the viewer's folder goes with its contents.
void TestScratchFolder::keepsWhatRunningViewersHold()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("scratch"));
    auto first = std::make_unique<ScratchFolder>(root);
    QVERIFY(first->isValid());
    QVERIFY(QDir().mkpath(first->path() + QStringLiteral("/open-x")));
    QVERIFY(writeFile(first->path() + QStringLiteral("/open-x/filter-t1.sqlite")));
    ScratchFolder second(root);
    QVERIFY(second.isValid());
    QVERIFY(second.path() != first->path());
    QVERIFY(exists(first->path() + QStringLiteral("/open-x/filter-t1.sqlite")));

    QString subfolderPath;
    {
        ScratchSubfolder subfolder(*first);
        QVERIFY(subfolder.isValid());
        QCOMPARE(subfolder.errorString(), QString());
        subfolderPath = subfolder.path();
        QCOMPARE(QFileInfo(subfolderPath).absolutePath(), first->path());
        QVERIFY(writeFile(subfolderPath + QStringLiteral("/entries-t1.sqlite")));
    }
    // The folder goes on the disk's own thread.
    DiskChores::finish();
    QVERIFY(!exists(subfolderPath));

    const QString firstPath = first->path();
    first.reset();
    QVERIFY(!exists(firstPath));
    QVERIFY(!exists(firstPath + QStringLiteral(".lock")));
    QVERIFY(exists(second.path()));
}

void TestScratchFolder::cannotBeMade_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file in place of the root") << "cache" << QString() << "cache"
                                                 << "Not a directory";
    QTest::newRow("a file in place of the cache folder")
        << "cache" << QString() << "cache/cvreport/scratch"
        << "Not a directory";
    QTest::newRow("a name too long for the file system")
        << QString() << QString() << QString(300, QLatin1Char('c')) + "/scratch"
        << "File name too long";
    QTest::newRow("a read-only cache folder") << QString() << "cache"
                                              << "cache/cvreport/scratch"
                                              << "Permission denied";
    QTest::newRow("a read-only root") << QString() << "cache/scratch"
                                      << "cache/scratch"
                                      << "Permission denied";
}

// The reason is the system's, the folder is not there, and nothing new is anywhere near: no
// folder beside it, no lock, no subfolder for a report.
void TestScratchFolder::cannotBeMade()
{
    QFETCH(QString, file);
    QFETCH(QString, readOnly);
    QFETCH(QString, root);
    QFETCH(QString, reason);
    if (!readOnly.isEmpty() && ::geteuid() == 0)
        QSKIP("Permissions do not hold back the superuser.");
    QTemporaryDir dir;
    if (!file.isEmpty())
        QVERIFY(writeFile(dir.filePath(file)));
    if (!readOnly.isEmpty()) {
        QVERIFY(QDir().mkpath(dir.filePath(readOnly)));
        QVERIFY(QFile::setPermissions(dir.filePath(readOnly), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QStringList before = tree(dir.path());

    ScratchFolder folder(dir.filePath(root));
    QVERIFY(!folder.isValid());
    QCOMPARE(folder.errorString(), reason);
    QVERIFY(folder.path().startsWith(dir.filePath(root) + QLatin1Char('/')));
    QVERIFY(!folder.make());
    QCOMPARE(folder.errorString(), reason);
    ScratchSubfolder subfolder(folder);
    QVERIFY(!subfolder.isValid());
    QCOMPARE(subfolder.errorString(), reason);
    QVERIFY(subfolder.path().startsWith(folder.path() + QLatin1Char('/')));
    QCOMPARE(tree(dir.path()), before);

    if (!readOnly.isEmpty())
        QFile::setPermissions(dir.filePath(readOnly),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A later attempt, once the file in the way is gone, makes the same folder.
void TestScratchFolder::madeOnceTheWayIsFree()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("cache"))));
    ScratchFolder folder(dir.filePath(QStringLiteral("cache/scratch")));
    QVERIFY(!folder.isValid());
    const QString path = folder.path();
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("cache"))));
    QVERIFY(folder.make());
    QVERIFY(folder.isValid());
    QCOMPARE(folder.errorString(), QString());
    QCOMPARE(folder.path(), path);
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(ScratchSubfolder(folder).isValid());
}

// The process's folder is under the user's cache folder, and a database SQLite keeps in a
// temporary file has that file there (open, already unlinked, as SQLite keeps them).
void TestScratchFolder::holdsSqliteTemporaryFiles()
{
    if (!QFileInfo(QStringLiteral("/proc/self/fd")).isDir())
        QSKIP("The open files are not listed under /proc here.");
    // Outlives the process's folder, which goes at the process's end.
    static QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    ScratchFolder &folder = ScratchFolder::ofProcess();
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    QCOMPARE(QFileInfo(folder.path()).absolutePath(), cache.path() + QLatin1Char('/')
                                                          + QCoreApplication::applicationName()
                                                          + QStringLiteral("/scratch"));
    QCOMPARE(&ScratchFolder::ofProcess(), &folder);

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open("", &db), SQLITE_OK);
    const char *fill = "PRAGMA cache_size = 8; CREATE TABLE t(v); WITH RECURSIVE n(i) AS "
                       "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                       "INSERT INTO t SELECT randomblob(1000) FROM n;";
    QCOMPARE(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK);
    QStringList inFolder;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System)) {
        char target[4096];
        const ssize_t size =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        const QString path = QFile::decodeName(QByteArray(target, size > 0 ? int(size) : 0));
        if (path.startsWith(folder.path() + QLatin1Char('/')))
            inFolder << path;
    }
    sqlite3_close(db);
    QVERIFY2(!inFolder.isEmpty(), qPrintable(folder.path()));
}

int main(int argc, char *argv[])
{
    const QByteArray holderRoot = qgetenv(holderVariable);
    if (!holderRoot.isEmpty())
        return holdFolder(argc, argv, QFile::decodeName(holderRoot));
    QCoreApplication application(argc, argv);
    TestScratchFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scratchfolder.moc"
