// cvreport_bench: measures every user operation three ways on generated reports and prints them
// side by side: the program (the real window), bare SQLite with the program's connection
// settings, and bare SQLite with its defaults.
//
//   cvreport_bench --reportgen PATH [--rows 1000000,10000000] [--cache DIR] [--repeat N]
//                  [--operations open,sort,...]
//
// Every side runs each repetition in a process of its own so that its peak memory is its own, and
// the sides take turns so that the machine's drift goes into each of them alike. The run
// fails when the program's statements differ from the bare ones (a statement run twice, or
// built differently) or when its export differs from the plain loop's.
#include "benchsides.h"
#include "reportconnection.h"
#include "shownresults.h"
#include "sqlitevalue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>

#include <unistd.h>

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QList<double> timesOf(const QJsonObject &result)
{
    QList<double> times;
    for (const QJsonValue &value : result.value(QLatin1String("times")).toArray())
        times << value.toDouble();
    return times;
}

// The program side gets a temporary and a cache folder of its own, empty at its start, in
// `runFolder`, so that what it keeps there is measured wherever in them the viewer keeps its
// scratch files.
QProcessEnvironment childEnvironment(const QString &runFolder, bool program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runFolder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("*.debug=false;qt.qpa.*=false"));
    if (program) {
        const std::pair<const char *, const char *> folders[] = {
            {"TMPDIR", "program-temp"}, {"XDG_CACHE_HOME", "program-cache"}};
        for (const auto &[variable, name] : folders) {
            const QString folder = QDir(runFolder).absoluteFilePath(QLatin1String(name));
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            environment.insert(QLatin1String(variable), folder);
        }
    }
    return environment;
}

QJsonObject runSide(const QString &side, const SideRequest &request)
{
    QProcess process;
    process.setProcessEnvironment(childEnvironment(QFileInfo(request.exportFile).absolutePath(),
                                                   side == QLatin1String("program")));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--side"),          side,
         QStringLiteral("--report"),        request.report,
         QStringLiteral("--operation"),     request.operation,
         QStringLiteral("--repeat"),        QString::number(request.repeat),
         QStringLiteral("--export-file"),   request.exportFile,
         QStringLiteral("--top-user"),      request.facts.topUsername,
         QStringLiteral("--search-text"),   request.facts.searchText,
         QStringLiteral("--activity-kind"), QString::number(int(request.facts.activityKind)),
         QStringLiteral("--hour-from"),     request.facts.hourFrom,
         QStringLiteral("--hour-to"),       request.facts.hourTo});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "bench: the %s side of %s did not finish\n", qPrintable(side),
                     qPrintable(request.operation));
        return {};
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// The sqlite3 shell writing the same statement as CSV with the export's delimiter.
QList<double> shellExport(const QString &report, const QString &sql, const QString &output,
                          int repeat)
{
    QList<double> times;
    for (int repetition = 0; repetition < repeat; ++repetition) {
        QProcess shell;
        shell.setStandardOutputFile(output);
        QElapsedTimer timer;
        timer.start();
        shell.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-readonly"), QStringLiteral("-csv"), QStringLiteral("-header"),
                     QStringLiteral("-separator"), QStringLiteral(";"), report, sql});
        if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
            return {};
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    return times;
}

// The hour of the first readable time from the report's middle row on: its start and the
// next hour's, as the report writes times.
std::pair<QString, QString> middleHour(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    std::pair<QString, QString> hour;
    if (sqlite3_prepare_v2(db,
                           "SELECT datet FROM access_report WHERE rowid >= (SELECT (min(rowid) + "
                           "max(rowid)) / 2 FROM access_report) LIMIT 1000",
                           -1, &stmt, nullptr)
        != SQLITE_OK)
        return hour;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    while (hour.first.isEmpty() && sqlite3_step(stmt) == SQLITE_ROW) {
        const QString time = SqliteValue::valueOf(stmt, 0).text().left(format.size());
        QDateTime start = QDateTime::fromString(time, format);
        if (!start.isValid())
            continue;
        start.setTime(QTime(start.time().hour(), 0));
        hour = {start.toString(format), start.addSecs(3600).toString(format)};
    }
    sqlite3_finalize(stmt);
    return hour;
}

