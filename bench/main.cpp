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
#include "sqlitevalue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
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

QProcessEnvironment childEnvironment(const QString &runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("*.debug=false;qt.qpa.*=false"));
    return environment;
}

QJsonObject runSide(const QString &side, const SideRequest &request)
{
    QProcess process;
    process.setProcessEnvironment(childEnvironment(QFileInfo(request.exportFile).absolutePath()));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--side"), side, QStringLiteral("--report"), request.report,
                   QStringLiteral("--operation"), request.operation, QStringLiteral("--repeat"),
                   QString::number(request.repeat), QStringLiteral("--export-file"),
                   request.exportFile, QStringLiteral("--top-user"), request.facts.topUsername,
                   QStringLiteral("--search-text"), request.facts.searchText,
                   QStringLiteral("--activity-kind"),
                   QString::number(int(request.facts.activityKind))});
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
        facts.topUsername = column(
            ReportStatements::valueCounts(QStringLiteral("username"), std::nullopt, byCount).text,
            0);
    sqlite3_stmt *stmt = nullptr;
    if (needs("search")) {
        // A host of middling frequency: the search has to read well into the table for its rows.
        const QString counts =
            ReportStatements::valueCounts(QStringLiteral("url"), std::nullopt, byCount).text;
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

QString megabytes(qint64 kb)
{
    return kb < 0 ? QStringLiteral("-") : QString::number(double(kb) / 1024.0, 'f', 0);
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
}

void printRow(const QStringList &cells)
{
    static const int widths[] = {24, 10, 10, 10, 9, 8, 9, 9, 9, 9, 6, 8, 10};
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        const int width = i < int(std::size(widths)) ? widths[i] : 10;
        line += i == 0 ? cells.at(i).leftJustified(width) : cells.at(i).rightJustified(width);
        line += QLatin1Char(' ');
    }
    std::printf("%s\n", qPrintable(line.trimmed()));
    std::fflush(stdout);
}

