// SPDX-License-Identifier: MIT
// runCli and its steps (cli_steps.h): parse, then the commands without a
// scale (log, search), or plan, run and report for those with scales.
#include "cli/cli_app.h"

#include "cli/cli_steps.h"
#include "cli/progress.h"
#include "cli/signal_stop.h"
#include "files/file_format.h"
#include "fleet/table_files.h"
#include "protocol/transfer_log.h"
#include "settings/language.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <csignal>

#include <sys/resource.h>

namespace velmora::cli {
using namespace velmora::fleet;

// Encodes as UTF-8 whatever the locale is, and passes an explicit length to fwrite, so percent
// signs or zero characters in table cells and scale names go out as they are.
void put(FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}

namespace {

// A usage error on standard error; with --json in the arguments, in JSON on
// standard output as well, for a job that reads only that.
int usageError(const Console& console, bool json, const QString& message) {
    put(console.err, QStringLiteral("velmora-cli: %1\nTry 'velmora-cli --help'.\n").arg(message));
    if (json)
        put(console.out,
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("version"), kJsonVersion},
                                                        {QStringLiteral("exit"), int(ExitUsage)},
                                                        {QStringLiteral("error"), message}})
                                  .toJson()));
    return ExitUsage;
}

// --- commands without a scale ---

int runLog(const Request& request, const Console& console) {
    const QStringList lines = readTransferLog(request.since);
    if (request.json) {
        QJsonArray entries;
        for (const QString& line : lines) {
            TransferLogEntry e;
            parseTransferLogLine(line, &e);
            entries << QJsonObject{
                {QStringLiteral("time"), line.section(u'\t', 0, 0)},
                {QStringLiteral("scale"), e.scale},
                {QStringLiteral("command"), e.command},
                {QStringLiteral("records"), e.records},
                {QStringLiteral("result"), transferLogResult(e)},
                {QStringLiteral("seconds"), e.seconds},
                {QStringLiteral("reason"), e.success ? QJsonValue() : QJsonValue(e.reason)},
                {QStringLiteral("format"), e.version}};
        }
        put(console.out, QString::fromUtf8(QJsonDocument(entries).toJson()));
        return ExitDone;
    }
    for (const QString& line : lines)
        put(console.out, line + u'\n');
    return ExitDone;
}

int runSearch(const Request& request, bool jsonUsage, const Console& console) {
    // Only the networks this computer is on, as the window offers them.
    const Ipv4 local = request.local;
    if ((local >> 24) != 127 && !listLocalAddresses().contains(local))
        return usageError(console, jsonUsage,
                          QStringLiteral("%1 is not an address of this computer").arg(request.localText));
    QList<Ipv4> found;
    scanNetwork(request.port, local, found);
    std::sort(found.begin(), found.end());
    if (request.scalesCsv) {
        QList<ScaleTarget> list;
        for (Ipv4 a : found) {
            ScaleTarget t;
            t.host = formatIpv4(a);
            t.port = request.port;
            list << t;
        }
        put(console.out, scaleListText(list));
        return ExitDone;
    }
    if (request.json) {
        QJsonArray list;
        for (Ipv4 a : found)
            list << formatIpv4(a);
        put(console.out,
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("found"), list}}).toJson()));
    } else {
        for (Ipv4 a : found)
            put(console.out, formatIpv4(a) + u'\n');
    }
    return ExitDone;
}

// --- plan ---

// A goods file for write, compare or sync, with a key column.
bool readGoodsTable(const QString& path, int codePage, FleetTable* table, QString* error) {
    if (!readTableFile(path, codePage, table, error))
        return false;
    if (table->columnCount() >= 2)
        return true;
    *error = QStringLiteral("%1: no second column, which holds the key").arg(path);
    return false;
}

// The files a group's table may be, in the order a message names them.
const QList<files::FileFormat> kPerGroupFormats{files::FileFormat::Xlsx, files::FileFormat::Xls,
                                                files::FileFormat::Csv};

// The table of the command: FILE, or with --per-group DIR one file per group
// of the scales, DIR/GROUP.xlsx, .xls or .csv. Every file is read before any
// scale is touched.
bool readPlanTables(const QString& file, const QString& dir, const QList<ScaleTarget>& targets, int codePage,
                    Plan* plan, QString* error) {
    if (dir.isEmpty())
        return readGoodsTable(file, codePage, &plan->table, error);
    for (const ScaleTarget& t : targets) {
        if (t.group.isEmpty()) {
            *error = QStringLiteral("--per-group: the scale \"%1\" has no group in the list").arg(t.name);
            return false;
        }
        if (plan->groupTables.contains(t.group))
            continue;
        const QString base = QDir(dir).filePath(ScaleTarget::fileNamePartOf(t.group));
        QStringList found;
        for (files::FileFormat format : kPerGroupFormats)
            if (const QString path = base + files::formatInfo(format).extension; QFileInfo::exists(path))
                found << path;
        if (found.size() != 1) {
            *error = found.isEmpty()
                         ? QStringLiteral("--per-group: no %1%2 for the group \"%3\"")
                               .arg(base, files::extensionList(kPerGroupFormats), t.group)
                         : QStringLiteral("--per-group: %1 are all there for the group \"%2\"; keep one")
                               .arg(found.join(QStringLiteral(", ")), t.group);
            return false;
        }
        if (!readGoodsTable(found.first(), codePage, &plan->groupTables[t.group], error))
            return false;
    }
    return true;
}

