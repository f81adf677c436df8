// "Export Report" driven through the real save dialog: the file read back with a strict CSV
// reader and compared with the test's own query of the report, for both delimiters, with and
// without the header line, in both layouts; the statement it re-runs; a cancelled dialog, a
// replaced file, targets that cannot be written, and a result larger than the table fetched.
#include "browsing.h"
#include "csvreader.h"
#include "hostilecorpus.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "reportsession.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStatusBar>
#include <QTableView>
#include <QSettings>
#include <QLineEdit>
#include <QComboBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Browsing::Report;
using Browsing::Session;
using OutputDriving::ModalScript;
using TestSupport::ReportRow;

namespace {

const QStringList groupedLabels = Browsing::groupedLabels();
const QStringList singleLabels = Browsing::singleLabels();

const QString singleSelect = QStringLiteral(
    "SELECT datet, url, callerip, username, callermac, action, size, mimetype FROM access_report");
const QString groupedSelect =
    QStringLiteral("SELECT url, callerip, username, callermac, COUNT(*) FROM access_report "
                   "GROUP BY url, callermac, callerip, username");

// The browsing rows plus values that a CSV writer gets wrong: quotes, both delimiters, line
// breaks, empty texts and NULLs, and text outside ASCII.
QList<ReportRow> exportRows()
{
    QList<ReportRow> rows = Browsing::browseRows();
    ReportRow row = rows.at(0);
    row.id = 50;
    row.url = QStringLiteral("http://q.example.com/say \"hi\"");
    row.username = QStringLiteral("semi;colon,comma");
    row.action = QStringLiteral("line\nbreak");
    row.size = 7050;
    row.mimetype = QVariant();
    rows << row;
    row.id = 51;
    row.url = QStringLiteral("http://crlf.example.com/");
    row.username = QStringLiteral("\"");
    row.action = QStringLiteral("cr\r\nlf");
    row.callerip = QVariant();
    row.callermac = QVariant();
    row.size = 7051;
    row.mimetype = QStringLiteral("");
    rows << row;
    row.id = 52;
    row.url = QStringLiteral("http://ü.example.com/ä");
    row.username = QStringLiteral("zoë-漢字");
    row.action = QStringLiteral("\"ALLOWED\"");
    row.callerip = QStringLiteral("10.0.0.52");
    row.callermac = QStringLiteral("00:1a:2b:3c:4d:52");
    row.size = 7052;
    row.mimetype = QStringLiteral("text/plain; charset=\"utf-8\"");
    rows << row;
    return rows;
}

// More rows than the entry table fetches at first.
QList<ReportRow> manyRows(int count)
{
    const QList<ReportRow> sample = TestSupport::sampleRows();
    QList<ReportRow> rows;
    for (int id = 1; id <= count; ++id) {
        ReportRow row = sample.at(id % sample.size());
        row.id = id;
        row.size = id;
        row.datet =
            QStringLiteral("2026-04-%1 %2").arg(1 + id % 28, 2, 10, QLatin1Char('0')).arg(id);
        rows << row;
    }
    return rows;
}

// Overwrites one page of a report near its end, which holds the last rows of the table: the
// report opens and its first rows read, but reading every row stops with an error there.
bool damageOnePageDeepInTheTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = file.read(100);
    const int pageSize = (quint8(header.at(16)) << 8) | quint8(header.at(17));
    const qint64 pages = file.size() / pageSize;
    if (pageSize < 512 || pages < 10)
        return false;
    return file.seek((pages - 3) * pageSize)
           && file.write(QByteArray(pageSize, '\xff')) == pageSize;
}

QString statusText(const Session &session)
{
    return session.window()->statusBar()->currentMessage();
}

QString exportedMessage(qsizetype rows, const QString &path)
{
    // The count with the locale's digit grouping.
    return QStringLiteral("Exported %1 row(s) to %2.")
        .arg(QLocale().toString(qint64(rows)))
        .arg(QDir::toNativeSeparators(path));
}