int runBench(const QCommandLineParser &parser)
{
    const QString reportgen = parser.value(QStringLiteral("reportgen"));
    const QString cache = parser.value(QStringLiteral("cache"));
    const int repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    QStringList chosen =
        parser.value(QStringLiteral("operations")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QDir().mkpath(cache);
    QTemporaryDir scratch(cache + QStringLiteral("/run-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench: cannot make a folder in %s\n", qPrintable(cache));
        return 1;
    }
    bool allOk = true;

    std::printf("connection settings:");
    for (const QString &statement : ReportConnection::tuningStatements())
        std::printf(" %s;", qPrintable(statement));
    std::printf("\ntimes in ms, medians of %d, each side and repetition a process of its own, the "
                "sides taking turns; memory in MiB, the largest of the repetitions (anon = peak "
                "anonymous RSS); delay ms: the window thread's longest stall; cancel ms: from "
                "Cancel to the previous rows; ranges: the statements of rowid ranges the program "
                "read side by side in place of one (bare SQLite runs the one)\n",
                repeat);

    for (const QString &rowsText :
         parser.value(QStringLiteral("rows")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qint64 rows = rowsText.toLongLong();
        const QString report = QStringLiteral("%1/report-%2.cvr").arg(cache).arg(rows);
        if (!ensureReport(reportgen, report, rows)) {
            std::fprintf(stderr, "bench: cannot generate %s\n", qPrintable(report));
            return 1;
        }
        warmUp(report);
        SideRequest request;
        request.report = report;
        request.repeat = 1;
        request.facts = reportFacts(report, chosen);
        std::printf("\nreport %s: %lld rows, %.0f MiB; top user '%s', search '%s'\n",
                    qPrintable(report), static_cast<long long>(rows),
                    double(QFileInfo(report).size()) / (1 << 20),
                    qPrintable(request.facts.topUsername), qPrintable(request.facts.searchText));
        printRow({QStringLiteral("operation"), QStringLiteral("program"), QStringLiteral("bare"),
                  QStringLiteral("default"), QStringLiteral("prog/bare"), QStringLiteral("tun/def"),
                  QStringLiteral("prog HWM"), QStringLiteral("prog anon"),
                  QStringLiteral("bare HWM"), QStringLiteral("bare anon"), QStringLiteral("stmts"),
                  QStringLiteral("delay ms"), QStringLiteral("cancel ms"),
                  QStringLiteral("ranges")});

        // Another program's commit writes, so it runs on a copy of the report.
        const QString commitCopy = scratch.filePath(QStringLiteral("commit.cvr"));
        const bool commits = chosen.isEmpty() || chosen.contains(QLatin1String("commit"));
        if (commits && !QFile::copy(report, commitCopy)) {
            std::fprintf(stderr, "bench: cannot copy %s\n", qPrintable(report));
            return 1;
        }
        // The copy is written to disk first: the writer's commit syncs the file, and would
        // otherwise wait for every page of the fresh copy.
        if (commits) {
            QFile copied(commitCopy);
            if (!copied.open(QIODevice::ReadWrite) || ::fsync(copied.handle()) != 0) {
                std::fprintf(stderr, "bench: cannot write %s to disk\n", qPrintable(commitCopy));
                return 1;
            }
        }

        for (const BenchOperations::Operation &operation : BenchOperations::operations()) {
            if (!chosen.isEmpty() && !chosen.contains(operation.id))
                continue;
            const bool commit = operation.id == QLatin1String("commit");
            request.operation = operation.id;
            request.report = commit ? commitCopy : report;
            // One process per side and repetition, the sides taking turns, so that the machine's
            // drift during a run goes into every side alike.
            QList<QJsonObject> programs;
            QList<QJsonObject> tuneds;
            QList<QJsonObject> untuneds;
            QList<double> shell;
            bool ok = true;
            bool sameExport = true;
            for (int repetition = 0; repetition < repeat; ++repetition) {
                request.exportFile = scratch.filePath(QStringLiteral("program.csv"));
                programs << runSide(QStringLiteral("program"), request);
                request.exportFile = scratch.filePath(QStringLiteral("bare.csv"));
                tuneds << runSide(QStringLiteral("tuned"), request);
                // SQLite's own settings do not change how another program writes.
                if (!commit) {
                    request.exportFile = scratch.filePath(QStringLiteral("default.csv"));
                    untuneds << runSide(QStringLiteral("default"), request);
                }
                if (operation.exports) {
                    sameExport = sameExport
                                 && programs.last().value(QLatin1String("rows")).toInteger()
                                        == tuneds.last().value(QLatin1String("rows")).toInteger()
                                 && bodyHash(scratch.filePath(QStringLiteral("program.csv")))
                                        == bodyHash(scratch.filePath(QStringLiteral("bare.csv")));
                    const QList<double> once = shellExport(
                        report,
                        BenchOperations::statements(operation.id, request.facts).first().text,
                        scratch.filePath(QStringLiteral("shell.csv")), 1);
                    ok = ok && !once.isEmpty();
                    shell << once;
                }
            }
            request.report = report;

            const auto sorted = [](const QJsonArray &array) {
                QStringList texts;
                for (const QJsonValue &value : array)
                    texts << value.toString();
                texts.sort();
                return texts;
            };
            const QJsonArray statements =
                programs.first().value(QLatin1String("statements")).toArray();
            // The views run their statements on threads of their own, so those of one operation
            // may start in either order. An export writes the table's own copy of its rows and
            // runs nothing on the report.
            const QStringList expected =
                operation.exports
                    ? QStringList()
                    : sorted(tuneds.first().value(QLatin1String("statements")).toArray());
            QList<double> programTimes, bareTimes, defaultTimes, cancelTimes;
            qint64 programHwm = -1, programAnon = -1, bareHwm = -1, bareAnon = -1;
            double longestDelay = 0;
            int cancelsTooLate = 0;
            int ranges = 0;
            // A statement the program read in ranges (see RangeReading) may not run whole; its
            // ranges stand for it, and every range statement must be one of those planned.
            const QList<SqlStatement> planned =
                BenchOperations::statements(operation.id, request.facts);
            const QJsonArray bareRun = tuneds.first().value(QLatin1String("statements")).toArray();
            const auto matches = [&](const QJsonObject &program) {
                const QStringList whole =
                    sorted(program.value(QLatin1String("statements")).toArray());
                QStringList ranged;
                for (const QJsonValue &text :
                     program.value(QLatin1String("rangeStatements")).toArray())
                    ranged << text.toString();
                QStringList stillExpected = expected;
                QStringList plannedRanges;
                for (int i = 0; i < planned.size(); ++i) {
                    if (!planned.at(i).ranges)
                        continue;
                    plannedRanges << planned.at(i).ranges->text;
                    const QString bare = bareRun.at(i).toString();
                    if (ranged.contains(planned.at(i).ranges->text) && !whole.contains(bare))
                        stillExpected.removeOne(bare);
                }
                for (const QString &text : std::as_const(ranged))
                    if (!plannedRanges.contains(text))
                        return false;
                return whole == stillExpected;
            };
            for (const QJsonObject &program : std::as_const(programs)) {
                ok = ok && program.value(QLatin1String("ok")).toBool() && matches(program);
                programTimes << timesOf(program);
                programHwm = qMax(programHwm, program.value(QLatin1String("hwmKb")).toInteger(-1));
                programAnon =
                    qMax(programAnon, program.value(QLatin1String("anonPeakKb")).toInteger(-1));
                longestDelay =
                    qMax(longestDelay, program.value(QLatin1String("longestDelayMs")).toDouble());
                ranges = qMax(
                    ranges, int(program.value(QLatin1String("rangeStatements")).toArray().size()));
                for (const QJsonValue &value :
                     program.value(QLatin1String("cancelTimes")).toArray()) {
                    if (value.toDouble() < 0)
                        ++cancelsTooLate;
                    else
                        cancelTimes << value.toDouble();
                }
            }
            for (const QJsonObject &tuned : std::as_const(tuneds)) {
                ok = ok && tuned.value(QLatin1String("ok")).toBool();
                bareTimes << timesOf(tuned);
                bareHwm = qMax(bareHwm, tuned.value(QLatin1String("hwmKb")).toInteger(-1));
                bareAnon = qMax(bareAnon, tuned.value(QLatin1String("anonPeakKb")).toInteger(-1));
            }
            for (const QJsonObject &untuned : std::as_const(untuneds)) {
                ok = ok && untuned.value(QLatin1String("ok")).toBool();
                defaultTimes << timesOf(untuned);
            }
            if (!ok) {
                for (int repetition = 0; repetition < programs.size(); ++repetition) {
                    std::fprintf(stderr, "bench: %s: in repetition %d the program ran\n",
                                 qPrintable(operation.id), repetition + 1);
                    for (const QJsonValue &statement :
                         programs.at(repetition).value(QLatin1String("statements")).toArray())
                        std::fprintf(stderr, "  %s\n", qPrintable(statement.toString()));
                }
                std::fprintf(stderr, " bare SQLite ran\n");
                for (const QJsonValue &statement :
                     tuneds.first().value(QLatin1String("statements")).toArray())
                    std::fprintf(stderr, "  %s\n", qPrintable(statement.toString()));
            }
            if (!sameExport)
                std::fprintf(stderr, "bench: the program's export differs from SQLite's\n");
            ok = ok && sameExport;

            const double programMs = median(programTimes);
            const double bareMs = median(bareTimes);
            const double defaultMs = median(defaultTimes);
            // The median of the cancels that were in time; "-" when the action always ended
            // before the Cancel button showed, "(n late)" when some did.
            QString cancel = cancelTimes.isEmpty() ? QStringLiteral("-")
                                                   : QString::number(median(cancelTimes), 'f', 1);
            if (!cancelTimes.isEmpty() && cancelsTooLate > 0)
                cancel += QStringLiteral(" (%1 late)").arg(cancelsTooLate);
            printRow({operation.title, QString::number(programMs, 'f', 1),
                      QString::number(bareMs, 'f', 1),
                      commit ? QStringLiteral("-") : QString::number(defaultMs, 'f', 1),
                      ratio(programMs, bareMs),
                      commit ? QStringLiteral("-") : ratio(bareMs, defaultMs),
                      megabytes(programHwm), megabytes(programAnon), megabytes(bareHwm),
                      megabytes(bareAnon),
                      ok ? QString::number(statements.size()) : QStringLiteral("FAIL"),
                      QString::number(longestDelay), cancel,
                      ranges > 0 ? QString::number(ranges) : QStringLiteral("-")});
            if (operation.exports) {
                const double shellMs = median(shell);
                const double exported =
                    double(programs.first().value(QLatin1String("rows")).toInteger());
                printRow({QStringLiteral("export: sqlite3 -csv"), QString::number(shellMs, 'f', 1),
                          QString(), QString(), ratio(programMs, shellMs)});
                std::printf(
                    "export rows/s: program %.0f, plain loop %.0f, sqlite3 -csv %.0f; "
                    "program is %s times as fast as the shell\n",
                    exported * 1000 / qMax(programMs, 1.0), exported * 1000 / qMax(bareMs, 1.0),
                    exported * 1000 / qMax(shellMs, 1.0), qPrintable(ratio(shellMs, programMs)));
            }
            QFile::remove(scratch.filePath(QStringLiteral("program.csv")));
            QFile::remove(scratch.filePath(QStringLiteral("bare.csv")));
            QFile::remove(scratch.filePath(QStringLiteral("default.csv")));
            QFile::remove(scratch.filePath(QStringLiteral("shell.csv")));
            allOk = allOk && ok;
        }
        QFile::remove(commitCopy);
    }
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The program side needs a QApplication of its own; every other mode runs on Qt Core.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const QList<QCommandLineOption> options{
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
        {QStringLiteral("search-text"), QStringLiteral("Internal."), QStringLiteral("text")}};
    parser.addOptions(options);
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