// The facts the bare statements of the operations in `chosen` (empty: all) need, found with the
// program's own connection settings; on 100 M rows each takes minutes.
BenchOperations::ReportFacts reportFacts(const QString &report, const QStringList &chosen)
{
    const auto needs = [&chosen](const char *operation) {
        return chosen.isEmpty() || chosen.contains(QLatin1String(operation));
    };
    BenchOperations::ReportFacts facts;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(report.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (const QString &statement : ReportConnection::tuningStatements())
        sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
    const auto column = [db](const QString &sql, int rank) {
        sqlite3_stmt *stmt = nullptr;
        QList<QString> values;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                values << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return values.isEmpty() ? QString() : values.at(qBound(0, rank, int(values.size()) - 1));
    };
    const ReportStatements::Order byCount{QString(ReportStatements::countAlias),
                                          Qt::DescendingOrder};
    if (needs("press"))
        facts.topUsername =
            column(ReportStatements::valueCounts(QStringLiteral("username"), {}, byCount).text, 0);
    sqlite3_stmt *stmt = nullptr;
    if (needs("search")) {
        // A host of middling frequency: the search has to read well into the table for its rows.
        const QString counts =
            ReportStatements::valueCounts(QStringLiteral("url"), {}, byCount).text;
        int distinct = 0;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(DISTINCT url) FROM access_report", -1, &stmt,
                               nullptr)
                == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            distinct = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        QString url = column(counts, distinct / 2);
        url = url.section(QLatin1String("://"), -1);
        if (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        facts.searchText = url;
    }
    if (needs("hour-usernames"))
        std::tie(facts.hourFrom, facts.hourTo) = middleHour(db);
    if (needs("activity")) {
        // The chart's bucket follows the span of the readable times.
        const SqlStatement span = Activity::spanStatement({});
        if (sqlite3_prepare_v2(db, span.text.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW) {
            QVariantList row;
            for (int field = 0; field < sqlite3_column_count(stmt); ++field)
                row << SqliteValue::column(stmt, field);
            facts.activityKind = Activity::bucketKind(Activity::spanFromRow(row));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return facts;
}

bool ensureReport(const QString &reportgen, const QString &path, qint64 rows)
{
    if (QFileInfo::exists(path))
        return true;
    std::printf("generating %s (%lld rows)\n", qPrintable(path), static_cast<long long>(rows));
    std::fflush(stdout);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString partial = path + QStringLiteral(".partial");
    const int code = QProcess::execute(reportgen, {QStringLiteral("--rows"), QString::number(rows),
                                                   QStringLiteral("--seed"), QStringLiteral("1"),
                                                   QStringLiteral("--force"), partial});
    return code == 0 && QFile::rename(partial, path);
}

// Reads the report once so that every side finds it in the page cache.
void warmUp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.read(1 << 20).isEmpty()) {
    }
}

// The bytes after the first line: the program titles its columns, the plain loop names them.
QByteArray bodyHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.readLine();
    hash.addData(&file);
    return hash.result();
}

// The first line after the header where two exports differ, counted from 1 as an editor counts
// them; 0 when they do not.
qint64 firstDifferentLine(const QString &path, const QString &otherPath)
{
    QFile file(path);
    QFile other(otherPath);
    if (!file.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly))
        return 1;
    file.readLine();
    other.readLine();
    for (qint64 line = 2; !file.atEnd() || !other.atEnd(); ++line) {
        if (file.readLine() != other.readLine())
            return line;
    }
    return 0;
}

QString megabytes(qint64 kb)
{
    return kb < 0 ? QStringLiteral("-") : QString::number(double(kb) / 1024.0, 'f', 0);
}

QString mebibytesOf(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("-");
    const double value = double(bytes) / (1 << 20);
    return QString::number(value, 'f', value < 10 ? 1 : 0);
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
}