// File > Export Report with the save dialog answered by `steps`; what else showed is returned.
QStringList runExport(const Session &session, const QList<ModalScript::Step> &steps)
{
    ModalScript script(steps);
    session.exportAction->trigger();
    TestSupport::waitUntilIdle(session.window());
    QStringList unexpected = script.unexpected();
    if (!script.finished())
        unexpected << QStringLiteral("a dialog of the script did not come");
    return unexpected;
}

// Answers for a target: its name typed, and the question whether to replace it when it exists.
QList<ModalScript::Step> saveAs(const QString &path)
{
    QList<ModalScript::Step> steps{OutputDriving::typeFileName(path)};
    if (QFileInfo::exists(path))
        steps << OutputDriving::clickYes();
    return steps;
}

#ifdef Q_OS_LINUX
// Lets no file of this process grow past `bytes` while it lives: writing fails as on a full
// disk, whoever runs the test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

// A small file system of its own on `folder` while it lives, filled up by fill(): writing fails
// with "No space left on device". Mounting needs root.
class FullFileSystem
{
public:
    explicit FullFileSystem(const QString &folder) : where(QFile::encodeName(folder))
    {
        mounted = ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullFileSystem()
    {
        if (mounted)
            ::umount2(where.constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;
    bool isMounted() const { return mounted; }
    // Writes a file until no byte more fits; true when the file system is full then.
    bool fill() const
    {
        QFile filler(QFile::decodeName(where) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'f');
        for (int i = 0; i < 1024; ++i) {
            if (filler.write(block) != block.size())
                return filler.write("f", 1) != 1;
        }
        return false;
    }

private:
    QByteArray where;
    bool mounted = false;
};

// Another file mounted over `target` while it lives: nothing can be renamed onto it. Mounting
// needs root.
class BindMount
{
public:
    BindMount(const QString &source, const QString &target) : where(QFile::encodeName(target))
    {
        mounted = ::mount(QFile::encodeName(source).constData(), where.constData(), nullptr,
                          MS_BIND, nullptr)
                  == 0;
    }
    ~BindMount()
    {
        if (mounted)
            ::umount2(where.constData(), MNT_DETACH);
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;
    bool isMounted() const { return mounted; }

private:
    QByteArray where;
    bool mounted = false;
};

// The file's kind, without following a link.
mode_t fileKind(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & S_IFMT;
}
#endif

} // namespace

class ExportTest : public QObject, protected Browsing::ReportSession
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void formats_data();
    void formats();
    void writesWhatTheTableShows_data();
    void writesWhatTheTableShows();
    void everyRowBeyondWhatTheTableFetched();
    void cancelledDialogWritesNothing();
    void dialogTwiceInARow_data();
    void dialogTwiceInARow();
    void cancelledOptionsKeepThePreferences();
    void replacesAnExistingFile();
    void closingEndsTheExportMessage();
    void failedExportKeepsWhatWasThere_data();
    void failedExportKeepsWhatWasThere();
    void refusedTargetsStayAsTheyWere_data();
    void refusedTargetsStayAsTheyWere();
    void sideFileNamesRefusedBeforeTheyExist_data();
    void sideFileNamesRefusedBeforeTheyExist();
    void englishPluralForms_data();
    void englishPluralForms();

private:
    // Reads the exported file; the header line is checked against `titles` when it is on.
    QList<QStringList> readExport(const QString &path, QChar delimiter, bool headers,
                                  const QStringList &titles);

    std::unique_ptr<QTemporaryDir> out;
};

void ExportTest::initTestCase()
{
    // A read-only folder binds root too: the export runs on this thread.
    if (!HostileCorpus::makeFileModesBind())
        qWarning("file modes do not bind this process");
    QVERIFY(writeReport(exportRows()));
}

void ExportTest::init()
{
    out = std::make_unique<QTemporaryDir>();
    QVERIFY(out->isValid());
    QVERIFY(openSession());
}

void ExportTest::cleanup()
{
    closeSession();
    out.reset();
    settings.clear();
}

QList<QStringList> ExportTest::readExport(const QString &path, QChar delimiter, bool headers,
                                          const QStringList &titles)
{
    const CsvReader::Result result = CsvReader::read(TestSupport::fileBytes(path), delimiter);
    if (!result.ok()) {
        qWarning("%s: %s", qPrintable(path), qPrintable(result.error));
        return {{QStringLiteral("unreadable")}};
    }
    QList<QStringList> rows = result.rows;
    if (headers) {
        if (rows.isEmpty() || rows.first() != titles) {
            qWarning("header line %s", qPrintable(rows.value(0).join(QLatin1Char('|'))));
            return {{QStringLiteral("wrong header line")}};
        }
        rows.removeFirst();
    }
    return rows;
}

void ExportTest::formats_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("headers");
    QTest::addColumn<bool>("grouped");

    for (const char *delimiter : {";", ","}) {
        for (const bool headers : {true, false}) {
            for (const bool grouped : {false, true}) {
                QTest::newRow(qPrintable(
                    QStringLiteral("\"%1\", %2, %3")
                        .arg(QLatin1String(delimiter),
                             headers ? QStringLiteral("header line")
                                     : QStringLiteral("no header line"),
                             grouped ? QStringLiteral("grouped") : QStringLiteral("single rows"))))
                    << QString::fromLatin1(delimiter) << headers << grouped;
            }
        }
    }
}

// Every field quoted with inner quotes doubled, NULL as an empty field, no id, LF line ends:
// the strict reader reads the values back exactly.
void ExportTest::formats()
{
    QFETCH(QString, delimiter);
    QFETCH(bool, headers);
    QFETCH(bool, grouped);
    QVERIFY(OutputDriving::applyPreferences(session->window(),
                                            {{QStringLiteral("delimiter"), delimiter},
                                             {QStringLiteral("csv_contains_headers"), headers}}));
    if (grouped) {
        Browsing::click(session->groupCheckBox);
        QVERIFY(session->groupCheckBox->isChecked());
    } else {
        Browsing::clickHeader(session->entryView, 7);
        QCOMPARE(session->entryHeader->sortIndicatorSection(), 7);
    }
    const QString path = out->filePath(QStringLiteral("report.csv"));

    QCOMPARE(runExport(*session, saveAs(path)), QStringList());

    const QList<QStringList> rows =
        readExport(path, delimiter.at(0), headers, grouped ? groupedLabels : singleLabels);
    if (grouped) {
        QVERIFY(Browsing::sameRows(rows, report->query(groupedSelect)));
        QVERIFY(Browsing::countsDescend(rows, 4));
        QCOMPARE(rows, TestSupport::modelRows(session->entryView->model(), 1));
    } else {
        QCOMPARE(rows, report->query(singleSelect + QStringLiteral(" ORDER BY size")));
    }
    QCOMPARE(statusText(*session), exportedMessage(rows.size(), path));
    QCOMPARE(TestSupport::folderListing(out->path()), QStringList{QStringLiteral("report.csv")});
}

void ExportTest::writesWhatTheTableShows_data()
{
    // The gestures before the export, by name, in order.
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("opened") << QStringList();
    QTest::newRow("value pressed") << QStringList{QStringLiteral("press")};
    QTest::newRow("searched") << QStringList{QStringLiteral("search")};
    QTest::newRow("value pressed, then searched")
        << QStringList{QStringLiteral("press"), QStringLiteral("search")};
    QTest::newRow("header sort") << QStringList{QStringLiteral("sort")};
    QTest::newRow("grouped") << QStringList{QStringLiteral("group")};
    QTest::newRow("grouped, then sorted")
        << QStringList{QStringLiteral("group"), QStringLiteral("sort")};
    QTest::newRow("grouped and back")
        << QStringList{QStringLiteral("group"), QStringLiteral("group")};
    QTest::newRow("grouped, then a value pressed")
        << QStringList{QStringLiteral("group"), QStringLiteral("press")};
    QTest::newRow("sorted by size, then a value pressed")
        << QStringList{QStringLiteral("sort"), QStringLiteral("press")};
}

// Whatever the last gesture was, the export writes the rows, columns, order and titles the entry
// table shows, read back through the table's own model.
void ExportTest::writesWhatTheTableShows()
{
    QFETCH(QStringList, actions);
    for (const QString &action : actions) {
        if (action == QLatin1String("press")) {
            Browsing::pressRow(session->filterView, Browsing::rowWith(session->filterRows(), 0,
                                                                      QStringLiteral("bruno")));
        } else if (action == QLatin1String("search")) {
            Browsing::type(session->entrySearchEdit, QStringLiteral("example"));
            Browsing::click(session->entrySearchButton);
        } else if (action == QLatin1String("sort")) {
            Browsing::clickHeader(session->entryView, 7);
        } else if (action == QLatin1String("group")) {
            Browsing::click(session->groupCheckBox);
        }
    }
    QAbstractItemModel *model = session->entryView->model();
    const QList<QStringList> shown = TestSupport::modelRows(model, 1);
    QVERIFY(!shown.isEmpty());
    const QStringList titles = TestSupport::headerTexts(model, 1);
    QCOMPARE(titles, model->columnCount() == 6 ? groupedLabels : singleLabels);
    const QString path = out->filePath(QStringLiteral("report.csv"));

    QCOMPARE(runExport(*session, saveAs(path)), QStringList());

    const QList<QStringList> rows = readExport(path, QLatin1Char(';'), true, titles);
    QCOMPARE(rows, shown);
    QCOMPARE(statusText(*session), exportedMessage(rows.size(), path));
}

void ExportTest::everyRowBeyondWhatTheTableFetched()
{
    const int count = 1500;
    Report big(manyRows(count));
    QVERIFY(big.isValid());
    session.reset();
    session = std::make_unique<Session>();
    session->open(big.path());
    QAbstractItemModel *model = session->entryView->model();
    QVERIFY(model);
    QVERIFY(model->rowCount() < count);
    QVERIFY(model->canFetchMore(QModelIndex()));
    const QString path = out->filePath(QStringLiteral("report.csv"));

    QCOMPARE(runExport(*session, saveAs(path)), QStringList());

    const QList<QStringList> rows = readExport(path, QLatin1Char(';'), true, singleLabels);
    QCOMPARE(rows.size(), count);
    QVERIFY(Browsing::sameRows(rows, big.query(singleSelect)));
    QCOMPARE(statusText(*session), exportedMessage(count, path));
}

void ExportTest::cancelledDialogWritesNothing()
{
    // The dialog starts in the working folder, with "report.csv" filled in.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(out->path()));
    const Qt::CursorShape cursor = session->window()->cursor().shape();

    const QStringList unexpected = runExport(*session, {OutputDriving::cancelDialog()});

    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(unexpected, QStringList());
    QCOMPARE(TestSupport::folderListing(out->path()), QStringList());
    QCOMPARE(statusText(*session), QString());
    QCOMPARE(session->window()->cursor().shape(), cursor);
}

void ExportTest::dialogTwiceInARow_data()
{
    QTest::addColumn<bool>("firstAccepted");
    QTest::newRow("after an export") << true;
    QTest::newRow("after a cancel") << false;
}

// Each use of the export dialog starts as the first did, whatever the one before it chose.
void ExportTest::dialogTwiceInARow()
{
    QFETCH(bool, firstAccepted);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(out->path()));
    QStringList shown;
    const auto look = [&shown](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        auto *edit = widget->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        shown << (dialog && edit ? QStringList{dialog->windowTitle(), dialog->directory().path(),
                                               edit->text(), dialog->selectedNameFilter()}
                                       .join(u'|')
                                 : QStringLiteral("no file dialog"));
    };
    const QString first = out->filePath(QStringLiteral("sub/first.csv"));
    QVERIFY(QDir(out->path()).mkpath(QStringLiteral("sub")));
    const QStringList firstUnexpected = runExport(*session, {[&](QWidget *widget) {
        look(widget);
        if (firstAccepted)
            OutputDriving::typeFileName(first)(widget);
        else
            OutputDriving::cancelDialog()(widget);
    }});
    const QString second = out->filePath(QStringLiteral("second.csv"));
    const QStringList secondUnexpected = runExport(*session, {[&](QWidget *widget) {
        look(widget);
        OutputDriving::typeFileName(second)(widget);
    }});
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(firstUnexpected, QStringList());
    QCOMPARE(secondUnexpected, QStringList());
    const QString expected =
        QStringList{QStringLiteral("Export Report"), out->path(), QStringLiteral("report.csv"),
                    QStringLiteral("Comma Separated Values File (*.csv)")}
            .join(u'|');
    QCOMPARE(shown, QStringList({expected, expected}));
    QCOMPARE(QFileInfo::exists(first), firstAccepted);
    const QList<QStringList> rows = readExport(second, QLatin1Char(';'), true, singleLabels);
    QVERIFY(Browsing::sameRows(rows, report->query(singleSelect)));
}

