// SPDX-License-Identifier: MIT
#include "cli/cli_app.h"

#include "cli/progress.h"
#include "cli/signal_stop.h"
#include "fleet/compare.h"
#include "fleet/fleet_run.h"
#include "fleet/scale_job.h"
#include "fleet/table_files.h"
#include "link/host_port.h"
#include "link/scale_search.h"
#include "protocol/transfer_log.h"
#include "settings/language.h"
#include "settings/settings.h"
#include "velmora_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace velmora::cli {
using namespace velmora::fleet;
namespace {

// Without --jobs every scale of the list runs at once, up to this many;
// --jobs may ask for more, up to the longest list.
constexpr int kDefaultJobs = FleetRun::kMaxParallel;
constexpr int kMaxJobs = 10000;
constexpr int kDefaultRetries = 3;
// The shape of the --json summary (the manual page describes it); 1 was the
// shape before the field.
constexpr int kJsonVersion = 2;

void put(FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}

// --- the command line ---

struct Options {
    QCommandLineOption output{
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("read: write the table to FILE, a .csv (UTF-8 with a mark), .xls or "
                       ".xlsx file by its extension, instead of CSV on standard output. With "
                       "--scales, {name} in FILE stands for the scale's name (without it the "
                       "name goes before the extension: goods-NAME.csv)."),
        QStringLiteral("FILE")};
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("read sales: the first day of the sales data, YYYY-MM-DD."),
                            QStringLiteral("DATE")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("read sales: the last day of the sales data, YYYY-MM-DD."),
                          QStringLiteral("DATE")};
    QCommandLineOption changesOnly{
        QStringLiteral("changes-only"),
        QStringLiteral("write goods: read the scale's goods first and send only the "
                       "records of FILE that are added or changed.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("sync: read each scale and print the plan (write N, delete M) "
                                             "without changing anything.")};
    QCommandLineOption deleteAll{QStringLiteral("all"),
                                 QStringLiteral("delete: every goods record the scale holds (read first).")};
    QCommandLineOption range{QStringLiteral("range"),
                             QStringLiteral("delete: the goods whose key is a number from FROM to TO, both "
                                            "included (read first)."),
                             QStringLiteral("FROM-TO")};
    QCommandLineOption net{QStringLiteral("net"),
                           QStringLiteral("The scale at this IPv4 address or host name, on TCP port PORT "
                                          "(default 55555)."),
                           QStringLiteral("HOST[:PORT]")};
    QCommandLineOption serial{
        QStringLiteral("serial"),
        QStringLiteral("The scale on this serial device (/dev/ttyUSB0, a pseudo-terminal, "
                       "COM3), 8 data bits, no parity, one stop bit."),
        QStringLiteral("DEVICE")};
    QCommandLineOption baud{QStringLiteral("baud"),
                            QStringLiteral("The baud rate for --serial: 4800, 9600 (default), 19200, 38400, "
                                           "56000, 57600 or 115200."),
                            QStringLiteral("N")};
    QCommandLineOption scales{
        QStringLiteral("scales"),
        QStringLiteral("Many scales: a CSV file with a line per scale: name, link (net or "
                       "serial), address or device, port or baud. The command runs on all "
                       "of them at once."),
        QStringLiteral("LIST")};
    QCommandLineOption only{QStringLiteral("only"),
                            QStringLiteral("With --scales: only the scales with these names or groups "
                                           "(a comma between them), or \"failed\": those whose last "
                                           "transfer in the log failed."),
                            QStringLiteral("NAME|GROUP[,...]|failed")};
    QCommandLineOption perGroup{QStringLiteral("per-group"),
                                QStringLiteral("write, compare, sync goods with --scales, instead of FILE: "
                                               "each scale gets DIR/GROUP.xlsx, .xls or .csv of its group."),
                                QStringLiteral("DIR")};
    QCommandLineOption jobs{
        QStringLiteral("jobs"),
        QStringLiteral("With --scales: at most N scales at a time, 1 to 10000 (default: every scale "
                       "of the list at once, up to 1024)."),
        QStringLiteral("N")};
    QCommandLineOption retries{
        QStringLiteral("retries"),
        QStringLiteral("After a refusal, a timeout or a failed connection, try again up "
                       "to N times per scale, going on where the transfer stopped "
                       "(default 3)."),
        QStringLiteral("N")};
    QCommandLineOption connectTimeout{
        QStringLiteral("connect-timeout"),
        QStringLiteral("How long a connection to a scale may take, in seconds, before the "
                       "attempt fails (default 10)."),
        QStringLiteral("S")};
    QCommandLineOption replyTimeout{
        QStringLiteral("reply-timeout"),
        QStringLiteral("How long a scale may take to answer, in seconds, before the "
                       "transfer fails (default 3)."),
        QStringLiteral("S")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print a summary in JSON on standard output (per scale: records, "
                                           "result, seconds, error); other output goes to standard error.")};
    QCommandLineOption codepage{
        QStringLiteral("codepage"),
        QStringLiteral("The 8-bit code page of delete keys and of CSV files without a "
                       "mark: 936, 950 or 1252 (default: that of the window's "
                       "language)."),
        QStringLiteral("N")};
    QCommandLineOption verbose{
        QStringLiteral("verbose"),
        QStringLiteral("Diagnostics of the links, the protocol and the files on standard "
                       "error (as QT_LOGGING_RULES=\"velmora.*.debug=true\").")};
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("log: only the transfers from DATE (YYYY-MM-DD, or "
                                            "YYYY-MM-DDTHH:MM) on."),
                             QStringLiteral("DATE")};
    QCommandLineOption local{QStringLiteral("local"),
                             QStringLiteral("search: the local IPv4 address whose /24 network is searched."),
                             QStringLiteral("ADDRESS")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("search: the scales' TCP port (default 55555)."),
                            QStringLiteral("N")};
    QCommandLineOption scalesCsv{
        QStringLiteral("scales-csv"),
        QStringLiteral("search: print the scales found as a list for --scales (name, "
                       "link, address, port, group), the name left to the address.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Help; with a command, the help of that command.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("The version of velmora-cli.")};

    QList<QCommandLineOption> all() const {
        return {output,   from,    to,    changesOnly, dryRun, deleteAll, range,          perGroup,     only,
                net,      serial,  baud,  scales,      jobs,   retries,   connectTimeout, replyTimeout, json,
                codepage, verbose, since, local,       port,   scalesCsv, help,           version};
    }
    QList<QCommandLineOption> linkOptions() const {
        return {net, serial, baud, scales, only, jobs, retries, connectTimeout, replyTimeout};
    }
    QList<QCommandLineOption> common() const { return {json, codepage, verbose, help}; }
};

struct CommandHelp {
    const char* name;
    const char* syntax;
    const char* description;
    const char* arguments; // "NAME=description" lines, '\n' between them
};

const CommandHelp kCommands[] = {
    {"read", "read goods|variables [-o FILE] | read sales --from DATE --to DATE [-o FILE]",
     "Reads the goods, the variables or the sales data between two days (both included) from the scale. "
     "Without -o the table goes to standard output as CSV.",
     "goods|variables|sales=What to read."},
    {"write", "write goods|variables FILE [--changes-only]",
     "Writes the goods or the variables of FILE (.csv, .xls or .xlsx, read as the window's Import file reads "
     "it) to the scale, one acknowledged record at a time; rows without a key (second column) are skipped. "
     "With --changes-only (goods) the scale's goods are read first and only added and changed records are "
     "sent.",
     "goods|variables=What to write.\nFILE=The table to write."},
    {"compare", "compare goods FILE",
     "Reads the scale's goods and compares them with FILE: the column titles first (a column in the file "
     "only, on the scale only or in another place differs), then the records by the key in the second "
     "column, every field, columns matched by title: in the file only, on the scale only, or differs (with "
     "the fields). Exit status 0 when they are equal, 1 when not, 3 when a scale failed.",
     "goods=What to compare.\nFILE=The goods file to compare with."},
    {"sync", "sync goods FILE [--dry-run]",
     "Brings the scale's goods exactly in line with FILE: reads them, writes the records that are in FILE "
     "only or differ, deletes the records FILE lacks, then reads them again and compares; the scale is done "
     "only when that comes out equal. The file's columns must be the scale's, in the same places. With "
     "--dry-run each scale's plan is printed (write N, delete M) and nothing is changed; the exit status is "
     "then 1 when some scale has something to do.",
     "goods=What to bring in line.\nFILE=The goods file the scales must hold."},
    {"format", "format", "Prints the goods column titles of the scale as a CSV line.", ""},
    {"delete", "delete KEY... | delete --all | delete --range FROM-TO",
     "Deletes the goods with these keys (second column) on the scale, one by one; with --all every record "
     "the scale holds, with --range those whose key is a number from FROM to TO (the scale's goods are read "
     "first). A key the scale refuses does not stop the others; the refused keys are named and the exit "
     "status is 3.",
     "KEY=The key of a goods record; one or more."},
    {"search", "search --local ADDRESS [--port N] [--scales-csv]",
     "Lists the scales that answer on the TCP port at the addresses of the /24 network of ADDRESS, an "
     "address of this computer, as the window's Search does.",
     ""},
    {"log", "log [--since DATE]",
     "Prints the transfer log: a line per transfer of the window or velmora-cli (time, scale, command, "
     "records, result, seconds).",
     ""},
};

const CommandHelp* findCommand(const QString& name) {
    for (const CommandHelp& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// The text in lines of at most 79 characters, broken at spaces.
QString wrapped(const QString& text) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > 79) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines << line;
    return lines.join(u'\n');
}

QString generalDescription() {
    QString text = wrapped(QStringLiteral("Velmora's transfers with label scales without the window, for one "
                                          "scale or many at once: for nightly price updates and other "
                                          "unattended jobs.")) +
                   QStringLiteral("\n\nCommands:\n");
    for (const CommandHelp& c : kCommands)
        text += QStringLiteral("  %1\n").arg(QLatin1String(c.syntax));
    text += u'\n' +
            wrapped(QStringLiteral("Every command but search and log needs the scale: --net, --serial or "
                                   "--scales. \"velmora-cli COMMAND --help\" describes a command.")) +
            QStringLiteral("\n\n") +
            wrapped(QStringLiteral(
                "Exit status: 0 all done (compare: equal), 1 some scale differed, 2 bad "
                "usage or an input that cannot be read (nothing was sent), 3 some scale "
                "failed, 130 or 143 stopped by SIGINT or SIGTERM (every scale stopped cleanly, a "
                "second signal ends at once). Progress goes to standard "
                "error: a bar per scale on a terminal, otherwise a line per 10%. Every "
                "transfer is added to the transfer log (velmora-cli log)."));
    return text;
}

QString commandHelpText(const CommandHelp& command, const Options& o) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("velmora-cli %1\n\n").arg(QLatin1String(command.syntax)) +
                                wrapped(QLatin1String(command.description)));
    const QString name = QLatin1String(command.name);
    QList<QCommandLineOption> options;
    if (name == QLatin1String("read"))
        options << o.output << o.from << o.to;
    if (name == QLatin1String("write"))
        options << o.changesOnly;
    if (name == QLatin1String("sync"))
        options << o.dryRun;
    if (name == QLatin1String("write") || name == QLatin1String("compare") || name == QLatin1String("sync"))
        options << o.perGroup;
    if (name == QLatin1String("delete"))
        options << o.deleteAll << o.range;
    if (name == QLatin1String("search"))
        options << o.local << o.port << o.scalesCsv;
    if (name == QLatin1String("log"))
        options << o.since;
    if (name != QLatin1String("search") && name != QLatin1String("log"))
        options << o.linkOptions();
    options << o.common();
    p.addOptions(options);
    p.addPositionalArgument(name, QStringLiteral("The command."));
    const QString arguments = QLatin1String(command.arguments);
    for (const QString& argument : arguments.split(u'\n', Qt::SkipEmptyParts))
        p.addPositionalArgument(argument.section(u'=', 0, 0), argument.section(u'=', 1));
    return p.helpText();
}