void printRow(const QStringList &cells)
{
    static const int widths[] = {24, 10, 10, 10, 9, 8, 9, 9, 9, 9, 6, 8, 10, 10, 18};
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        const int width = i < int(std::size(widths)) ? widths[i] : 10;
        line += i == 0 ? cells.at(i).leftJustified(width) : cells.at(i).rightJustified(width);
        line += QLatin1Char(' ');
    }
    std::printf("%s\n", qPrintable(line.trimmed()));
    std::fflush(stdout);
}

// What a run is asked to measure.
struct BenchSettings
{
    QString reportgen;
    QString cache;
    int repeat = 3;
    QStringList chosen; // empty: every operation
};

void printLegend(int repeat)
{
    std::printf("connection settings:");
    for (const QString &statement : ReportConnection::tuningStatements())
        std::printf(" %s;", qPrintable(statement));
    std::printf("\ntimes in ms, medians of %d, each side and repetition a process of its own, the "
                "sides taking turns; memory in MiB, the largest of the repetitions (anon = peak "
                "anonymous RSS); stmts: the statements the program ran whole, FAIL when a side "
                "failed or the program's statements, or what its tables, chart or export show, "
                "differ from bare SQLite's (the first difference on stderr); delay ms: the window "
                "thread's longest stall; cancel ms: from Cancel to the previous rows; ranges: the "
                "statements of rowid ranges the program read side by side in place of one (bare "
                "SQLite runs the one); wrote/wchar/peak: MiB the program wrote from the action "
                "until it was idle (write_bytes and wchar of its /proc/self/io; an export's file "
                "included) and the peak size of its own temporary and cache folders during that "
                "time (sampled; removed files it holds open included), the largest of the "
                "repetitions\n",
                repeat);
}

void printTableHeader()
{
    printRow({QStringLiteral("operation"), QStringLiteral("program"), QStringLiteral("bare"),
              QStringLiteral("default"), QStringLiteral("prog/bare"), QStringLiteral("tun/def"),
              QStringLiteral("prog HWM"), QStringLiteral("prog anon"), QStringLiteral("bare HWM"),
              QStringLiteral("bare anon"), QStringLiteral("stmts"), QStringLiteral("delay ms"),
              QStringLiteral("cancel ms"), QStringLiteral("ranges"),
              QStringLiteral("wrote/wchar/peak")});
}

// Another program's commit writes, so it runs on a copy of the report. The copy is written to
// disk first: the writer's commit syncs the file, and would otherwise wait for every page of the
// fresh copy.
bool copyForCommit(const QString &report, const QString &copy)
{
    if (!QFile::copy(report, copy)) {
        std::fprintf(stderr, "bench: cannot copy %s\n", qPrintable(report));
        return false;
    }
    QFile copied(copy);
    if (!copied.open(QIODevice::ReadWrite) || ::fsync(copied.handle()) != 0) {
        std::fprintf(stderr, "bench: cannot write %s to disk\n", qPrintable(copy));
        return false;
    }
    return true;
}

// What every side gave for one operation, one object per repetition.
struct Turns
{
    QList<QJsonObject> programs;
    QList<QJsonObject> tuneds;
    QList<QJsonObject> untuneds;
    QList<double> shell;
    bool shellRan = true;
    bool sameExport = true;
};

// Whether the program's export of this turn holds the plain loop's rows, byte for byte after the
// header line; prints where it does not.
bool sameExport(const Turns &turns, const QTemporaryDir &run, int repetition)
{
    const QString program = run.filePath(QStringLiteral("program.csv"));
    const QString bare = run.filePath(QStringLiteral("bare.csv"));
    const qint64 programRows = turns.programs.last().value(QLatin1String("rows")).toInteger();
    const qint64 bareRows = turns.tuneds.last().value(QLatin1String("rows")).toInteger();
    if (programRows != bareRows) {
        std::fprintf(
            stderr, "bench: export, repetition %d: the program wrote %lld rows, SQLite %lld\n",
            repetition + 1, static_cast<long long>(programRows), static_cast<long long>(bareRows));
        return false;
    }
    if (bodyHash(program) == bodyHash(bare))
        return true;
    std::fprintf(stderr,
                 "bench: export, repetition %d: the program's file differs from SQLite's "
                 "from line %lld\n",
                 repetition + 1, static_cast<long long>(firstDifferentLine(program, bare)));
    return false;
}