// The old content goes entirely, and nothing is left beside the file.
// Only an accepted options dialog changes what the next export writes.
void ExportTest::cancelledOptionsKeepThePreferences()
{
    QVERIFY(OutputDriving::applyPreferences(session->window(),
                                            {{QStringLiteral("delimiter"), QStringLiteral(",")},
                                             {QStringLiteral("csv_contains_headers"), false}}));
    {
        QSettings store = TestSupport::settingsStore();
        store.setValue(QStringLiteral("delimiter"), QStringLiteral(";"));
        store.setValue(QStringLiteral("csv_contains_headers"), true);
    }
    {
        ModalScript cancel({OutputDriving::cancelDialog()});
        session->window()->findChild<QAction *>(QStringLiteral("optionsAction"))->trigger();
        QVERIFY(cancel.finished());
    }

    const QString path = out->filePath(QStringLiteral("report.csv"));
    QCOMPARE(runExport(*session, saveAs(path)), QStringList());
    QCOMPARE(readExport(path, QLatin1Char(','), false, singleLabels).size(),
             report->query(singleSelect).size());
}

void ExportTest::replacesAnExistingFile()
{
    const QString path = out->filePath(QStringLiteral("report.csv"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write(QByteArray("\"old\";\"row\"\n").repeated(5000)) > 0);
    }

    QCOMPARE(runExport(*session, saveAs(path)), QStringList());

    const QList<QStringList> rows = readExport(path, QLatin1Char(';'), true, singleLabels);
    QVERIFY(Browsing::sameRows(rows, report->query(singleSelect)));
    QVERIFY(!TestSupport::fileBytes(path).contains("\"old\""));
    QCOMPARE(TestSupport::folderListing(out->path()), QStringList{QStringLiteral("report.csv")});
    QCOMPARE(statusText(*session), exportedMessage(rows.size(), path));
}