// --only: the scales with these names or groups, in the list's order, or
// "failed": those whose last transfer in the log failed (or was broken off).
bool selectScales(const QString& only, const QString& listPath, QList<ScaleTarget>* targets, QString* error) {
    QList<ScaleTarget> chosen;
    if (only.trimmed() == QLatin1String("failed")) {
        QHash<QString, bool> lastFailed;
        for (const QString& line : readTransferLog()) {
            TransferLogEntry e;
            if (parseTransferLogLine(line, &e))
                lastFailed.insert(e.scale, !e.success);
        }
        for (const ScaleTarget& t : *targets)
            if (lastFailed.value(t.logName(), false))
                chosen << t;
        *targets = chosen;
        return true;
    }
    QStringList wanted;
    for (const QString& w : only.split(u',', Qt::SkipEmptyParts))
        if (!w.trimmed().isEmpty())
            wanted << w.trimmed();
    if (wanted.isEmpty()) {
        *error = QStringLiteral("--only needs scale names or groups");
        return false;
    }
    for (const QString& w : wanted) {
        const bool known = std::any_of(targets->begin(), targets->end(),
                                       [&w](const ScaleTarget& t) { return t.name == w || t.group == w; });
        if (!known) {
            *error = QStringLiteral("--only %1: no scale or group \"%1\" in %2").arg(w, listPath);
            return false;
        }
    }
    for (const ScaleTarget& t : *targets)
        if (wanted.contains(t.name) || (!t.group.isEmpty() && wanted.contains(t.group)))
            chosen << t;
    *targets = chosen;
    return true;
}

// The stored language setting and the system's locale together pick a language, and its code page
// is used when --codepage is not given.
int defaultCodePage() {
    const int stored = settings::language.get();
    return chooseLanguage(stored, QLocale::system()).codePage;
}

// Gives the output file of one scale. Without a scale list the pattern is the path itself, and
// {name} in it has no special meaning.
QString outputPathFor(const QString& pattern, const ScaleTarget& target, bool many) {
    if (!many)
        return pattern;
    // The pattern is copied first because replace changes the string in place; every {name} in it
    // is filled in, in a directory part too.
    if (pattern.contains(QLatin1String("{name}")))
        return QString(pattern).replace(QLatin1String("{name}"), target.fileNamePart());
    const QFileInfo info(pattern);
    // Only the last extension is split off. For a scale whose file name part is north, goods.csv
    // becomes goods-north.csv and goods.may.csv becomes goods.may-north.csv.
    const QString base = info.completeBaseName() + u'-' + target.fileNamePart() + u'.' + info.suffix();
    // QFileInfo reports "." as the path of a bare file name as well. The second test tells the two
    // apart, so that goods.csv yields a bare name again, while ./goods.csv goes through dir() like
    // other paths with a directory.
    return info.path() == QLatin1String(".") && !pattern.startsWith(QLatin1String("./"))
               ? base
               : info.dir().filePath(base);
}

// read -o: the file each scale's table goes to; two scales may not share one.
bool planOutputs(const Request& request, const QList<ScaleTarget>& targets, QStringList* outputs,
                 QString* usage) {
    QSet<QString> paths;
    for (const ScaleTarget& target : targets) {
        const QString path = outputPathFor(request.plan.output, target, request.many);
        if (paths.contains(path)) {
            *usage = QStringLiteral("two scales would write %1: give the scales names that differ in letters "
                                    "and digits")
                         .arg(path);
            return false;
        }
        paths.insert(path);
        *outputs << path;
    }
    return true;
}