// One process per side and repetition, the sides taking turns, so that the machine's drift during
// a run goes into every side alike. An export is also written by the sqlite3 shell after each
// turn, from `report`.
Turns takeTurns(const BenchOperations::Operation &operation, SideRequest request,
                const QTemporaryDir &run, const QString &report, int repeat)
{
    const bool commit = operation.id == QLatin1String("commit");
    Turns turns;
    for (int repetition = 0; repetition < repeat; ++repetition) {
        request.exportFile = run.filePath(QStringLiteral("program.csv"));
        turns.programs << runSide(QStringLiteral("program"), request);
        request.exportFile = run.filePath(QStringLiteral("bare.csv"));
        turns.tuneds << runSide(QStringLiteral("tuned"), request);
        // SQLite's own settings do not change how another program writes.
        if (!commit) {
            request.exportFile = run.filePath(QStringLiteral("default.csv"));
            turns.untuneds << runSide(QStringLiteral("default"), request);
        }
        if (!operation.exports)
            continue;
        turns.sameExport = sameExport(turns, run, repetition) && turns.sameExport;
        const QList<double> once = shellExport(
            report, BenchOperations::statements(operation.id, request.facts).first().text,
            run.filePath(QStringLiteral("shell.csv")), 1);
        turns.shellRan = turns.shellRan && !once.isEmpty();
        turns.shell << once;
    }
    return turns;
}

QStringList sortedTexts(const QJsonArray &array)
{
    QStringList texts;
    for (const QJsonValue &value : array)
        texts << value.toString();
    texts.sort();
    return texts;
}

// Whether the program ran the statements bare SQLite ran (`bareRun`, as `planned` builds them).
// The views run their statements on threads of their own, so those of one operation may start in
// either order. An export of the table order reads it in chunks of rowids instead.
// A statement the program read in ranges (see RangeReading) may not run whole; its ranges stand
// for it, and every range statement must be one of those planned.
bool ranBareStatements(const QJsonObject &program, const QJsonArray &bareRun,
                       const QList<SqlStatement> &planned, bool exports)
{
    const QStringList whole = sortedTexts(program.value(QLatin1String("statements")).toArray());
    QStringList ranged;
    for (const QJsonValue &text : program.value(QLatin1String("rangeStatements")).toArray())
        ranged << text.toString();
    // An export runs the view's statement again on the report, as the plain loop does.
    QStringList stillExpected = sortedTexts(bareRun);
    QStringList plannedRanges;
    for (int i = 0; i < planned.size() && !exports; ++i) {
        // A view of report rows lists the keys of its statement's rows (the id is the rowid of
        // the bench's reports), in its order or in table order.
        if (const auto &keys = planned.at(i).keys) {
            const QString bare = bareRun.at(i).toString();
            const QString select =
                QStringLiteral("SELECT %1 FROM access_report").arg(keys->columns);
            if (stillExpected.removeOne(bare) && bare.startsWith(select))
                stillExpected << QStringLiteral("SELECT id FROM access_report")
                                     + bare.mid(select.size())
                                     + (keys->order.isEmpty() ? QStringLiteral(" ORDER BY id")
                                                              : QString());
        }
    }
    std::sort(stillExpected.begin(), stillExpected.end());
    for (int i = 0; i < planned.size(); ++i) {
        if (!planned.at(i).ranges)
            continue;
        plannedRanges << planned.at(i).ranges->text;
        const QString bare = bareRun.at(i).toString();
        if (ranged.contains(planned.at(i).ranges->text) && !whole.contains(bare))
            stillExpected.removeOne(bare);
    }
    // Where no ranges are read, the chart reads its times once, whole, for both its statements.
    for (int i = 0; i < planned.size(); ++i) {
        const auto &reading = planned.at(i).ranges;
        if (!reading || reading->kind != RangeReading::Kind::Times)
            continue;
        const QString times =
            QString(reading->text)
                .replace(QLatin1String(" rowid >= ? AND rowid < ? AND "), QLatin1String(" "))
                .remove(QLatin1String(" WHERE rowid >= ? AND rowid < ?"));
        if (whole.contains(times) && stillExpected.removeOne(bareRun.at(i).toString())
            && !stillExpected.contains(times)) {
            stillExpected << times;
            std::sort(stillExpected.begin(), stillExpected.end());
        }
    }
    // An export of the table order is formatted in chunks of rowids, which stand for its
    // statement.
    for (int i = 0; i < bareRun.size() && exports; ++i) {
        const QString bare = bareRun.at(i).toString();
        const QString chunk = bare + QStringLiteral(" WHERE id BETWEEN ?1 AND ?2 ORDER BY id");
        plannedRanges << chunk;
        if (ranged.contains(chunk) && !whole.contains(bare))
            stillExpected.removeOne(bare);
    }
    for (const QString &text : std::as_const(ranged))
        if (!plannedRanges.contains(text))
            return false;
    return whole == stillExpected;
}