// The message is about the report that was open; neither Close nor the next Open keeps it.
void ExportTest::closingEndsTheExportMessage()
{
    const QString path = out->filePath(QStringLiteral("report.csv"));
    QCOMPARE(runExport(*session, saveAs(path)), QStringList());
    QCOMPARE(statusText(*session), exportedMessage(report->query(singleSelect).size(), path));

    session->close();
    QCOMPARE(statusText(*session), QString());
    session->open(report->path());
    QCOMPARE(statusText(*session), QString());
}

void ExportTest::failedExportKeepsWhatWasThere_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason"); // empty: any

    QTest::newRow("read-only folder") << "read-only" << QString();
    QTest::newRow("parent is a regular file") << "under a file" << QString();
    // Reading every row stops on the damaged page: the entry table has no result to export, and
    // a part of the rows is no export.
    QTest::newRow("report damaged on one page, no file there")
        << "damaged report" << QStringLiteral("The entries could not be read.");
    QTest::newRow("report damaged on one page, a file there")
        << "damaged report, file there" << QStringLiteral("The entries could not be read.");
#ifdef Q_OS_LINUX
    // Rows are written in pieces; this one fails on the last, which waits in a buffer.
    QTest::newRow("writing fails") << "file size limit" << QString::fromLocal8Bit(strerror(EFBIG));
    QTest::newRow("full file system") << "full" << QString::fromLocal8Bit(strerror(ENOSPC));
    // Every row is written; putting the file in place is refused.
    QTest::newRow("commit onto a mount point")
        << "mount point" << QString::fromLocal8Bit(strerror(EBUSY));