// Set for each command line: --json was asked for, so a usage error goes to
// standard output in JSON as well, for a job that reads only that.
bool g_jsonUsage = false;

int usageError(const Console& console, const QString& message) {
    put(console.err, QStringLiteral("velmora-cli: %1\nTry 'velmora-cli --help'.\n").arg(message));
    if (g_jsonUsage)
        put(console.out,
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("version"), kJsonVersion},
                                                        {QStringLiteral("exit"), int(ExitUsage)},
                                                        {QStringLiteral("error"), message}})
                                  .toJson()));
    return ExitUsage;
}

bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int min, int max,
                int fallback, int* value) {
    if (!parser.isSet(option)) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = parser.value(option).toInt(&ok);
    return ok && *value >= min && *value <= max;
}

bool readDate(const QString& text, QDate* date) {
    *date = QDate::fromString(text, Qt::ISODate);
    return date->isValid() && text.size() == 10;
}

// --- the scales' work ---

// The command line's view of the fleet's plan: the output pattern of a read.
struct Plan : FleetPlan {
    QString output; // read: the file (or pattern); empty for standard output
};

QString outputPathFor(const QString& pattern, const ScaleTarget& target, bool many) {
    if (!many)
        return pattern;
    if (pattern.contains(QLatin1String("{name}")))
        return QString(pattern).replace(QLatin1String("{name}"), target.fileNamePart());
    const QFileInfo info(pattern);
    const QString base = info.completeBaseName() + u'-' + target.fileNamePart() + u'.' + info.suffix();
    return info.path() == QLatin1String(".") && !pattern.startsWith(QLatin1String("./"))
               ? base
               : info.dir().filePath(base);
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

bool differs(const ScaleRun& run) {
    return run.differs();
}

QString resultWord(const ScaleRun& run) {
    return run.resultWord();
}

int recordsOf(const ScaleRun& run, const Plan& plan) {
    return run.records(plan);
}

QJsonArray keysJson(const QStringList& keys) {
    QJsonArray a;
    for (const QString& k : keys)
        a << k;
    return a;
}

QJsonObject runJson(const ScaleRun& run, const Plan& plan) {
    const ScaleJob& job = *run.job;
    const ScaleTarget& t = job.target();
    QJsonObject o;
    o[QStringLiteral("name")] = t.name;
    o[QStringLiteral("link")] =
        t.link == ScaleTarget::Link::Net ? QStringLiteral("net") : QStringLiteral("serial");
    o[QStringLiteral("address")] = t.address();
    o[QStringLiteral("result")] = resultWord(run);
    o[QStringLiteral("records")] = recordsOf(run, plan);
    o[QStringLiteral("seconds")] = qRound(job.seconds() * 1000) / 1000.0;
    o[QStringLiteral("retries")] = job.retriesUsed();
    o[QStringLiteral("error")] = job.succeeded() ? QJsonValue() : QJsonValue(job.error());
    if (plan.operation == Operation::Read && !run.outputPath.isEmpty())
        o[QStringLiteral("file")] = run.outputPath;
    if (plan.operation == Operation::Format && job.succeeded())
        o[QStringLiteral("titles")] = keysJson(job.table().titles);
    if (plan.operation == Operation::Delete)
        o[QStringLiteral("refused")] = keysJson(job.refusedKeys());
    if (run.planned)
        o[QStringLiteral("plan")] = QJsonObject{{QStringLiteral("write"), keysJson(run.toWrite)},
                                                {QStringLiteral("delete"), keysJson(run.toDelete)}};
    if (plan.operation == Operation::Sync) {
        o[QStringLiteral("written")] = job.recordsWritten();
        o[QStringLiteral("deleted")] = job.recordsDeleted();
    }
    if (run.compared || run.changedRecords >= 0) {
        o[QStringLiteral("added")] = keysJson(run.diff.added);
        QJsonArray changed;
        for (const ChangedRecord& c : run.diff.changed) {
            QJsonArray fields;
            for (const FieldChange& f : c.fields)
                fields << QJsonObject{
                    {QStringLiteral("column"), f.column},
                    {QStringLiteral("scale"), f.scaleLacksColumn ? QJsonValue() : f.onScale},
                    {QStringLiteral("file"), f.inFile}};
            changed << QJsonObject{{QStringLiteral("key"), c.key}, {QStringLiteral("fields"), fields}};
        }
        o[QStringLiteral("changed")] = changed;
        o[QStringLiteral("missing")] = keysJson(run.diff.missing);
        QJsonArray moved;
        for (const MovedColumn& m : run.diff.columnsMoved)
            moved << QJsonObject{{QStringLiteral("column"), m.title},
                                 {QStringLiteral("scale"), m.onScale},
                                 {QStringLiteral("file"), m.inFile}};
        o[QStringLiteral("columns")] =
            QJsonObject{{QStringLiteral("fileOnly"), keysJson(run.diff.columnsInFileOnly)},
                        {QStringLiteral("scaleOnly"), keysJson(run.diff.columnsOnScaleOnly)},
                        {QStringLiteral("moved"), moved}};
    }
    return o;
}

// "1 column in the file only, 2 records differ, 1 record on the scale only"
QString diffCounts(const TableDiff& diff) {
    QStringList parts;
    auto add = [&parts](qsizetype n, const char* one, const char* many) {
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    add(diff.columnsInFileOnly.size(), "column in the file only", "columns in the file only");
    add(diff.columnsOnScaleOnly.size(), "column on the scale only", "columns on the scale only");
    add(diff.columnsMoved.size(), "column in another place", "columns in another place");
    add(diff.added.size(), "record in the file only", "records in the file only");
    add(diff.changed.size(), "record differs", "records differ");
    add(diff.missing.size(), "record on the scale only", "records on the scale only");
    return parts.join(QStringLiteral(", "));
}

// The line under the scales' lines of a list: how many ended how.
//   total: 5 scales, 3 equal, 1 differs, 1 failed
QString totalLine(const std::vector<ScaleRun>& runs, const Plan& plan) {
    int done = 0, differ = 0, failed = 0, interrupted = 0;
    for (const ScaleRun& run : runs) {
        if (run.job->wasInterrupted())
            ++interrupted;
        else if (!run.job->succeeded())
            ++failed;
        else if (run.differs())
            ++differ;
        else
            ++done;
    }
    QStringList parts{QStringLiteral("%1 scales").arg(runs.size())};
    const bool comparing = plan.operation == Operation::Compare || plan.dryRun;
    parts << QStringLiteral("%1 %2").arg(done).arg(comparing ? "equal" : "done");
    if (comparing)
        parts << QStringLiteral("%1 %2").arg(differ).arg(differ == 1 ? "differs" : "differ");
    parts << QStringLiteral("%1 failed").arg(failed);
    if (interrupted > 0)
        parts << QStringLiteral("%1 interrupted").arg(interrupted);
    return QStringLiteral("total: ") + parts.join(QStringLiteral(", "));
}

// The result line of one scale, without a line break.
QString resultLine(const ScaleRun& run, const Plan& plan) {
    const ScaleJob& job = *run.job;
    const QString name = job.target().name;
    const QString time = QStringLiteral("%1 s").arg(job.seconds(), 0, 'f', 1);
    if (!job.succeeded()) {
        QString line = job.wasInterrupted() ? QStringLiteral("%1: interrupted").arg(name)
                                            : QStringLiteral("%1: failed: %2").arg(name, job.error());
        if (plan.operation == Operation::Write && (job.recordsWritten() > 0 || job.wasInterrupted()))
            line += QStringLiteral(" (%1 records written before)").arg(job.recordsWritten());
        if (plan.operation == Operation::Delete)
            line += QStringLiteral(" (%1 of %2 deleted)")
                        .arg(job.recordsDeleted())
                        .arg(run.planned ? run.toDelete.size() : plan.keys.size());
        if (plan.operation == Operation::Sync && run.planned && !plan.dryRun)
            line += QStringLiteral(" (wrote %1 of %2, deleted %3 of %4)")
                        .arg(job.recordsWritten())
                        .arg(run.toWrite.size())
                        .arg(job.recordsDeleted())
                        .arg(run.toDelete.size());
        return line;
    }
    switch (plan.operation) {
    case Operation::Read:
        return QStringLiteral("%1: %2: %3 records%4 (%5)")
            .arg(name, plan.commandName)
            .arg(run.recordsRead)
            .arg(run.outputPath.isEmpty() ? QString() : QStringLiteral(" to %1").arg(run.outputPath), time);
    case Operation::Write:
        if (run.changedRecords == 0)
            return QStringLiteral("%1: %2: nothing to write, the scale holds the file's %3 records (%4)")
                .arg(name, plan.commandName)
                .arg(plan.table.keyedRows())
                .arg(time);
        return QStringLiteral("%1: %2: %3 records%4 (%5)")
            .arg(name, plan.commandName)
            .arg(job.recordsWritten())
            .arg(run.changedRecords >= 0 ? QStringLiteral(" added or changed") : QString(), time);
    case Operation::Compare:
        if (run.diff.equal())
            return QStringLiteral("%1: equal, %2 records (%3)").arg(name).arg(run.recordsRead).arg(time);
        return QStringLiteral("%1: differs: %2 (%3 records on the scale, %4)")
            .arg(name, diffCounts(run.diff))
            .arg(run.recordsRead)
            .arg(time);
    case Operation::Sync:
        if (plan.dryRun)
            return QStringLiteral("%1: plan: write %2, delete %3 (%4 records on the scale, %5)")
                .arg(name)
                .arg(run.toWrite.size())
                .arg(run.toDelete.size())
                .arg(run.recordsRead)
                .arg(time);
        return QStringLiteral("%1: sync goods: wrote %2, deleted %3, now equal (%4 records, %5)")
            .arg(name)
            .arg(job.recordsWritten())
            .arg(job.recordsDeleted())
            .arg(run.recordsRead)
            .arg(time);
    case Operation::Format:
        return QStringLiteral("%1: format: %2 columns (%3)")
            .arg(name)
            .arg(job.table().titles.size())
            .arg(time);
    case Operation::Delete:
        return QStringLiteral("%1: deleted %2 of %3 (%4)")
            .arg(name)
            .arg(job.recordsDeleted())
            .arg(run.planned ? run.toDelete.size() : plan.keys.size())
            .arg(time);
    }
    return QString();
}

// --- commands without a scale ---

int runLog(const QCommandLineParser& parser, const Options& o, const Console& console) {
    QDateTime since;
    if (parser.isSet(o.since)) {
        const QString text = parser.value(o.since);
        QDate day;
        if (readDate(text, &day))
            since = QDateTime(day, QTime(0, 0));
        else
            since = QDateTime::fromString(text, Qt::ISODate);
        if (!since.isValid())
            return usageError(console,
                              QStringLiteral("--since needs a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM"));
    }
    const QStringList lines = readTransferLog(since);
    if (parser.isSet(o.json)) {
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

int runSearch(const QCommandLineParser& parser, const Options& o, const Console& console) {
    if (!parser.isSet(o.local))
        return usageError(console, QStringLiteral("search needs --local ADDRESS"));
    std::array<uint8_t, 4> octets{};
    QString why;
    if (!parseIpv4(parser.value(o.local), &octets, &why))
        return usageError(console, QStringLiteral("--local needs an IPv4 address: %1").arg(why));
    int port = kDefaultTcpPort;
    if (!readNumber(parser, o.port, 1, 65535, kDefaultTcpPort, &port))
        return usageError(console, QStringLiteral("--port needs a number from 1 to 65535"));
    // Only the networks this computer is on, as the window offers them.
    const Ipv4 local = Ipv4(octets[0]) << 24 | Ipv4(octets[1]) << 16 | Ipv4(octets[2]) << 8 | octets[3];
    if ((local >> 24) != 127 && !listLocalAddresses().contains(local))
        return usageError(console,
                          QStringLiteral("%1 is not an address of this computer").arg(parser.value(o.local)));
    QList<Ipv4> found;
    scanNetwork(port, local, found);
    std::sort(found.begin(), found.end());
    if (parser.isSet(o.scalesCsv) && parser.isSet(o.json))
        return usageError(console, QStringLiteral("--scales-csv and --json: one of them"));
    if (parser.isSet(o.scalesCsv)) {
        QList<ScaleTarget> list;
        for (Ipv4 a : found) {
            ScaleTarget t;
            t.host = formatIpv4(a);
            t.port = port;
            list << t;
        }
        put(console.out, scaleListText(list));
        return ExitDone;
    }
    if (parser.isSet(o.json)) {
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

// A goods file for write, compare or sync, with a key column.
bool readGoodsTable(const QString& path, int codePage, FleetTable* table, QString* error) {
    if (!readTableFile(path, codePage, table, error))
        return false;
    if (table->columnCount() >= 2)
        return true;
    *error = QStringLiteral("%1: no second column, which holds the key").arg(path);
    return false;
}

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
        for (const char* extension : {".xlsx", ".xls", ".csv"})
            if (QFileInfo::exists(base + QLatin1String(extension)))
                found << base + QLatin1String(extension);
        if (found.size() != 1) {
            *error = found.isEmpty()
                         ? QStringLiteral("--per-group: no %1.xlsx, .xls or .csv for the group \"%2\"")
                               .arg(base, t.group)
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

int defaultCodePage() {
    const int stored = settings::language.get();
    return chooseLanguage(stored, QLocale::system()).codePage;
}

} // namespace

int runCli(const QStringList& arguments, const Console& console) {
    const Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(generalDescription());
    parser.addOptions(o.all());
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("read, write, compare, format, delete, "
                                                "search or log, and its arguments."),
                                 QStringLiteral("command [arguments]"));
    // Before the options are understood: any argument that spells --json.
    g_jsonUsage = std::any_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()), arguments.end(),
                              [](const QString& a) { return a == QLatin1String("--json"); });
    if (!parser.parse(arguments))
        return usageError(console, parser.errorText());
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);

    if (parser.isSet(o.version)) {
        put(console.out, QStringLiteral("velmora-cli %1\n" VELMORA_VERSION_NOTICE "\n")
                             .arg(QCoreApplication::applicationVersion()));
        return ExitDone;
    }
    if (parser.isSet(o.help) || command == QLatin1String("help")) {
        const QString topic = command == QLatin1String("help") ? args.value(1) : command;
        const CommandHelp* help = findCommand(topic);
        if (!topic.isEmpty() && !help)
            return usageError(console, QStringLiteral("no command \"%1\"").arg(topic));
        put(console.out, help ? commandHelpText(*help, o) : parser.helpText());
        return ExitDone;
    }
    if (command.isEmpty())
        return usageError(console, QStringLiteral("no command given"));
    if (!findCommand(command))
        return usageError(console, QStringLiteral("no command \"%1\"").arg(command));
    if (parser.isSet(o.verbose))
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.debug=true"));

    // Options that belong to other commands are a mistake worth naming.
    const QList<QPair<const QCommandLineOption*, QStringList>> owners{
        {&o.output, {"read"}},
        {&o.from, {"read"}},
        {&o.to, {"read"}},
        {&o.changesOnly, {"write"}},
        {&o.dryRun, {"sync"}},
        {&o.perGroup, {"write", "compare", "sync"}},
        {&o.only, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.deleteAll, {"delete"}},
        {&o.range, {"delete"}},
        {&o.since, {"log"}},
        {&o.local, {"search"}},
        {&o.port, {"search"}},
        {&o.scalesCsv, {"search"}},
        {&o.net, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.serial, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.scales, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.baud, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.jobs, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.retries, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.connectTimeout, {"read", "write", "compare", "sync", "format", "delete"}},
        {&o.replyTimeout, {"read", "write", "compare", "sync", "format", "delete"}},
    };
    for (const auto& [option, commands] : owners)
        if (parser.isSet(*option) && !commands.contains(command))
            return usageError(
                console, QStringLiteral("--%1 does not go with %2").arg(option->names().last(), command));

    if (command == QLatin1String("log")) {
        if (args.size() > 1)
            return usageError(console, QStringLiteral("log takes no arguments"));
        return runLog(parser, o, console);
    }
    if (command == QLatin1String("search")) {
        if (args.size() > 1)
            return usageError(console, QStringLiteral("search takes no arguments"));
        return runSearch(parser, o, console);
    }

    // --- the scales ---
    const int linkChoices =
        int(parser.isSet(o.net)) + int(parser.isSet(o.serial)) + int(parser.isSet(o.scales));
    if (linkChoices != 1)
        return usageError(console, QStringLiteral("give the scale with one of --net, --serial and --scales"));
    if (parser.isSet(o.baud) && !parser.isSet(o.serial))
        return usageError(console,
                          QStringLiteral("--baud goes with --serial (a list gives each scale's baud rate)"));
    if (parser.isSet(o.jobs) && !parser.isSet(o.scales))
        return usageError(console, QStringLiteral("--jobs goes with --scales"));
    for (const QCommandLineOption* option : {&o.only, &o.perGroup})
        if (parser.isSet(*option) && !parser.isSet(o.scales))
            return usageError(console,
                              QStringLiteral("--%1 goes with --scales").arg(option->names().constFirst()));
    int parallel = kDefaultJobs;
    JobOptions jobOptions;
    if (!readNumber(parser, o.jobs, 1, kMaxJobs, kDefaultJobs, &parallel))
        return usageError(console, QStringLiteral("--jobs needs a number from 1 to %1").arg(kMaxJobs));
    if (!readNumber(parser, o.retries, 0, 100, kDefaultRetries, &jobOptions.retries))
        return usageError(console, QStringLiteral("--retries needs a number from 0 to 100"));
    for (const auto& [option, target] : {std::pair{&o.connectTimeout, &jobOptions.connectTimeoutMs},
                                         std::pair{&o.replyTimeout, &jobOptions.replyTimeoutMs}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const double seconds = parser.value(*option).toDouble(&ok);
        if (!ok || !(seconds >= 0.1 && seconds <= 3600))
            return usageError(console, QStringLiteral("--%1 needs a number of seconds from 0.1 to 3600")
                                           .arg(option->names().constFirst()));
        *target = int(seconds * 1000 + 0.5);
    }
    if (parser.isSet(o.codepage)) {
        bool ok = false;
        jobOptions.codePage = parser.value(o.codepage).toInt(&ok);
        if (!ok || (jobOptions.codePage != 936 && jobOptions.codePage != 950 && jobOptions.codePage != 1252))
            return usageError(console, QStringLiteral("--codepage must be 936, 950 or 1252"));
    } else {
        jobOptions.codePage = defaultCodePage();
    }

    QList<ScaleTarget> targets;
    QString error;
    if (parser.isSet(o.scales)) {
        if (!readScaleList(parser.value(o.scales), &targets, &error))
            return usageError(console, error);
    } else if (parser.isSet(o.net)) {
        ScaleTarget t;
        if (!parseNetAddress(parser.value(o.net), &t, &error))
            return usageError(console, QStringLiteral("--net %1").arg(error));
        t.name = t.address();
        targets << t;
    } else {
        ScaleTarget t;
        t.link = ScaleTarget::Link::Serial;
        t.device = parser.value(o.serial);
        if (t.device.isEmpty())
            return usageError(console, QStringLiteral("--serial needs a device"));
        if (!readNumber(parser, o.baud, 1, INT_MAX, kDefaultBaud, &t.baud) || !isKnownBaud(t.baud))
            return usageError(console,
                              QStringLiteral("--baud must be 4800, 9600, 19200, 38400, 56000, 57600 or "
                                             "115200"));
        t.name = t.device;
        targets << t;
    }
    const bool many = parser.isSet(o.scales);
    const bool json = parser.isSet(o.json);
    if (parser.isSet(o.only)) {
        if (!selectScales(parser.value(o.only), parser.value(o.scales), &targets, &error))
            return usageError(console, error);
        if (targets.isEmpty()) {
            put(json ? console.err : console.out,
                QStringLiteral("no scale of the list failed in its last transfer: nothing to do\n"));
            if (json)
                put(console.out,
                    QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("version"), kJsonVersion},
                                                                {QStringLiteral("command"), command},
                                                                {QStringLiteral("exit"), ExitDone},
                                                                {QStringLiteral("scales"), QJsonArray()}})
                                          .toJson()));
            return ExitDone;
        }
    }
    const QString perGroupDir = parser.value(o.perGroup);
    const int fileArgs = perGroupDir.isEmpty() ? 3 : 2;

    Plan plan;
    const QString what = args.value(1);
    if (command == QLatin1String("read")) {
        if (args.size() != 2 || (what != QLatin1String("goods") && what != QLatin1String("variables") &&
                                 what != QLatin1String("sales")))
            return usageError(console, QStringLiteral("read goods, read variables or read sales"));
        plan.operation = Operation::Read;
        plan.commandName = QStringLiteral("read ") + what;
        if (what == QLatin1String("sales")) {
            plan.step = ScaleJob::Step::ReadSales;
            if (!parser.isSet(o.from) || !parser.isSet(o.to) ||
                !readDate(parser.value(o.from), &jobOptions.from) ||
                !readDate(parser.value(o.to), &jobOptions.to))
                return usageError(console, QStringLiteral("read sales needs --from and --to, as YYYY-MM-DD"));
            // The scale would answer an empty range with no records, and the
            // job would say it was done: a reversed range is a mistake.
            if (jobOptions.from > jobOptions.to)
                return usageError(console,
                                  QStringLiteral("--from %1 is after --to %2: the first day comes first")
                                      .arg(parser.value(o.from), parser.value(o.to)));
        } else {
            plan.step =
                what == QLatin1String("goods") ? ScaleJob::Step::ReadGoods : ScaleJob::Step::ReadVariables;
            if (parser.isSet(o.from) || parser.isSet(o.to))
                return usageError(console, QStringLiteral("--from and --to go with read sales"));
        }
        plan.output = parser.value(o.output);
        TableFormat format;
        if (parser.isSet(o.output) && !tableFormatForPath(plan.output, &format))
            return usageError(
                console, QStringLiteral("%1: the name must end in .csv, .xls or .xlsx").arg(plan.output));
        if (plan.output.isEmpty() && many)
            return usageError(console,
                              QStringLiteral("with --scales, read needs -o FILE ({name} in FILE stands "
                                             "for the scale's name)"));
        if (plan.output.isEmpty() && json)
            return usageError(console,
                              QStringLiteral("with --json, read needs -o FILE (standard output carries "
                                             "the summary)"));
    } else if (command == QLatin1String("write") || command == QLatin1String("compare")) {
        const bool write = command == QLatin1String("write");
        if (args.size() != fileArgs ||
            (what != QLatin1String("goods") && (!write || what != QLatin1String("variables"))))
            return usageError(console, write ? QStringLiteral("write goods FILE or write variables FILE (or "
                                                              "goods --per-group DIR)")
                                             : QStringLiteral("compare goods FILE (or --per-group DIR)"));
        if (!perGroupDir.isEmpty() && what != QLatin1String("goods"))
            return usageError(console, QStringLiteral("--per-group goes with goods"));
        plan.operation = write ? Operation::Write : Operation::Compare;
        plan.commandName = command + u' ' + what;
        plan.step =
            what == QLatin1String("goods") ? ScaleJob::Step::WriteGoods : ScaleJob::Step::WriteVariables;
        plan.changesOnly = parser.isSet(o.changesOnly);
        if (plan.changesOnly && what != QLatin1String("goods"))
            return usageError(console, QStringLiteral("--changes-only goes with write goods"));
        if (!readPlanTables(args.value(2), perGroupDir, targets, jobOptions.codePage, &plan, &error))
            return usageError(console, error);
    } else if (command == QLatin1String("sync")) {
        if (args.size() != fileArgs || what != QLatin1String("goods"))
            return usageError(console, QStringLiteral("sync goods FILE (or --per-group DIR)"));
        plan.operation = Operation::Sync;
        plan.commandName = QStringLiteral("sync goods");
        plan.dryRun = parser.isSet(o.dryRun);
        if (!readPlanTables(args.value(2), perGroupDir, targets, jobOptions.codePage, &plan, &error))
            return usageError(console, error);
    } else if (command == QLatin1String("format")) {
        if (args.size() != 1)
            return usageError(console, QStringLiteral("format takes no arguments"));
        plan.operation = Operation::Format;
        plan.commandName = command;
    } else { // delete
        plan.operation = Operation::Delete;
        plan.commandName = command;
        plan.keys = args.mid(1);
        plan.deleteAll = parser.isSet(o.deleteAll);
        plan.deleteRange = parser.isSet(o.range);
        if (int(plan.deleteAll) + int(plan.deleteRange) + int(!plan.keys.isEmpty()) > 1)
            return usageError(console, QStringLiteral("delete takes KEYs, --all or --range, one of them"));
        if (plan.deleteRange) {
            const QString text = parser.value(o.range);
            const QStringList ends = text.split(u'-');
            bool fromOk = false, toOk = false;
            if (ends.size() == 2) {
                plan.rangeFrom = ends[0].toLongLong(&fromOk);
                plan.rangeTo = ends[1].toLongLong(&toOk);
            }
            if (!fromOk || !toOk || plan.rangeFrom < 0 || plan.rangeFrom > plan.rangeTo)
                return usageError(
                    console, QStringLiteral("--range %1: give FROM-TO, two keys as numbers, the first not "
                                            "above the second")
                                 .arg(text));
        }
        if (plan.keys.isEmpty() && !plan.deleteAll && !plan.deleteRange)
            return usageError(console, QStringLiteral("delete needs at least one KEY, --all or --range"));
        for (const QString& key : plan.keys)
            if (key.isEmpty())
                return usageError(console, QStringLiteral("an empty KEY deletes nothing"));
    }

    if (plan.operation == Operation::Read)
        plan.afterRead = [](ScaleRun& run, QString* error) {
            if (run.outputPath.isEmpty())
                return true;
            return writeTableFile(run.job->table(), run.outputPath, error);
        };
    const int atOnce = std::min(parallel, int(targets.size()));
    if (const QString shortage = openFilesShortage(atOnce); !shortage.isEmpty())
        return usageError(console, shortage);
    // A long list runs on a few threads, each with its share of the scales.
    FleetRun fleetRun(targets, jobOptions, plan, FleetRun::threadsFor(atOnce));
    std::vector<ScaleRun>& runs = fleetRun.runs();
    QSet<QString> paths;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        ScaleRun& run = runs[size_t(i)];
        if (plan.operation == Operation::Read && !plan.output.isEmpty()) {
            run.outputPath = outputPathFor(plan.output, targets[i], many);
            if (paths.contains(run.outputPath))
                return usageError(console,
                                  QStringLiteral("two scales would write %1: give the scales names that "
                                                 "differ in letters and digits")
                                      .arg(run.outputPath));
            paths.insert(run.outputPath);
        }
    }
    const int stoppedBy = runJobs(fleetRun, parallel, console);

    // --- what happened ---
    int status = ExitDone;
    FILE* lines = json || (plan.operation == Operation::Read && plan.output.isEmpty()) ||
                          plan.operation == Operation::Format
                      ? console.err
                      : console.out;
    QJsonArray summary;
    for (const ScaleRun& run : runs) {
        if (!run.job->succeeded())
            status = ExitFailed;
        else if (differs(run) && status == ExitDone)
            status = ExitDiffers;
        if (json)
            summary << runJson(run, plan);
        put(lines, resultLine(run, plan) + u'\n');
        if (plan.operation == Operation::Compare && run.compared && !json)
            for (const QString& line : diffReport(run.diff))
                put(lines, QStringLiteral("  ") + line + u'\n');
        if (!run.job->succeeded())
            continue;
        if (plan.operation == Operation::Read && plan.output.isEmpty())
            put(console.out, QString::fromUtf8(csvText(run.job->table(), false, "\n")));
        if (plan.operation == Operation::Format && !json) {
            FleetTable titles;
            titles.titles = run.job->table().titles;
            const QString line = QString::fromUtf8(csvText(titles, false, "\n"));
            put(console.out, many ? run.job->target().name + QStringLiteral(": ") + line : line);
        }
    }
    if (stoppedBy != 0)
        status = stoppedBy == SIGINT ? ExitInterrupted : ExitTerminated;
    if (many)
        put(lines, totalLine(runs, plan) + u'\n');
    if (json) {
        const QJsonObject doc{{QStringLiteral("version"), kJsonVersion},
                              {QStringLiteral("command"), plan.commandName},
                              {QStringLiteral("exit"), status},
                              {QStringLiteral("scales"), summary}};
        put(console.out, QString::fromUtf8(QJsonDocument(doc).toJson()));
    }
    fflush(console.out);
    fflush(console.err);
    return status;
}

} // namespace velmora::cli