// The figures of one operation's row: medians of the times, the largest of everything else.
struct Figures
{
    bool ok = true;
    QList<double> programTimes, bareTimes, defaultTimes, cancelTimes;
    qint64 programHwm = -1, programAnon = -1, bareHwm = -1, bareAnon = -1;
    qint64 writeBytes = -1, wchar = -1, folderPeakBytes = -1;
    double longestDelay = 0;
    int cancelsTooLate = 0;
    int ranges = 0;
};

void addProgramFigures(Figures &figures, const QJsonObject &program)
{
    const auto largest = [&program](qint64 &figure, const char *key) {
        figure = qMax(figure, program.value(QLatin1String(key)).toInteger(-1));
    };
    figures.programTimes << timesOf(program);
    largest(figures.programHwm, "hwmKb");
    largest(figures.programAnon, "anonPeakKb");
    largest(figures.writeBytes, "writeBytes");
    largest(figures.wchar, "wchar");
    largest(figures.folderPeakBytes, "folderPeakBytes");
    figures.longestDelay =
        qMax(figures.longestDelay, program.value(QLatin1String("longestDelayMs")).toDouble());
    figures.ranges =
        qMax(figures.ranges, int(program.value(QLatin1String("rangeStatements")).toArray().size()));
    for (const QJsonValue &value : program.value(QLatin1String("cancelTimes")).toArray()) {
        if (value.toDouble() < 0)
            ++figures.cancelsTooLate;
        else
            figures.cancelTimes << value.toDouble();
    }
}

Figures figuresOf(const Turns &turns, const BenchOperations::Operation &operation,
                  const BenchOperations::ReportFacts &facts)
{
    Figures figures;
    figures.ok = turns.shellRan;
    const QList<SqlStatement> planned = BenchOperations::statements(operation.id, facts);
    const QJsonArray bareRun = turns.tuneds.first().value(QLatin1String("statements")).toArray();
    for (const QJsonObject &program : turns.programs) {
        figures.ok = figures.ok && program.value(QLatin1String("ok")).toBool()
                     && ranBareStatements(program, bareRun, planned, operation.exports);
        addProgramFigures(figures, program);
    }
    for (const QJsonObject &tuned : turns.tuneds) {
        figures.ok = figures.ok && tuned.value(QLatin1String("ok")).toBool();
        figures.bareTimes << timesOf(tuned);
        figures.bareHwm = qMax(figures.bareHwm, tuned.value(QLatin1String("hwmKb")).toInteger(-1));
        figures.bareAnon =
            qMax(figures.bareAnon, tuned.value(QLatin1String("anonPeakKb")).toInteger(-1));
    }
    for (const QJsonObject &untuned : turns.untuneds) {
        figures.ok = figures.ok && untuned.value(QLatin1String("ok")).toBool();
        figures.defaultTimes << timesOf(untuned);
    }
    return figures;
}