#endif
}

// A failed export says so in the status bar, with no message box, and leaves the folder and any
// file that was there as they were.
void ExportTest::failedExportKeepsWhatWasThere()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    const QByteArray oldContent("\"old\";\"content\"\n");
    const QString folder = out->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(folder));
#ifdef Q_OS_LINUX
    std::unique_ptr<FullFileSystem> full;
    if (target == QLatin1String("full")) {
        full = std::make_unique<FullFileSystem>(folder);
        if (!full->isMounted())
            QSKIP("no file system can be mounted here (needs root); the file size limit stands in");
    }
#endif
    QString path = folder + QStringLiteral("/report.csv");
    const bool damaged = target.startsWith(QLatin1String("damaged report"));
    std::unique_ptr<Report> damagedReport;
    if (damaged) {
        damagedReport = std::make_unique<Report>(manyRows(3000));
        QVERIFY(damagedReport->isValid());
        QVERIFY(damageOnePageDeepInTheTable(damagedReport->path()));
        session = std::make_unique<Session>();
        session->open(damagedReport->path());
        // The table is left empty and says why, rather than showing the rows before the page.
        QCOMPARE(session->entryView->model()->rowCount(), 0);
        // The filter counts read the same page; whichever table ends last has the status bar.
        QVERIFY2(statusText(*session).endsWith(
                     QLatin1String(" could not be read: database disk image is malformed")),
                 qPrintable(statusText(*session)));
    }
    if (target == QLatin1String("damaged report")) {
        // No file there before the export.
    } else if (target == QLatin1String("under a file")) {
        const QString plain = folder + QStringLiteral("/plain.txt");
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(oldContent) > 0);
        path = plain + QStringLiteral("/report.csv");
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(oldContent) > 0);
    }
    if (target == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner);
            QSKIP("this user can create files in a read-only folder");
        }
    }