// The scales of the command (the list, narrowed by --only; none when
// --only finds nothing to do), every table they need and the file each read
// writes. False with *usage when an input cannot be read: no scale has been
// touched.
bool planScales(Request& request, QList<ScaleTarget>* targets, QStringList* outputs, QString* usage) {
    Plan& plan = request.plan;
    if (request.job.codePage == 0)
        request.job.codePage = defaultCodePage();
    if (!request.many)
        *targets = {request.scale};
    else if (!readScaleList(request.scaleList, targets, usage))
        return false;
    if (request.only && !selectScales(*request.only, request.scaleList, targets, usage))
        return false;
    if (targets->isEmpty())
        return true;
    switch (plan.operation) {
    case Operation::Write:
    case Operation::Compare:
    case Operation::Sync:
        return readPlanTables(request.tableFile, request.perGroupDir, *targets, request.job.codePage, &plan,
                              usage);
    case Operation::Read:
        plan.afterRead = [](ScaleRun& run, QString* error) {
            return run.outputPath.isEmpty() || writeTableFile(run.job->table(), run.outputPath, error);
        };
        return plan.output.isEmpty() || planOutputs(request, *targets, outputs, usage);
    case Operation::Format:
    case Operation::Delete:
        break;
    }
    return true;
}

// Every scale running holds a socket or a serial device open; velmora-cli's
// main has raised its soft limit on open files to the hard one. Empty when
// `atOnce` scales fit, otherwise why not, before any scale is touched.
QString openFilesShortage(int atOnce) {
    constexpr int kSpare = 64; // the program's own files, the log, a table being written
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return QString();
    const qint64 limit = qint64(files.rlim_cur);
    if (qint64(atOnce) + kSpare <= limit)
        return QString();
    return QStringLiteral("%1 scales at once need about %2 open files, and this process may open %3 "
                          "(ulimit -n, hard limit %4): give --jobs %5 or less, or raise the limit")
        .arg(atOnce)
        .arg(atOnce + kSpare)
        .arg(limit)
        .arg(files.rlim_max == RLIM_INFINITY ? QStringLiteral("unlimited") : QString::number(files.rlim_max))
        .arg(std::max<qint64>(1, limit - kSpare));
}

// --only failed, and no scale of the list failed in its last transfer.
int reportNothingToDo(const Request& request, const Console& console) {
    put(request.json ? console.err : console.out,
        QStringLiteral("no scale of the list failed in its last transfer: nothing to do\n"));
    if (request.json)
        put(console.out,
            QString::fromUtf8(QJsonDocument(summaryJson(request.command, ExitDone, {})).toJson()));
    return ExitDone;
}

// --- run ---

// Runs the scales of the plan until all have finished, with their progress.
// SIGINT or SIGTERM stops every scale cleanly; returns that signal, 0 when
// none came.
int runJobs(FleetRun& fleetRun, int parallel, const Console& console) {
    ProgressDisplay progress(fleetRun.jobs(), console.errIsTerminal, console.err);
    SignalStop stopper;
    QObject::connect(&stopper, &SignalStop::stopRequested, &fleetRun, [&](int number) {
        put(console.err,
            QStringLiteral("velmora-cli: %1: stopping every scale (a second signal ends at once)\n")
                .arg(QLatin1String(number == SIGINT ? "SIGINT" : "SIGTERM")));
        fleetRun.stop();
    });
    fleetRun.exec(parallel);
    progress.finish();
    return stopper.signal();
}

// `atOnce` of the scales at a time; a long list runs on a few threads, each
// with its share of the scales.
int runScales(const Request& request, const QList<ScaleTarget>& targets, const QStringList& outputs,
              int atOnce, const Console& console) {
    FleetRun fleetRun(targets, request.job, request.plan, FleetRun::threadsFor(atOnce));
    for (qsizetype i = 0; i < outputs.size(); ++i)
        fleetRun.runs()[size_t(i)].outputPath = outputs[i];
    const int stoppedBy = runJobs(fleetRun, request.parallel, console);
    return report(fleetRun.runs(), request, stoppedBy, console);
}

} // namespace

int runCli(const QStringList& arguments, const Console& console) {
    // Before the options are understood: any argument that spells --json.
    const bool jsonUsage =
        std::any_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()), arguments.end(),
                    [](const QString& a) { return a == QLatin1String("--json"); });
    Request request;
    QString usage;
    if (!parseCommandLine(arguments, &request, &usage))
        return usageError(console, jsonUsage, usage);
    if (!request.answer.isEmpty()) {
        put(console.out, request.answer);
        return ExitDone;
    }
    if (request.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.debug=true"));
    if (request.command == QLatin1String("log"))
        return runLog(request, console);
    if (request.command == QLatin1String("search"))
        return runSearch(request, jsonUsage, console);
    QList<ScaleTarget> targets;
    QStringList outputs;
    if (!planScales(request, &targets, &outputs, &usage))
        return usageError(console, jsonUsage, usage);
    if (targets.isEmpty())
        return reportNothingToDo(request, console);
    const int atOnce = std::min(request.parallel, int(targets.size()));
    if (const QString shortage = openFilesShortage(atOnce); !shortage.isEmpty())
        return usageError(console, jsonUsage, shortage);
    return runScales(request, targets, outputs, atOnce, console);
}

} // namespace velmora::cli