// Whether the window showed, in every repetition, what bare SQLite's statements gave in the same
// turn: the tables' first screens value by value with their storage classes, the chart's bars.
// Prints the first difference of each view.
bool sameResults(const Turns &turns, const QString &operationId)
{
    const QList<BenchOperations::Shown> shown = BenchOperations::shownResults(operationId);
    bool same = true;
    for (qsizetype repetition = 0; repetition < turns.programs.size(); ++repetition) {
        const QJsonObject views =
            turns.programs.at(repetition).value(QLatin1String("shown")).toObject();
        const QJsonArray results =
            turns.tuneds.value(repetition).value(QLatin1String("results")).toArray();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QString view = BenchOperations::shownName(shown.at(i));
            if (view.isEmpty())
                continue;
            const QString difference = ShownResults::firstDifference(views.value(view).toArray(),
                                                                     results.at(i).toArray(), 0);
            if (difference.isEmpty())
                continue;
            std::fprintf(stderr, "bench: %s, repetition %d: the %s's %s\n", qPrintable(operationId),
                         int(repetition + 1), qPrintable(view), qPrintable(difference));
            same = false;
        }
    }
    return same;
}

// What each side ran, for a run whose statements differ.
void printStatementsRun(const Turns &turns, const QString &operationId)
{
    for (int repetition = 0; repetition < turns.programs.size(); ++repetition) {
        std::fprintf(stderr, "bench: %s: in repetition %d the program ran\n",
                     qPrintable(operationId), repetition + 1);
        for (const QJsonValue &statement :
             turns.programs.at(repetition).value(QLatin1String("statements")).toArray())
            std::fprintf(stderr, "  %s\n", qPrintable(statement.toString()));
    }
    std::fprintf(stderr, " bare SQLite ran\n");
    for (const QJsonValue &statement :
         turns.tuneds.first().value(QLatin1String("statements")).toArray())
        std::fprintf(stderr, "  %s\n", qPrintable(statement.toString()));
}

void printOperationRow(const BenchOperations::Operation &operation, const Figures &figures,
                       qsizetype statements)
{
    const bool commit = operation.id == QLatin1String("commit");
    const double programMs = median(figures.programTimes);
    const double bareMs = median(figures.bareTimes);
    const double defaultMs = median(figures.defaultTimes);
    // The median of the cancels that were in time; "-" when the action always ended before the
    // Cancel button showed, "(n late)" when some did.
    QString cancel = figures.cancelTimes.isEmpty()
                         ? QStringLiteral("-")
                         : QString::number(median(figures.cancelTimes), 'f', 1);
    if (!figures.cancelTimes.isEmpty() && figures.cancelsTooLate > 0)
        cancel += QStringLiteral(" (%1 late)").arg(figures.cancelsTooLate);
    printRow({operation.title, QString::number(programMs, 'f', 1), QString::number(bareMs, 'f', 1),
              commit ? QStringLiteral("-") : QString::number(defaultMs, 'f', 1),
              ratio(programMs, bareMs), commit ? QStringLiteral("-") : ratio(bareMs, defaultMs),
              megabytes(figures.programHwm), megabytes(figures.programAnon),
              megabytes(figures.bareHwm), megabytes(figures.bareAnon),
              figures.ok ? QString::number(statements) : QStringLiteral("FAIL"),
              QString::number(figures.longestDelay), cancel,
              figures.ranges > 0 ? QString::number(figures.ranges) : QStringLiteral("-"),
              QStringList{mebibytesOf(figures.writeBytes), mebibytesOf(figures.wchar),
                          mebibytesOf(figures.folderPeakBytes)}
                  .join(QLatin1Char('/'))});
}

