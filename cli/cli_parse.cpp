// SPDX-License-Identifier: MIT
// Parse, the first step of a command line (cli_steps.h): the options, the
// help texts, and every check that needs nothing but the command line.
#include "cli/cli_steps.h"
#include "files/file_format.h"
#include "link/host_port.h"
#include "velmora_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <climits>

namespace velmora::cli {
using namespace velmora::fleet;
namespace {

// Without --jobs every scale of the list runs at once, up to this many;
// --jobs may ask for more, up to the longest list.
constexpr int kDefaultJobs = FleetRun::kMaxParallel;
// The upper end of --jobs. The message in parseJobOptions takes the number from here, but the help
// text of --jobs repeats it in digits, so a new value has to go there as well.
constexpr int kMaxJobs = 10000;
// The help text of --retries repeats this number, so the two change together.
constexpr int kDefaultRetries = 3;

// --- the command line ---

struct Options {
    // The short name comes first and the long one last. checkOptionOwners prints names().last()
    // after two dashes, so with this order its message says --output and not --o.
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

    // What the parser is told to accept. An option declared above but left out here is unknown to
    // it, and a command line that uses it fails with the parser's own error text.
    QList<QCommandLineOption> all() const {
        return {output,   from,    to,    changesOnly, dryRun, deleteAll, range,          perGroup,     only,
                net,      serial,  baud,  scales,      jobs,   retries,   connectTimeout, replyTimeout, json,
                codepage, verbose, since, local,       port,   scalesCsv, help,           version};
    }
    // Used for the help of the commands that need a scale. Which options a command really accepts
    // is decided in checkOptionOwners, so an option added here needs its line there too.
    QList<QCommandLineOption> linkOptions() const {
        return {net, serial, baud, scales, only, jobs, retries, connectTimeout, replyTimeout};
    }
    // Shown in the help of every command. checkOptionOwners does not list these, so they are
    // accepted beside any command.
    QList<QCommandLineOption> common() const { return {json, codepage, verbose, help}; }
};

// Plain strings about one command. The name is compared with what the user typed, the syntax is
// printed after the program's name, and commandHelpText takes the arguments apart at '\n' and '='.
struct CommandHelp {
    const char* name;
    const char* syntax;
    const char* description;
    const char* arguments; // "NAME=description" lines, '\n' between them
};

// Both the help and the list of valid commands: parseRequest refuses a name that is not here. The
// general help prints the syntax lines in this order. A new entry also needs its own branch in
// parseRequest or parseScaleCommand, otherwise it ends up in parseTableCommand.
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

// An exact match, with upper and lower case told apart. The pointer leads into the static table,
// so it stays valid and nobody frees it. The word "help" has no entry, which is why parseRequest
// deals with it before it asks here.
const CommandHelp* findCommand(const QString& name) {
    for (const CommandHelp& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// The text in lines of at most 79 characters, broken at spaces.
QString wrapped(const QString& text) {
    // Words are added to the line until the next one would not fit. Runs of spaces shrink to one,
    // because the empty parts of the split are skipped.
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. After 70 characters a word of 8 still fits (70 + 1 +
        // 8 = 79), and one of 9 starts a new line. The test for an empty line keeps a word longer
        // than 79 from leaving a blank line before it; such a word stands alone and is not cut.
        if (!line.isEmpty() && line.size() + 1 + word.size() > 79) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here. For an empty text this adds one empty line, and the result is empty.
    lines << line;
    return lines.join(u'\n');
}

QString generalDescription() {
    QString text = wrapped(QStringLiteral("Velmora's transfers with label scales without the window, for one "
                                          "scale or many at once: for nightly price updates and other "
                                          "unattended jobs.")) +
                   QStringLiteral("\n\nCommands:\n");
    // The syntax lines are not passed through wrapped, so each command keeps a single line,
    // however long.
    for (const CommandHelp& c : kCommands)
        text += QStringLiteral("  %1\n").arg(QLatin1String(c.syntax));
    // The exit statuses are spelled out in this text and not taken from the Exit constants, so a
    // change to those has to be repeated here.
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

// Builds a second parser that never parses anything: it is filled with the options and arguments
// of this one command so that helpText() lays them out. The main parser knows all options and
// would list them all.
QString commandHelpText(const CommandHelp& command, const Options& o) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("velmora-cli %1\n\n").arg(QLatin1String(command.syntax)) +
                                wrapped(QLatin1String(command.description)));
    const QString name = QLatin1String(command.name);
    QList<QCommandLineOption> options;
    // These conditions decide what the help shows, and the table in checkOptionOwners decides what
    // is accepted. They have to agree, or the help offers an option that is then refused.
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
    // Search and log work without a scale from the command line, so the options for links, retries
    // and timeouts are left out of their help.
    if (name != QLatin1String("search") && name != QLatin1String("log"))
        options << o.linkOptions();
    options << o.common();
    p.addOptions(options);
    p.addPositionalArgument(name, QStringLiteral("The command."));
    const QString arguments = QLatin1String(command.arguments);
    // Each line is cut at its first '='. "FILE=The table to write." gives the name FILE and the
    // rest as its description. The commands with an empty text, such as format, add nothing, since
    // empty parts are skipped.
    for (const QString& argument : arguments.split(u'\n', Qt::SkipEmptyParts))
        p.addPositionalArgument(argument.section(u'=', 0, 0), argument.section(u'=', 1));
    return p.helpText();
}

// Reads a whole number option into *value. False means that the option was given but is no number
// or lies outside min to max. *value has been overwritten by then, so a caller must not go on with
// it.
bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int min, int max,
                int fallback, int* value) {
    // The fallback is taken as it is, without the range check, so the caller has to pass one that
    // is valid.
    if (!parser.isSet(option)) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = parser.value(option).toInt(&ok);
    // toInt clears ok for text that is no number and for one too large for an int. With --retries
    // 101 the conversion works, but 101 is above the maximum of 100, so the result is false.
    return ok && *value >= min && *value <= max;
}

// Accepts a plain YYYY-MM-DD day. *date is written even when the result is false.
bool readDate(const QString& text, QDate* date) {
    *date = QDate::fromString(text, Qt::ISODate);
    // The ISO form of QDate::fromString tolerates text after the day, so the length is checked
    // too. "2024-05-01T08:30" yields a valid date but has 16 characters and is refused, which lets
    // parseLog read it as a date with a time instead of losing the time.
    return date->isValid() && text.size() == 10;
}

// One command line on its way through parse.
struct Parsing {
    // References, not copies: the parser and the options belong to parseCommandLine and have to
    // outlive this object.
    const QCommandLineParser& parser;
    const Options& o;
    // Index 1 is what to work on or the first KEY, and index 2 is FILE. The parse functions read
    // them with value(), which gives an empty text past the end, so they may look before they have
    // checked the count.
    const QStringList args; // the positional arguments, the command first

    bool isSet(const QCommandLineOption& option) const { return parser.isSet(option); }
    QString value(const QCommandLineOption& option) const { return parser.value(option); }
    bool number(const QCommandLineOption& option, int min, int max, int fallback, int* value) const {
        return readNumber(parser, option, min, max, fallback, value);
    }
};

// Each parse function below returns the usage mistake it found, or an empty
// text when the command line is right so far.

QString parseHelp(const Parsing& p, Request* r) {
    // "help write" has its topic in the second argument, while "write --help" has it in the
    // command. Both lead to the same text. "help" alone and --help without a command leave the
    // topic empty, which gives the general help.
    const QString topic = r->command == QLatin1String("help") ? p.args.value(1) : r->command;
    const CommandHelp* help = findCommand(topic);
    if (!topic.isEmpty() && !help)
        return QStringLiteral("no command \"%1\"").arg(topic);
    // A filled answer is the whole result: runCli prints it and ends before it plans anything.
    r->answer = help ? commandHelpText(*help, p.o) : p.parser.helpText();
    return {};
}

// Options that belong to other commands are a mistake worth naming.
QString checkOptionOwners(const Parsing& p, const QString& command) {
    // Compares each option given with the commands it belongs to. For example, "log --jobs 4"
    // gives "--jobs does not go with log". An option that is missing from the table passes for
    // every command, so a new option for certain commands needs a line here.
    const Options& o = p.o;
    const QStringList scaleCommands{"read", "write", "compare", "sync", "format", "delete"};
    // The table holds pointers to the members of Options, so it is valid while p.o lives, which
    // covers this call.
    const QList<QPair<const QCommandLineOption*, QStringList>> owners{
        {&o.output, {"read"}},
        {&o.from, {"read"}},
        {&o.to, {"read"}},
        {&o.changesOnly, {"write"}},
        {&o.dryRun, {"sync"}},
        {&o.perGroup, {"write", "compare", "sync"}},
        {&o.only, scaleCommands},
        {&o.deleteAll, {"delete"}},
        {&o.range, {"delete"}},
        {&o.since, {"log"}},
        {&o.local, {"search"}},
        {&o.port, {"search"}},
        {&o.scalesCsv, {"search"}},
        {&o.net, scaleCommands},
        {&o.serial, scaleCommands},
        {&o.scales, scaleCommands},
        {&o.baud, scaleCommands},
        {&o.jobs, scaleCommands},
        {&o.retries, scaleCommands},
        {&o.connectTimeout, scaleCommands},
        {&o.replyTimeout, scaleCommands},
    };
    // The first misplaced option in the order of the table is named, which need not be the first
    // on the command line. The long name is last in names().
    for (const auto& [option, commands] : owners)
        if (p.isSet(*option) && !commands.contains(command))
            return QStringLiteral("--%1 does not go with %2").arg(option->names().last(), command);
    return {};
}

QString parseLog(const Parsing& p, Request* r) {
    if (p.args.size() > 1)
        return QStringLiteral("log takes no arguments");
    // Without --since the request keeps its initial value, which runLog hands to readTransferLog.
    if (!p.isSet(p.o.since))
        return {};
    const QString text = p.value(p.o.since);
    QDate day;
    // A day alone starts at midnight local time: 2024-05-01 becomes 2024-05-01 00:00, so that
    // whole day is included. Anything else is tried as a date with a time, and what is neither
    // gives an invalid value, caught by the next test.
    r->since = readDate(text, &day) ? QDateTime(day, QTime(0, 0)) : QDateTime::fromString(text, Qt::ISODate);
    if (!r->since.isValid())
        return QStringLiteral("--since needs a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM");
    return {};
}

// Whether ADDRESS is one of this computer's is for the search itself to ask.
QString parseSearch(const Parsing& p, Request* r) {
    if (p.args.size() > 1)
        return QStringLiteral("search takes no arguments");
    if (!p.isSet(p.o.local))
        return QStringLiteral("search needs --local ADDRESS");
    std::array<uint8_t, 4> octets{};
    QString why;
    // Kept as typed, because runSearch quotes it when the address is not one of this computer's.
    r->localText = p.value(p.o.local);
    if (!parseIpv4(r->localText, &octets, &why))
        return QStringLiteral("--local needs an IPv4 address: %1").arg(why);
    r->local = Ipv4(octets[0]) << 24 | Ipv4(octets[1]) << 16 | Ipv4(octets[2]) << 8 | octets[3];
    if (!p.number(p.o.port, 1, 65535, kDefaultTcpPort, &r->port))
        return QStringLiteral("--port needs a number from 1 to 65535");
    r->scalesCsv = p.isSet(p.o.scalesCsv);
    // Both decide the form of what goes to standard output, and runSearch prints just one of them.
    if (r->scalesCsv && r->json)
        return QStringLiteral("--scales-csv and --json: one of them");
    return {};
}

// Which scales: one of --net, --serial and --scales, with what goes with it.
QString parseLinks(const Parsing& p, Request* r) {
    const Options& o = p.o;
    // Counting the options catches both mistakes at once: no link at all gives 0, and two of them,
    // such as --net with --serial, give 2.
    if (int(p.isSet(o.net)) + int(p.isSet(o.serial)) + int(p.isSet(o.scales)) != 1)
        return QStringLiteral("give the scale with one of --net, --serial and --scales");
    if (p.isSet(o.baud) && !p.isSet(o.serial))
        return QStringLiteral("--baud goes with --serial (a list gives each scale's baud rate)");
    if (p.isSet(o.jobs) && !p.isSet(o.scales))
        return QStringLiteral("--jobs goes with --scales");
    // Both options work on groups or names, which come from the list, so they mean nothing for a
    // single scale.
    for (const QCommandLineOption* option : {&o.only, &o.perGroup})
        if (p.isSet(*option) && !p.isSet(o.scales))
            return QStringLiteral("--%1 goes with --scales").arg(option->names().constFirst());
    // True for any --scales, even if the list turns out to hold one line. The rules for many
    // scales, such as a name in each output file, therefore do not depend on how long the list is.
    r->many = p.isSet(o.scales);
    r->scaleList = p.value(o.scales);
    // Set only when the option was given, so that selectScales can tell a missing --only from an
    // empty one. The missing one means the whole list, and the empty one is refused there as
    // naming nothing.
    if (p.isSet(o.only))
        r->only = p.value(o.only);
    // Empty stands for no --per-group, and parseTableCommand and readPlanTables go by that.
    r->perGroupDir = p.value(o.perGroup);
    return {};
}

// How the jobs go: how many at a time, retries, timeouts, the code page (0
// without --codepage: the plan takes the window's).
QString parseJobOptions(const Parsing& p, Request* r) {
    const Options& o = p.o;
    JobOptions& job = r->job;
    // Also filled for a single scale. runCli later takes the smaller of this and the number of
    // scales, so a value above the length of the list does no harm.
    if (!p.number(o.jobs, 1, kMaxJobs, kDefaultJobs, &r->parallel))
        return QStringLiteral("--jobs needs a number from 1 to %1").arg(kMaxJobs);
    if (!p.number(o.retries, 0, 100, kDefaultRetries, &job.retries))
        return QStringLiteral("--retries needs a number from 0 to 100");
    // Each option is paired with the field it fills, so both timeouts share the same checks. They
    // are given in seconds and stored in whole milliseconds, rounded to the nearest: 2.5 becomes
    // 2500.
    for (const auto& [option, target] : {std::pair{&o.connectTimeout, &job.connectTimeoutMs},
                                         std::pair{&o.replyTimeout, &job.replyTimeoutMs}}) {
        // An option that was not given leaves the field at the value JobOptions starts with.
        if (!p.isSet(*option))
            continue;
        bool ok = false;
        const double seconds = p.value(*option).toDouble(&ok);
        // Written as "not inside the range" rather than "below or above it", because every
        // comparison with a NaN is false. In this form the text "nan" is refused too.
        if (!ok || !(seconds >= 0.1 && seconds <= 3600))
            return QStringLiteral("--%1 needs a number of seconds from 0.1 to 3600")
                .arg(option->names().constFirst());
        *target = int(seconds * 1000 + 0.5);
    }
    // The zero is a mark for planScales, which replaces it with the code page of the chosen
    // language before any table is read. A value given with --codepage is never 0, so the two
    // cannot be confused.
    job.codePage = 0;
    if (p.isSet(o.codepage)) {
        bool ok = false;
        job.codePage = p.value(o.codepage).toInt(&ok);
        if (!ok || (job.codePage != 936 && job.codePage != 950 && job.codePage != 1252))
            return QStringLiteral("--codepage must be 936, 950 or 1252");
    }
    return {};
}

// --net or --serial: the one scale.
QString parseOneScale(const Parsing& p, Request* r) {
    // Fills r->scale, which planScales uses as the whole list when --scales is absent. parseLinks
    // has already made sure that exactly one link was given, so without --net it must be --serial.
    ScaleTarget& t = r->scale;
    if (p.isSet(p.o.net)) {
        QString error;
        if (!parseNetAddress(p.value(p.o.net), &t, &error))
            return QStringLiteral("--net %1").arg(error);
        // A single scale has no name from a list, so its address takes that place.
        t.name = t.address();
        return {};
    }
    t.link = ScaleTarget::Link::Serial;
    t.device = p.value(p.o.serial);
    if (t.device.isEmpty())
        return QStringLiteral("--serial needs a device");
    // The order matters: number() stores the rate in t.baud, and only then does isKnownBaud look
    // at it. The range does no more than keep out zero and negative numbers; the list of known
    // rates is the real limit.
    if (!p.number(p.o.baud, 1, INT_MAX, kDefaultBaud, &t.baud) || !isKnownBaud(t.baud))
        return QStringLiteral("--baud must be 4800, 9600, 19200, 38400, 56000, 57600 or 115200");
    t.name = t.device;
    return {};
}

QString parseSalesDays(const Parsing& p, Request* r) {
    const Options& o = p.o;
    r->plan.step = ScaleJob::Step::ReadSales;
    // The tests run from left to right, and the days go straight into the job's options. If one is
    // missing or unreadable the other may already be stored, which does not matter because the
    // command ends with a usage error.
    if (!p.isSet(o.from) || !p.isSet(o.to) || !readDate(p.value(o.from), &r->job.from) ||
        !readDate(p.value(o.to), &r->job.to))
        return QStringLiteral("read sales needs --from and --to, as YYYY-MM-DD");
    // The scale would answer an empty range with no records, and the job
    // would say it was done: a reversed range is a mistake.
    if (r->job.from > r->job.to)
        return QStringLiteral("--from %1 is after --to %2: the first day comes first")
            .arg(p.value(o.from), p.value(o.to));
    return {};
}

QString parseRead(const Parsing& p, Request* r) {
    const Options& o = p.o;
    Plan& plan = r->plan;
    const QString what = p.args.value(1);
    if (p.args.size() != 2 || (what != QLatin1String("goods") && what != QLatin1String("variables") &&
                               what != QLatin1String("sales")))
        return QStringLiteral("read goods, read variables or read sales");
    // The operation says what kind of command this is, and the step below says which table is
    // read. commandName joins both words, as in "read goods".
    plan.operation = Operation::Read;
    plan.commandName = QStringLiteral("read ") + what;
    if (what == QLatin1String("sales")) {
        if (const QString mistake = parseSalesDays(p, r); !mistake.isEmpty())
            return mistake;
    } else {
        plan.step =
            what == QLatin1String("goods") ? ScaleJob::Step::ReadGoods : ScaleJob::Step::ReadVariables;
        // checkOptionOwners knows only the command read and not what is read, so it lets the two
        // days through for goods and variables. They are refused here instead of being ignored.
        if (p.isSet(o.from) || p.isSet(o.to))
            return QStringLiteral("--from and --to go with read sales");
    }
    plan.output = p.value(o.output);
    // The pattern can be checked before any scale name is filled in, because outputPathFor puts
    // the name in place of {name} or before the extension and so leaves a valid extension as it
    // is.
    if (p.isSet(o.output) && !files::formatForPath(plan.output))
        return QStringLiteral("%1: the name must end in %2").arg(plan.output, files::extensionList());
    // Without a file the table goes to standard output, and the CSV tables of several scales would
    // run together there.
    if (plan.output.isEmpty() && r->many)
        return QStringLiteral(
            "with --scales, read needs -o FILE ({name} in FILE stands for the scale's name)");
    if (plan.output.isEmpty() && r->json)
        return QStringLiteral("with --json, read needs -o FILE (standard output carries the summary)");
    return {};
}

// write, compare, sync: the goods or variables of FILE, or with --per-group
// DIR a file per group in place of FILE.
QString parseTableCommand(const Parsing& p, Request* r) {
    const QString what = p.args.value(1);
    const bool goods = what == QLatin1String("goods");
    // Counts the command itself: "write goods FILE" has 3 arguments. With --per-group DIR the
    // files come from the directory, so FILE must be absent and 2 remain.
    const qsizetype fileArgs = r->perGroupDir.isEmpty() ? 3 : 2;
    Plan& plan = r->plan;
    // Taken before the count is checked. With --per-group it ends up empty, and readPlanTables
    // then goes by the directory.
    r->tableFile = p.args.value(2);
    if (r->command == QLatin1String("sync")) {
        if (p.args.size() != fileArgs || !goods)
            return QStringLiteral("sync goods FILE (or --per-group DIR)");
        plan.operation = Operation::Sync;
        plan.commandName = QStringLiteral("sync goods");
        plan.dryRun = p.isSet(p.o.dryRun);
        return {};
    }
    const bool write = r->command == QLatin1String("write");
    // Write takes goods or variables, compare takes goods alone. For "write variables FILE" both
    // parts of the inner test are false and it passes; for "compare variables FILE" the command is
    // not write, so it is a mistake.
    if (p.args.size() != fileArgs || (!goods && (!write || what != QLatin1String("variables"))))
        return write ? QStringLiteral("write goods FILE or write variables FILE (or goods --per-group DIR)")
                     : QStringLiteral("compare goods FILE (or --per-group DIR)");
    // "write variables --per-group DIR" has the right number of arguments and gets past the test
    // above, so it needs its own refusal.
    if (!r->perGroupDir.isEmpty() && !goods)
        return QStringLiteral("--per-group goes with goods");
    plan.operation = write ? Operation::Write : Operation::Compare;
    plan.commandName = r->command + u' ' + what;
    // Compare shares the step WriteGoods, since its table is always goods at this point. What sets
    // it apart from a write is plan.operation.
    plan.step = goods ? ScaleJob::Step::WriteGoods : ScaleJob::Step::WriteVariables;
    plan.changesOnly = p.isSet(p.o.changesOnly);
    // For compare the flag is always false, because checkOptionOwners allows --changes-only with
    // write alone. What is left to refuse is "write variables --changes-only".
    if (plan.changesOnly && !goods)
        return QStringLiteral("--changes-only goes with write goods");
    return {};
}

// delete: KEYs, --all or --range.
QString parseDelete(const Parsing& p, Request* r) {
    Plan& plan = r->plan;
    plan.operation = Operation::Delete;
    plan.commandName = r->command;
    // Everything after the command is a key and is kept as text, so leading zeros survive.
    plan.keys = p.args.mid(1);
    plan.deleteAll = p.isSet(p.o.deleteAll);
    plan.deleteRange = p.isSet(p.o.range);
    // Catches two or more of the three ways. None at all is caught further down, after the range
    // has been read.
    if (int(plan.deleteAll) + int(plan.deleteRange) + int(!plan.keys.isEmpty()) > 1)
        return QStringLiteral("delete takes KEYs, --all or --range, one of them");
    if (plan.deleteRange) {
        const QString text = p.value(p.o.range);
        // With '-' as the separator a negative end cannot be written: "-5-10" splits into three
        // parts and is refused. "100-200" gives 100 and 200, and "500-500" is allowed and covers
        // the one key.
        const QStringList ends = text.split(u'-');
        bool fromOk = false, toOk = false;
        // With any other number of parts both flags stay false, so the test below refuses the text
        // without reading an end that does not exist.
        if (ends.size() == 2) {
            plan.rangeFrom = ends[0].toLongLong(&fromOk);
            plan.rangeTo = ends[1].toLongLong(&toOk);
        }
        if (!fromOk || !toOk || plan.rangeFrom < 0 || plan.rangeFrom > plan.rangeTo)
            return QStringLiteral(
                       "--range %1: give FROM-TO, two keys as numbers, the first not above the second")
                .arg(text);
    }
    if (plan.keys.isEmpty() && !plan.deleteAll && !plan.deleteRange)
        return QStringLiteral("delete needs at least one KEY, --all or --range");
    // Such a key comes, for example, from a script that passes a quoted variable that was never
    // set. It is refused before any scale is contacted, even when the other keys are fine.
    for (const QString& key : plan.keys)
        if (key.isEmpty())
            return QStringLiteral("an empty KEY deletes nothing");
    return {};
}

// A command with scales: which scales, how the jobs go, what each does.
QString parseScaleCommand(const Parsing& p, Request* r) {
    // parseLinks has to run before the parse of the command itself, because parseRead asks r->many
    // and parseTableCommand asks r->perGroupDir. The first mistake ends the loop.
    for (auto step : {parseLinks, parseJobOptions})
        if (const QString mistake = step(p, r); !mistake.isEmpty())
            return mistake;
    // With --scales the targets come from the list file. planScales reads it later, since this
    // step looks at nothing but the command line.
    if (!r->many)
        if (const QString mistake = parseOneScale(p, r); !mistake.isEmpty())
            return mistake;
    const QString& command = r->command;
    if (command == QLatin1String("read"))
        return parseRead(p, r);
    if (command == QLatin1String("format")) {
        r->plan.operation = Operation::Format;
        r->plan.commandName = command;
        return p.args.size() != 1 ? QStringLiteral("format takes no arguments") : QString();
    }
    if (command == QLatin1String("delete"))
        return parseDelete(p, r);
    // Reached by write, compare and sync, the commands left after the branches above; parseRequest
    // has already refused unknown names.
    return parseTableCommand(p, r);
}

// The order of the checks sets what wins. --version comes before help, and help before every other
// check, so "write --help" works without a file or a scale. Options of other commands are refused
// before the command's own parse, so the message names the misplaced option and not something that
// follows from it.
QString parseRequest(const Parsing& p, Request* r) {
    const Options& o = p.o;
    r->command = p.args.value(0);
    r->json = p.isSet(o.json);
    if (p.isSet(o.version)) {
        // The notice is joined to the text before arg() runs, so it must not contain a place
        // marker such as %1, which would be filled with the version too.
        r->answer = QStringLiteral("velmora-cli %1\n" VELMORA_VERSION_NOTICE "\n")
                        .arg(QCoreApplication::applicationVersion());
        return {};
    }
    if (p.isSet(o.help) || r->command == QLatin1String("help"))
        return parseHelp(p, r);
    if (r->command.isEmpty())
        return QStringLiteral("no command given");
    if (!findCommand(r->command))
        return QStringLiteral("no command \"%1\"").arg(r->command);
    r->verbose = p.isSet(o.verbose);
    if (const QString mistake = checkOptionOwners(p, r->command); !mistake.isEmpty())
        return mistake;
    if (r->command == QLatin1String("log"))
        return parseLog(p, r);
    if (r->command == QLatin1String("search"))
        return parseSearch(p, r);
    return parseScaleCommand(p, r);
}

} // namespace

bool parseCommandLine(const QStringList& arguments, Request* request, QString* usage) {
    // The options and the parser live here for the whole parse, as Parsing and the table in
    // checkOptionOwners refer to them.
    const Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(generalDescription());
    parser.addOptions(o.all());
    // Serves the help text alone. The parser does not check positional arguments against it; the
    // parse functions count them.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("read, write, compare, format, delete, "
                                                "search or log, and its arguments."),
                                 QStringLiteral("command [arguments]"));
    // parse() reports an unknown option or a missing value through its result. process() would
    // print the message and end the program itself, and runCli could then not return its own
    // status or write the error as JSON.
    if (!parser.parse(arguments)) {
        *usage = parser.errorText();
        return false;
    }
    *usage = parseRequest(Parsing{parser, o, parser.positionalArguments()}, request);
    // An empty text is the sign of success throughout this step. When the result is false the
    // request may be half filled, and runCli uses nothing of it.
    return usage->isEmpty();
}

} // namespace velmora::cli