#ifdef Q_OS_LINUX
    if (full)
        QVERIFY(full->fill());
    std::unique_ptr<BindMount> mountPoint;
    if (target == QLatin1String("mount point")) {
        const QString source = out->filePath(QStringLiteral("mounted.csv"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(oldContent) > 0);
        file.close();
        mountPoint = std::make_unique<BindMount>(source, path);
        if (!mountPoint->isMounted())
            QSKIP("no file can be mounted here (needs root)");
    }
#endif
    const QStringList listing = TestSupport::folderListing(folder);

    QStringList unexpected;
    if (target == QLatin1String("file size limit")) {
#ifdef Q_OS_LINUX
        FileSizeLimit limit(0);
        unexpected = runExport(*session, saveAs(path));
#endif
    } else {
        unexpected = runExport(*session, saveAs(path));
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(unexpected, QStringList());
    const QString failed =
        QStringLiteral("Export to %1 failed: ").arg(QDir::toNativeSeparators(path));
    QVERIFY2(statusText(*session).startsWith(failed), qPrintable(statusText(*session)));
    const QString shownReason = statusText(*session).mid(failed.size());
    QVERIFY(!shownReason.isEmpty());
    if (!reason.isEmpty())
        QCOMPARE(shownReason, reason);
    QCOMPARE(TestSupport::folderListing(folder), listing);
    if (target == QLatin1String("damaged report")) {
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    const QString kept =
        target == QLatin1String("under a file") ? folder + QStringLiteral("/plain.txt") : path;
    QCOMPARE(TestSupport::fileBytes(kept), oldContent);
}

void ExportTest::refusedTargetsStayAsTheyWere_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");

    const QString ownFile = QStringLiteral("The file is the open report or one of its files.");
    QTest::newRow("the report") << "report" << ownFile;
    QTest::newRow("symbolic link to the report") << "symbolic link" << ownFile;
    QTest::newRow("second hard link to the report") << "hard link" << ownFile;
    QTest::newRow("the report's journal") << "journal" << ownFile;
#ifdef Q_OS_LINUX
    const QString notRegular = QStringLiteral("The file is not a regular file.");
    QTest::newRow("device node") << "device" << notRegular;
    QTest::newRow("named pipe") << "pipe" << notRegular;
    QTest::newRow("socket") << "socket" << notRegular;
#endif
}

// The export never replaces the open report, whatever name reaches it, nor a file that is no
// regular file: the status bar says why, and nothing is written.
void ExportTest::refusedTargetsStayAsTheyWere()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    Report own(exportRows());
    QVERIFY(own.isValid());
    const QString journal = own.path() + QStringLiteral("-journal");
    if (target == QLatin1String("journal")) {
        // An empty journal, as a writer leaves it, does not keep the report from opening.
        QFile side(journal);
        QVERIFY(side.open(QIODevice::WriteOnly));
    }
    session->close();
    session->open(own.path());
    QVERIFY(session->exportAction->isEnabled());

    QString path = target;
    if (target == QLatin1String("report")) {
        path = own.path();
    } else if (target == QLatin1String("symbolic link")) {
        path = out->filePath(QStringLiteral("link.cvr"));
        QVERIFY(QFile::link(own.path(), path));
    } else if (target == QLatin1String("hard link")) {
        path = out->filePath(QStringLiteral("hard.cvr"));
        QCOMPARE(
            ::link(QFile::encodeName(own.path()).constData(), QFile::encodeName(path).constData()),
            0);
    } else if (target == QLatin1String("journal")) {
        path = journal;
    } else {
        // Files of this test's own, never the machine's: a refusal that broke would replace
        // only them.
        const auto kind = target == QLatin1String("device")
                              ? TestSupport::SpecialFile::CharacterDevice
                          : target == QLatin1String("pipe") ? TestSupport::SpecialFile::NamedPipe
                                                            : TestSupport::SpecialFile::Socket;
        path = out->filePath(target + QStringLiteral(".csv"));
        if (!TestSupport::makeSpecialFile(path, kind))
            QSKIP(kind == TestSupport::SpecialFile::CharacterDevice
                      ? "no device node can be made here (that needs root)"
                      : "no such file can be made here");
    }
    const QByteArray reportBytes = TestSupport::fileBytes(own.path());
    const QStringList reportFolder = TestSupport::folderListing(own.folder());
    const QStringList outFolder = TestSupport::folderListing(out->path());
    const mode_t kind = fileKind(path);
    QVERIFY(kind != 0);

    QCOMPARE(runExport(*session, saveAs(path)), QStringList());

    QCOMPARE(statusText(*session),
             QStringLiteral("Export to %1 failed: %2").arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(TestSupport::fileBytes(own.path()), reportBytes);
    QCOMPARE(TestSupport::folderListing(own.folder()), reportFolder);
    QCOMPARE(TestSupport::folderListing(out->path()), outFolder);
    QCOMPARE(fileKind(path), kind);
    if (target == QLatin1String("journal"))
        QCOMPARE(QFileInfo(journal).size(), 0);
    // The report still reads as before.
    QVERIFY(
        Browsing::sameRows(session->entryRows(), own.query(QLatin1String(Browsing::entrySelect))));
}

void ExportTest::sideFileNamesRefusedBeforeTheyExist_data()
{
    QTest::addColumn<bool>("throughLink");   // the report opened through a symbolic link
    QTest::addColumn<bool>("besideTheFile"); // the target beside the file the link points to
    QTest::addColumn<QString>("suffix");
    QTest::newRow("journal") << false << false << "-journal";
    QTest::newRow("log") << false << false << "-wal";
    QTest::newRow("log index") << false << false << "-shm";
    QTest::newRow("journal of a linked report") << true << true << "-journal";
    QTest::newRow("log of a linked report") << true << true << "-wal";
    QTest::newRow("journal beside the link") << true << false << "-journal";
    QTest::newRow("log index beside the link") << true << false << "-shm";
}

// A rollback-journal report has no journal, log or log index until a writer makes one: an export
// under such a name is refused all the same, and the report opens again after Close.
void ExportTest::sideFileNamesRefusedBeforeTheyExist()
{
    QFETCH(bool, throughLink);
    QFETCH(bool, besideTheFile);
    QFETCH(QString, suffix);
    Report own(exportRows());
    QVERIFY(own.isValid());
    QString opened = own.path();
    if (throughLink) {
        opened = out->filePath(QStringLiteral("link.cvr"));
        QVERIFY(QFile::link(own.path(), opened));
    }
    session->close();
    session->open(opened);
    QVERIFY(session->exportAction->isEnabled());
    const QString path = (besideTheFile ? own.path() : opened) + suffix;
    QVERIFY(!QFileInfo::exists(path));
    const QStringList reportFolder = TestSupport::folderListing(own.folder());
    const QStringList outFolder = TestSupport::folderListing(out->path());

    QCOMPARE(runExport(*session, saveAs(path)), QStringList());

    QCOMPARE(statusText(*session),
             QStringLiteral("Export to %1 failed: The file is the open report or one of its files.")
                 .arg(QDir::toNativeSeparators(path)));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(TestSupport::folderListing(own.folder()), reportFolder);
    QCOMPARE(TestSupport::folderListing(out->path()), outFolder);
    // Nothing beside the report passes for a journal: it opens again with every row.
    session->close();
    Browsing::MessageBoxWatch boxes;
    session->open(opened);
    QCOMPARE(boxes.titles(), QStringList());
    QVERIFY(
        Browsing::sameRows(session->entryRows(), own.query(QLatin1String(Browsing::entrySelect))));
}

void ExportTest::englishPluralForms_data()
{
    QTest::addColumn<QString>("user"); // the rows of this user; empty: every row
    QTest::addColumn<QString>("message");

    QTest::newRow("no row") << "nobody"
                            << "Exported 0 rows to %1.";
    QTest::newRow("one row") << "isadora"
                             << "Exported 1 row to %1.";
    QTest::newRow("every row") << QString() << "Exported %2 rows to %1.";
}

// The English catalogue compiled into the program gives the status message its plural forms.
void ExportTest::englishPluralForms()
{
    QFETCH(QString, user);
    QFETCH(QString, message);
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/cvreport_en.qm")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    if (!user.isEmpty()) {
        Browsing::choose(session->entryComboBox, 0);
        QCOMPARE(session->entryComboBox->currentText(), QStringLiteral("Username"));
        Browsing::click(session->entryExactRadio);
        Browsing::type(session->entrySearchEdit, user);
        Browsing::click(session->entrySearchButton);
    }
    const int expected =
        int(report
                ->query(singleSelect
                            + (user.isEmpty() ? QString() : QStringLiteral(" WHERE username = ?")),
                        user.isEmpty() ? QVariantList() : QVariantList{user})
                .size());
    QCOMPARE(session->entryView->model()->rowCount(), expected);
    const QString path = out->filePath(QStringLiteral("report.csv"));

    const QStringList unexpected = runExport(*session, saveAs(path));
    QCoreApplication::removeTranslator(&english);

    QCOMPARE(unexpected, QStringList());
    QString shown = message.arg(QDir::toNativeSeparators(path));
    if (user.isEmpty())
        shown = shown.arg(expected);
    QCOMPARE(statusText(*session), shown);
}

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