// The export against the sqlite3 shell's, and the rows each wrote per second.
void printExportRows(const Turns &turns, const Figures &figures)
{
    const double programMs = median(figures.programTimes);
    const double bareMs = median(figures.bareTimes);
    const double shellMs = median(turns.shell);
    const double exported = double(turns.programs.first().value(QLatin1String("rows")).toInteger());
    printRow({QStringLiteral("export: sqlite3 -csv"), QString::number(shellMs, 'f', 1), QString(),
              QString(), ratio(programMs, shellMs)});
    std::printf("export rows/s: program %.0f, plain loop %.0f, sqlite3 -csv %.0f; "
                "program is %s times as fast as the shell\n",
                exported * 1000 / qMax(programMs, 1.0), exported * 1000 / qMax(bareMs, 1.0),
                exported * 1000 / qMax(shellMs, 1.0), qPrintable(ratio(shellMs, programMs)));
}

// One operation measured on every side and printed as one row; false when the program ran other
// statements than bare SQLite, its export differs or a side failed.
bool benchOperation(const BenchOperations::Operation &operation, SideRequest request,
                    const QTemporaryDir &run, const QString &commitCopy, int repeat)
{
    const QString report = request.report;
    request.operation = operation.id;
    if (operation.id == QLatin1String("commit"))
        request.report = commitCopy;
    const Turns turns = takeTurns(operation, request, run, report, repeat);
    Figures figures = figuresOf(turns, operation, request.facts);
    if (!figures.ok)
        printStatementsRun(turns, operation.id);
    figures.ok = sameResults(turns, operation.id) && figures.ok && turns.sameExport;
    printOperationRow(operation, figures,
                      turns.programs.first().value(QLatin1String("statements")).toArray().size());
    if (operation.exports)
        printExportRows(turns, figures);
    for (const char *name : {"program.csv", "bare.csv", "default.csv", "shell.csv"})
        QFile::remove(run.filePath(QLatin1String(name)));
    return figures.ok;
}

// Every chosen operation on a report of `rows` rows, made first if it is not there yet: whether
// they all passed, or nothing when the report or its copy could not be made.
std::optional<bool> benchReport(qint64 rows, const BenchSettings &settings,
                                const QTemporaryDir &run)
{
    const QString report = QStringLiteral("%1/report-%2.cvr").arg(settings.cache).arg(rows);
    if (!ensureReport(settings.reportgen, report, rows)) {
        std::fprintf(stderr, "bench: cannot generate %s\n", qPrintable(report));
        return std::nullopt;
    }
    warmUp(report);
    SideRequest request;
    request.report = report;
    request.repeat = 1;
    request.facts = reportFacts(report, settings.chosen);
    std::printf("\nreport %s: %lld rows, %.0f MiB; top user '%s', search '%s', hour '%s' to "
                "'%s'\n",
                qPrintable(report), static_cast<long long>(rows),
                double(QFileInfo(report).size()) / (1 << 20), qPrintable(request.facts.topUsername),
                qPrintable(request.facts.searchText), qPrintable(request.facts.hourFrom),
                qPrintable(request.facts.hourTo));
    printTableHeader();
    const auto chosen = [&settings](const QString &id) {
        return settings.chosen.isEmpty() || settings.chosen.contains(id);
    };
    const QString commitCopy = run.filePath(QStringLiteral("commit.cvr"));
    if (chosen(QStringLiteral("commit")) && !copyForCommit(report, commitCopy))
        return std::nullopt;
    bool allOk = true;
    for (const BenchOperations::Operation &operation : BenchOperations::operations()) {
        if (chosen(operation.id))
            allOk = benchOperation(operation, request, run, commitCopy, settings.repeat) && allOk;
    }
    QFile::remove(commitCopy);
    return allOk;
}

int runBench(const QCommandLineParser &parser)
{
    BenchSettings settings;
    settings.reportgen = parser.value(QStringLiteral("reportgen"));
    settings.cache = parser.value(QStringLiteral("cache"));
    settings.repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    settings.chosen =
        parser.value(QStringLiteral("operations")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QDir().mkpath(settings.cache);
    // Exports, the commit's copy of the report and the program's own folders.
    QTemporaryDir run(settings.cache + QStringLiteral("/run-XXXXXX"));
    if (!run.isValid()) {
        std::fprintf(stderr, "bench: cannot make a folder in %s\n", qPrintable(settings.cache));
        return 1;
    }
    printLegend(settings.repeat);
    bool allOk = true;
    for (const QString &rowsText :
         parser.value(QStringLiteral("rows")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<bool> passed = benchReport(rowsText.toLongLong(), settings, run);
        if (!passed)
            return 1;
        allOk = allOk && *passed;
    }
    return allOk ? 0 : 1;
}

QList<QCommandLineOption> commandLineOptions()
{
    return {
        {QStringLiteral("reportgen"), QStringLiteral("The report generator."),
         QStringLiteral("path")},
        {QStringLiteral("rows"), QStringLiteral("Report sizes, comma separated."),
         QStringLiteral("list"), QStringLiteral("1000000,10000000")},
        {QStringLiteral("cache"), QStringLiteral("Where generated reports are kept."),
         QStringLiteral("dir"), QDir::homePath() + QStringLiteral("/.cache/cvreport-bench")},
        {QStringLiteral("repeat"), QStringLiteral("Repetitions per measurement."),
         QStringLiteral("n"), QStringLiteral("3")},
        {QStringLiteral("operations"), QStringLiteral("Only these operations, comma separated."),
         QStringLiteral("list")},
        {QStringLiteral("side"),
         QStringLiteral("Measure one side only: program, tuned, default or writer."),
         QStringLiteral("side")},
        {QStringLiteral("settings"),
         QStringLiteral("With --side tuned: these connection settings instead of the program's, "
                        "separated by ';'."),
         QStringLiteral("statements")},
        {QStringLiteral("report"), QStringLiteral("Internal."), QStringLiteral("path")},
        {QStringLiteral("operation"), QStringLiteral("Internal."), QStringLiteral("id")},
        {QStringLiteral("export-file"), QStringLiteral("Internal."), QStringLiteral("path")},
        {QStringLiteral("top-user"), QStringLiteral("Internal."), QStringLiteral("name")},
        {QStringLiteral("activity-kind"), QStringLiteral("Internal."), QStringLiteral("kind")},
        {QStringLiteral("search-text"), QStringLiteral("Internal."), QStringLiteral("text")},
        {QStringLiteral("hour-from"), QStringLiteral("Internal."), QStringLiteral("time")},
        {QStringLiteral("hour-to"), QStringLiteral("Internal."), QStringLiteral("time")}};
}

} // namespace

int main(int argc, char **argv)
{
    // The program side needs a QApplication of its own; every other mode runs on Qt Core.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.addOptions(commandLineOptions());
    parser.addHelpOption();
    parser.process(arguments);

    const QString side = parser.value(QStringLiteral("side"));
    if (side.isEmpty()) {
        QCoreApplication app(argc, argv);
        if (!parser.isSet(QStringLiteral("reportgen"))) {
            std::fprintf(stderr, "bench: --reportgen is needed\n");
            return 2;
        }
        return runBench(parser);
    }

    SideRequest request;
    request.report = parser.value(QStringLiteral("report"));
    request.operation = parser.value(QStringLiteral("operation"));
    request.repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    request.tuned = side != QLatin1String("default");
    request.settings =
        parser.value(QStringLiteral("settings")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    request.exportFile = parser.value(QStringLiteral("export-file"));
    request.facts.topUsername = parser.value(QStringLiteral("top-user"));
    request.facts.searchText = parser.value(QStringLiteral("search-text"));
    request.facts.hourFrom = parser.value(QStringLiteral("hour-from"));
    request.facts.hourTo = parser.value(QStringLiteral("hour-to"));
    request.facts.activityKind =
        Activity::BucketKind(parser.value(QStringLiteral("activity-kind")).toInt());
    if (side == QLatin1String("writer")) {
        const QJsonObject result = runWriterSide(request.report);
        std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        return result.value(QLatin1String("ok")).toBool() ? 0 : 1;
    }
    const QJsonObject result = side == QLatin1String("program")
                                   ? runProgramSide(argc, argv, request)
                                   : runBareSide(request);
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return result.value(QLatin1String("ok")).toBool() ? 0 : 1;
}
