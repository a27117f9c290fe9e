// SPDX-License-Identifier: MIT
// velmora-scale-sim: a label scale in ask mode, for trying Velmora out, for
// training, and as the peer of every transfer test.

#include "tools/scale-sim/framelog.h"
#include "tools/scale-sim/simlink.h"
#include "tools/scale-sim/simscale.h"
#include "tools/scale-sim/simtable.h"
#include "velmora_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextCodec>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

// velmora-scale-sim in three steps: parse the command line into SimOptions,
// set up the scale (its tables, the frame log, the signals and the channel
// it serves on), then run the event loop until a signal ends it.

using namespace velmora::sim;

namespace {

// The read end [0] is watched by the notifier in catchSignals() and the write end [1] belongs to
// onSignal(). Both are -1 until the pipe is made.
int signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions. write() is one and
// QCoreApplication::quit() is not, so the handler just sends a byte and the event loop does the
// rest. The value of the byte carries no meaning.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// The first line on standard output is what starters wait for.
void announce(const QString& line) {
    // Standard output is block-buffered when it is a pipe, so without the flush a starter would
    // wait for a line that is still in this process's buffer.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
}

// Status 2 keeps a mistake on the command line apart from status 1, which main() and run() return
// when set-up, the serial device or the last dump fails.
int usageError(const QString& message) {
    fprintf(stderr, "velmora-scale-sim: %s\nTry --help.\n", qPrintable(message));
    return 2;
}

// Null means the code page is not supported. parseNumbers() uses that as its check of --codepage,
// so a page added here is accepted there too, though its error text lists the pages by hand.
QTextCodec* codecForCodePage(int codePage) {
    switch (codePage) {
    case 936:
        return QTextCodec::codecForName("GBK");
    case 950:
        return QTextCodec::codecForName("Big5");
    case 1252:
        return QTextCodec::codecForName("windows-1252");
    default:
        return nullptr;
    }
}

// "CMD:N" (N optional when `fallback` is not 0): a command's first letters and
// a number of at least `min`. False when the text is not of that form.
bool commandAndNumber(const QString& text, int min, int fallback, QPair<QByteArray, int>* out) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const QString command = colon < 0 ? text : text.left(colon);
    // Without a colon, toInt() is not called and ok depends on the fallback alone. With fallback
    // 2, "SSG" gives {SSG, 2} and "SSG:3" gives {SSG, 3}; with fallback 0, "SSG" is refused.
    bool ok = colon >= 0 || fallback != 0;
    const int n = colon < 0 ? fallback : text.mid(colon + 1).toInt(&ok);
    if (!ok || n < min || command.isEmpty() || command.size() > 16)
        return false;
    // Splitting at the last colon leaves any earlier one in the command, so "SSG:3:4" fails here
    // on the command "SSG:3". Lower-case letters are refused as well, not converted.
    for (const QChar c : command)
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    *out = {command.toLatin1(), n};
    return true;
}

// The files are written in a fixed order and the first failure stops the rest, so a failed dump
// can leave some files new and others old. A directory that could not be made shows up as a failed
// write.
bool dumpTables(const QString& dir, const SimScale& scale) {
    QString error;
    QDir().mkpath(dir);
    const QDir d(dir);
    bool ok = writeCsvFile(d.filePath(QStringLiteral("goods.csv")), scale.goods(), &error) &&
              writeCsvFile(d.filePath(QStringLiteral("variables.csv")), scale.variables(), &error) &&
              writeCsvFile(d.filePath(QStringLiteral("sales.csv")), scale.sales(), &error);
    if (!ok)
        fprintf(stderr, "velmora-scale-sim: dump failed: %s\n", qPrintable(error));
    return ok;
}

// --- parse ---

struct CommandLine {
    // parse() does not act on this option by itself; parseOptions() looks for it and builds the
    // text to print.
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information.")};
    const QCommandLineOption tcp{
        QStringLiteral("tcp"),
        QStringLiteral("Listen on this IPv4 address and port (default 127.0.0.1:55555); "
                       "port 0 picks a free one. Prints \"listening on ADDR:PORT\"."),
        QStringLiteral("ADDR:PORT")};
    const QCommandLineOption pty{QStringLiteral("pty"),
                                 QStringLiteral("Serve on a new pseudo-terminal; prints its device path.")};
    const QCommandLineOption serial{
        QStringLiteral("serial"),
        QStringLiteral("Serve on this serial device (8N1, no flow control); prints "
                       "its path."),
        QStringLiteral("DEVICE")};
    // The default is given to the parser, so value() returns "9600" even when the option is
    // absent, and Parsing::number() reads that text instead of its fallback. --codepage and
    // --chunk-pause work the same way.
    const QCommandLineOption baud{QStringLiteral("baud"),
                                  QStringLiteral("Baud rate for --serial (default 9600)."),
                                  QStringLiteral("N"), QStringLiteral("9600")};
    const QCommandLineOption goods{
        QStringLiteral("goods"),
        QStringLiteral("Goods table from this UTF-8 CSV file (first line: column names; "
                       "the second column is the key)."),
        QStringLiteral("FILE")};
    const QCommandLineOption variables{QStringLiteral("variables"),
                                       QStringLiteral("Variables table from this UTF-8 CSV file."),
                                       QStringLiteral("FILE")};
    const QCommandLineOption sales{
        QStringLiteral("sales"),
        QStringLiteral("Sales data from this UTF-8 CSV file; the column \"Date\" holds "
                       "YYYY-MM-DD."),
        QStringLiteral("FILE")};
    const QCommandLineOption codepage{QStringLiteral("codepage"),
                                      QStringLiteral("Code page of the key in a delete request: 936 (GBK, "
                                                     "default), 950 (Big5) or 1252."),
                                      QStringLiteral("N"), QStringLiteral("936")};
    const QCommandLineOption log{
        QStringLiteral("log"),
        QStringLiteral("Log every received frame to FILE, escaped, one frame per line."),
        QStringLiteral("FILE")};
    const QCommandLineOption dump{
        QStringLiteral("dump"),
        QStringLiteral("Write goods.csv, variables.csv and sales.csv to DIR after every "
                       "completed write or delete and when the simulator ends."),
        QStringLiteral("DIR")};
    const QCommandLineOption refuseWrite{
        QStringLiteral("refuse-write"),
        QStringLiteral("Refuse the N-th record written (counted from 1 over the "
                       "whole run) with SSGERR or SSVERR; it is not stored."),
        QStringLiteral("N")};
    const QCommandLineOption silentAfter{
        QStringLiteral("silent-after"),
        QStringLiteral("After N records have been read, answer nothing until "
                       "the program closes and reopens the link (once)."),
        QStringLiteral("N")};
    const QCommandLineOption delay{QStringLiteral("delay"),
                                   QStringLiteral("Delay every reply by MS milliseconds."),
                                   QStringLiteral("MS")};
    const QCommandLineOption chunk{
        QStringLiteral("chunk"),
        QStringLiteral("Send every reply in pieces of K bytes, with a pause between "
                       "pieces (--chunk-pause)."),
        QStringLiteral("K")};
    const QCommandLineOption chunkPause{QStringLiteral("chunk-pause"),
                                        QStringLiteral("Pause between pieces for --chunk (default 20 ms)."),
                                        QStringLiteral("MS"), QStringLiteral("20")};
    const QCommandLineOption lfOnly{QStringLiteral("lf-only"),
                                    QStringLiteral("End every reply with LF alone instead of CR LF.")};
    const QCommandLineOption garbage{QStringLiteral("garbage"),
                                     QStringLiteral("Put TEXT (UTF-8) before the STX of every reply."),
                                     QStringLiteral("TEXT")};
    const QCommandLineOption pair{
        QStringLiteral("pair"),
        QStringLiteral("Answer a record request with that record and the reply to the "
                       "next request (the next record or the end) in one piece; the "
                       "next request then gets no answer of its own.")};
    const QCommandLineOption late{
        QStringLiteral("late"),
        QStringLiteral("Answer frames that begin with CMD (RSGC, SSG, SSMG ...) MS milliseconds late; "
                       "the answers behind wait their turn. May be given more than once."),
        QStringLiteral("CMD:MS")};
    const QCommandLineOption twice{
        QStringLiteral("twice"),
        QStringLiteral("Send every answer to frames that begin with CMD N times (default 2) in one "
                       "piece. May be given more than once."),
        QStringLiteral("CMD[:N]")};
    const QCommandLineOption twiceApart{
        QStringLiteral("twice-apart"),
        QStringLiteral("Send every acknowledgement of a record written (SSGOK, SSVOK) a second "
                       "time, as a write of its own MS milliseconds after the first."),
        QStringLiteral("MS")};
    const QCommandLineOption closeAfter{
        QStringLiteral("close-after"),
        QStringLiteral("Close the connection once, after N replies (on a "
                       "pseudo-terminal or serial device: fall silent until it "
                       "is reopened)."),
        QStringLiteral("N")};
    const QCommandLineOption closeAfterAck{
        QStringLiteral("close-after-ack"),
        QStringLiteral("Close the connection once, right after acknowledging the N-th record "
                       "written (on a pseudo-terminal or serial device: fall silent until it is "
                       "reopened)."),
        QStringLiteral("N")};
    const QCommandLineOption wideHeader{
        QStringLiteral("wide-header"),
        QStringLiteral("Pad every header to 25 names (Extra<n>) and every record "
                       "to 25 fields (x<n>).")};
    const QCommandLineOption addresses{
        QStringLiteral("addresses"),
        QStringLiteral("With --tcp: serve N scales, each its own, on N consecutive IPv4 "
                       "addresses from the --tcp address on (as 127.0.1.0, 127.0.1.1 ...), "
                       "all on the --tcp port, which must not be 0. Prints a \"listening "
                       "on\" line for each once all listen. Without --log and --dump."),
        QStringLiteral("N")};
    const QCommandLineOption verbose{QStringLiteral("verbose"),
                                     QStringLiteral("Report connections on standard error.")};

    // An option left out of this list is unknown to the parser, and giving it ends in a usage
    // error. The version option is missing on purpose, as parseCommandLine() adds it separately.
    QList<QCommandLineOption> all() const {
        return {tcp,        pty,    serial,    baud,          goods,       variables,  sales,
                codepage,   log,    dump,      refuseWrite,   silentAfter, delay,      chunk,
                chunkPause, lfOnly, garbage,   pair,          closeAfter,  wideHeader, verbose,
                late,       twice,  addresses, closeAfterAck, twiceApart};
    }
};

// What the command line asks of the simulator.
struct SimOptions {
    QByteArray answer; // --help, --version: the text to print, and nothing to serve
    bool pty = false;
    bool serial = false;
    QString serialDevice; // --serial
    int baudRate = 0;
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 55555;
    int addressCount = 1;                 // --addresses
    std::optional<QString> tableFiles[3]; // goods, variables, sales; none for the samples
    std::optional<QString> logFile;       // --log
    // Empty means no dumps: setUpScale() then installs no callback and run() skips the last dump.
    QString dumpDir;                      // --dump
    int codePage = 0;
    ReplyFaults replyFaults;
    LinkFaults linkFaults;
    bool verbose = false;
};

// One command line on its way through parse.
struct Parsing {
    // Both members are references to locals of parseCommandLine(), so a Parsing must not be kept
    // after that function returns.
    const QCommandLineParser& parser;
    const CommandLine& o;

    // A number of at least `min`; `fallback` when the option is not given
    // and has no default of its own.
    bool number(const QCommandLineOption& option, int min, int fallback, int* out) const {
        // Only an option that is absent and has no default takes this way out. The fallback is not
        // checked against min, which lets it be a value that the user cannot give.
        if (!parser.isSet(option) && option.defaultValues().isEmpty()) {
            *out = fallback;
            return true;
        }
        // Text that is not a whole number leaves 0 in *out and returns false, so the caller has to
        // look at the result before using the number.
        bool ok = false;
        *out = parser.value(option).toInt(&ok);
        return ok && *out >= min;
    }
};

// Each parse function below returns the usage mistake it found, or an empty
// text when the command line is right so far.

QString parseNumbers(const Parsing& p, SimOptions* s) {
    const CommandLine& o = p.o;
    // Where a fallback lies below the minimum, "not given" stays distinct from every accepted
    // number. --silent-after accepts 0, so its fallback is -1; --refuse-write starts at 1, so 0 is
    // free to mean none.
    const struct {
        const QCommandLineOption& option;
        int min, fallback;
        int* out;
        const char* mistake;
    } numbers[] = {
        {o.refuseWrite, 1, 0, &s->replyFaults.refuseWrite, "--refuse-write needs a number of 1 or more"},
        {o.silentAfter, 0, -1, &s->replyFaults.silentAfterReads,
         "--silent-after needs a number of 0 or more"},
        {o.delay, 0, 0, &s->linkFaults.delayMs, "--delay needs a number of milliseconds"},
        {o.chunk, 1, 0, &s->linkFaults.chunkBytes, "--chunk needs a number of 1 or more"},
        {o.chunkPause, 0, 20, &s->linkFaults.chunkPauseMs, "--chunk-pause needs a number of milliseconds"},
        {o.closeAfter, 1, 0, &s->linkFaults.closeAfter, "--close-after needs a number of 1 or more"},
        {o.closeAfterAck, 1, 0, &s->linkFaults.closeAfterAck,
         "--close-after-ack needs a number of 1 or more"},
        {o.twiceApart, 0, -1, &s->linkFaults.ackAgainAfterMs, "--twice-apart needs a number of milliseconds"},
        {o.baud, 1, 9600, &s->baudRate, "--baud needs a positive number"},
    };
    // The rows are checked from the top and the first mistake is returned, so "--baud x --chunk 0"
    // complains about --chunk. Rows after the mistake leave their targets untouched.
    for (const auto& n : numbers)
        if (!p.number(n.option, n.min, n.fallback, n.out))
            return QString::fromLatin1(n.mistake);
    // number() has to run first, since it stores the code page that codecForCodePage() then looks
    // up. 1200 passes as a number but has no codec here, so it is refused.
    if (!p.number(o.codepage, 0, 936, &s->codePage) || !codecForCodePage(s->codePage))
        return QStringLiteral("--codepage must be 936, 950 or 1252");
    return {};
}

// The faults given per command, and those that are only on or off.
QString parseCommandFaults(const Parsing& p, SimOptions* s) {
    const CommandLine& o = p.o;
    // values() returns one text for each time the option was given, in that order. Two entries for
    // the same command are both kept.
    for (const QString& value : p.parser.values(o.late)) {
        QPair<QByteArray, int> entry;
        // Fallback 0 makes the number compulsory: "SSMG" alone is refused, while "SSMG:0" is
        // accepted as no extra delay.
        if (!commandAndNumber(value, 0, 0, &entry))
            return QStringLiteral("--late needs a command and milliseconds, as SSMG:300");
        s->linkFaults.late << entry;
    }
    for (const QString& value : p.parser.values(o.twice)) {
        QPair<QByteArray, int> entry;
        // Here the count may be left out: "SSG" means 2 and "SSG:1" is allowed, but "SSG:0" falls
        // below the minimum.
        if (!commandAndNumber(value, 1, 2, &entry))
            return QStringLiteral("--twice needs a command and a count of 1 or more, as SSG or SSG:3");
        s->replyFaults.repeats << entry;
    }
    s->replyFaults.lfOnly = p.parser.isSet(o.lfOnly);
    // An absent option gives an empty text, so leaving out --garbage and giving it an empty TEXT
    // lead to the same setting.
    s->replyFaults.garbage = p.parser.value(o.garbage).toUtf8();
    s->replyFaults.pairReplies = p.parser.isSet(o.pair);
    s->replyFaults.wideHeader = p.parser.isSet(o.wideHeader);
    return {};
}

// --tcp ADDR:PORT, and --addresses N from that address on.
QString parseTcp(const Parsing& p, SimOptions* s) {
    const CommandLine& o = p.o;
    if (p.parser.isSet(o.tcp)) {
        const QString endpoint = p.parser.value(o.tcp);
        const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
        // The colon must not come first, so ":5000" is refused for want of an address. Without a
        // valid colon the port is not parsed at all.
        bool ok = colon > 0;
        const uint port = ok ? endpoint.mid(colon + 1).toUInt(&ok) : 0;
        // The range is checked before the cast to quint16, which would turn 65537 into 1.
        // setAddress() also takes IPv6 text, so "::1:80" gets as far as the protocol check and
        // fails there. Host names are refused, because setAddress() does no lookup.
        if (!ok || port > 65535 || !s->address.setAddress(endpoint.left(colon)) ||
            s->address.protocol() != QAbstractSocket::IPv4Protocol)
            return QStringLiteral("--tcp needs an IPv4 address and a port, as 127.0.0.1:55555");
        s->port = quint16(port);
    }
    if (!p.parser.isSet(o.addresses))
        return {};
    bool ok = false;
    s->addressCount = p.parser.value(o.addresses).toInt(&ok);
    if (!ok || s->addressCount < 1 || s->addressCount > 65536 || !p.parser.isSet(o.tcp) || s->port == 0 ||
        p.parser.isSet(o.log) || p.parser.isSet(o.dump) ||
        quint64(s->address.toIPv4Address()) + quint64(s->addressCount) > 0x100000000ULL)
        return QStringLiteral("--addresses needs a count of 1 or more with --tcp ADDR:PORT (a "
                              "port other than 0), without --log and --dump");
    return {};
}

// Help and version are handled before the other checks, so they answer even when another option
// has a bad value. If both are given, help wins. On a mistake *s may be partly filled and must not
// be used.
QString parseOptions(const Parsing& p, SimOptions* s) {
    const QCommandLineParser& parser = p.parser;
    const CommandLine& o = p.o;
    if (parser.isSet(QStringLiteral("help"))) {
        s->answer = parser.helpText().toLocal8Bit();
        return {};
    }
    if (parser.isSet(o.version)) {
        // The pieces are joined by the compiler, so both macros must stay plain string literals.
        s->answer = "velmora-scale-sim " VELMORA_VERSION "\n" VELMORA_VERSION_NOTICE "\n";
        return {};
    }
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
    // None of the three is fine too: serve() then listens on TCP with the address and port that
    // SimOptions starts with.
    if (int(parser.isSet(o.tcp)) + int(parser.isSet(o.pty)) + int(parser.isSet(o.serial)) > 1)
        return QStringLiteral("give only one of --tcp, --pty and --serial");
    // The steps share one signature, so a new group of options needs only its function added to
    // this list. The first one that returns a text ends the parse.
    for (auto step : {parseNumbers, parseCommandFaults, parseTcp})
        if (const QString mistake = step(p, s); !mistake.isEmpty())
            return mistake;
    s->pty = parser.isSet(o.pty);
    s->serial = parser.isSet(o.serial);
    s->serialDevice = parser.value(o.serial);
    // The order must match SimOptions::tableFiles and the tables array in main(): goods,
    // variables, sales. Those are matched by index alone, so a swap would load a file into the
    // wrong table without an error.
    const QCommandLineOption* files[3] = {&o.goods, &o.variables, &o.sales};
    for (int i = 0; i < 3; ++i)
        if (parser.isSet(*files[i]))
            s->tableFiles[i] = parser.value(*files[i]);
    if (parser.isSet(o.log))
        s->logFile = parser.value(o.log);
    s->dumpDir = parser.value(o.dump);
    s->verbose = parser.isSet(o.verbose);
    return {};
}

// Parse: false with *usage for a usage error (exit status 2).
bool parseCommandLine(const QStringList& arguments, SimOptions* options, QString* usage) {
    const CommandLine o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated label scale in ask mode. It answers Velmora's reads of goods, variables and\n"
        "sales data, accepts goods and variables written to it and deletes goods on request, over\n"
        "TCP (the default), a pseudo-terminal or a serial device. The first line on standard output\n"
        "says where it listens. It runs until SIGTERM or SIGINT."));
    parser.addHelpOption();
    parser.addOption(o.version);
    parser.addOptions(o.all());
    // Unlike process(), parse() neither prints nor exits. Unknown options and missing values come
    // back as errorText(), so they leave through usageError() with status 2 like every other usage
    // mistake.
    if (!parser.parse(arguments)) {
        *usage = parser.errorText();
        return false;
    }
    *usage = parseOptions(Parsing{parser, o}, options);
    return usage->isEmpty();
}

// --- set up ---

bool fail(const QString& message) {
    // Returning false lets a set-up step report its reason and give up in one statement, as in
    // "return fail(error)".
    fprintf(stderr, "velmora-scale-sim: %s\n", qPrintable(message));
    return false;
}

// A scale of its own per address of --addresses.
struct Served {
    // The session is built on the scale and the channel on the session, so this order makes the
    // channel go first and the scale last. Each object is on the heap, so its address stays the
    // same when a Served is moved into the vector.
    std::unique_ptr<SimScale> scale;
    std::unique_ptr<SimSession> session;
    std::unique_ptr<TcpChannel> channel;
};

// Everything that serves while the event loop runs, in the order it is made
// (and the reverse of the order it goes).
struct Simulator {
    std::unique_ptr<FrameLog> frameLog;
    std::unique_ptr<SimScale> scale;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    // Made for every kind of link, also with --addresses, where no channel uses it, because run()
    // calls end() on it without a check.
    std::unique_ptr<SimSession> session;
    std::unique_ptr<TcpChannel> tcpChannel;
    // Filled only for a count above 1. In a running simulator exactly one of tcpChannel, served,
    // ptyChannel and serialChannel is in use.
    std::vector<Served> served; // --addresses
    std::unique_ptr<PtyChannel> ptyChannel;
    std::unique_ptr<SerialChannel> serialChannel;
};

// The tables (the samples, or --goods, --variables and --sales), the frame
// log and the scale.
bool setUpScale(const SimOptions& options, SimTable (&tables)[3], Simulator* sim) {
    // The tables arrive holding the samples, and a file that is given is read into its own slot.
    // With only --goods, the variables and sales remain the samples.
    for (int i = 0; i < 3; ++i) {
        QString error;
        if (options.tableFiles[i] && !readCsvFile(*options.tableFiles[i], &tables[i], &error))
            return fail(error);
    }
    if (options.logFile) {
        sim->frameLog = std::make_unique<FrameLog>();
        QString error;
        if (!sim->frameLog->open(*options.logFile, &error))
            return fail(error);
    }
    sim->scale = std::make_unique<SimScale>(tables[0], tables[1], tables[2],
                                            codecForCodePage(options.codePage), options.replyFaults);
    // The callback keeps a reference to options and a plain pointer to the scale. The scale owns
    // the callback, and main() declares options before the simulator, so both are still there
    // whenever it runs.
    if (!options.dumpDir.isEmpty())
        sim->scale->tablesChanged = [&options, scale = sim->scale.get()] {
            // The result is dropped: a failed dump during the run is reported on standard error
            // and the scale goes on serving. Only the last dump, in run(), affects the exit
            // status.
            dumpTables(options.dumpDir, *scale);
        };
    return true;
}

// SIGTERM and SIGINT end the event loop, so the tables are dumped on the way out.
bool catchSignals(Simulator* sim) {
    // The pipe must exist before the handlers are installed, or an early signal would write to
    // descriptor -1 and be lost. main() calls this before serve(), so a signal sent right after
    // the announcement is caught; its byte waits in the pipe until the event loop starts.
    if (::pipe(signalPipe) != 0)
        return false;
    sim->signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    // This runs in the event loop and not in the handler, so quit() is allowed here. exec() then
    // returns and run() can finish its work.
    QObject::connect(sim->signalNotifier.get(), &QSocketNotifier::activated, qApp,
                     [] { QCoreApplication::quit(); });
    // The braces zero the whole structure, so sa_flags is 0 and no field is left with a stray
    // value.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // By default, writing to a connection the other side has closed would end the process through
    // SIGPIPE. Ignored, it becomes an ordinary write error.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// The system's reason is printed together with the address and port, which tells the user which of
// the many --addresses failed.
bool listenTcp(TcpChannel& channel, const QHostAddress& at, quint16 port) {
    QString error;
    if (channel.listen(at, port, &error))
        return true;
    fprintf(stderr, "velmora-scale-sim: cannot listen on %s:%u: %s\n", qPrintable(at.toString()), port,
            qPrintable(error));
    return false;
}

// --addresses: many scales in one process, each with its own tables and
// session; a line for each once all listen.
bool serveAddresses(const SimOptions& options, const SimTable (&tables)[3], Simulator* sim) {
    sim->served.reserve(size_t(options.addressCount));
    QStringList lines;
    for (int i = 0; i < options.addressCount; ++i) {
        const QHostAddress at(options.address.toIPv4Address() + quint32(i));
        Served one;
        one.scale = std::make_unique<SimScale>(tables[0], tables[1], tables[2],
                                               codecForCodePage(options.codePage), options.replyFaults);
        // The frame log is null because parseTcp() refuses --log together with --addresses. It
        // refuses --dump too, so no tablesChanged callback is set on these scales.
        one.session = std::make_unique<SimSession>(*one.scale, nullptr, options.linkFaults);
        one.channel = std::make_unique<TcpChannel>(*one.session, options.verbose);
        // Nothing has been announced at this point, so a starter does not see a partial list. The
        // channels already listening are released with the simulator when main() returns.
        if (!listenTcp(*one.channel, at, options.port))
            return false;
        lines << QStringLiteral("listening on %1:%2").arg(at.toString()).arg(options.port);
        sim->served.push_back(std::move(one));
    }
    for (const QString& line : lines)
        announce(line);
    return true;
}

// The channel the scale serves on, announced on standard output.
bool serve(const SimOptions& options, const SimTable (&tables)[3], Simulator* sim) {
    sim->session = std::make_unique<SimSession>(*sim->scale, sim->frameLog.get(), options.linkFaults);
    QString error;
    // In each branch the channel is opened before its line is announced, so whoever reads the line
    // can connect at once.
    if (options.pty) {
        sim->ptyChannel = std::make_unique<PtyChannel>(*sim->session, options.verbose);
        QString path;
        if (!sim->ptyChannel->open(&path, &error))
            return fail(error);
        announce(path);
    } else if (options.serial) {
        sim->serialChannel = std::make_unique<SerialChannel>(*sim->session);
        if (!sim->serialChannel->open(options.serialDevice, options.baudRate, &error))
            return fail(error);
        // Exit code 1 becomes the result of exec(), and run() still ends the session and writes
        // the last dump. A failure to open does not come this way; it is returned through error
        // above.
        QObject::connect(sim->serialChannel.get(), &SerialChannel::failed, qApp, [](const QString& why) {
            fprintf(stderr, "velmora-scale-sim: serial device failed: %s\n", qPrintable(why));
            QCoreApplication::exit(1);
        });
        // Prints the path as it was given, whereas a pseudo-terminal's path is known only after
        // open().
        announce(options.serialDevice);
    } else if (options.addressCount > 1) {
        // --addresses 1 does not come here. It takes the branch below, which prints the same kind
        // of line for its one address.
        return serveAddresses(options, tables, sim);
    } else {
        sim->tcpChannel = std::make_unique<TcpChannel>(*sim->session, options.verbose);
        if (!listenTcp(*sim->tcpChannel, options.address, options.port))
            return false;
        // The port is asked of the channel and not taken from the options, because with port 0 the
        // system picks it while listening.
        announce(QStringLiteral("listening on %1:%2")
                     .arg(options.address.toString())
                     .arg(sim->tcpChannel->port()));
    }
    return true;
}

// --- run ---

// The event loop until a signal (or a failed serial device) ends it; then
// the last dump.
int run(const SimOptions& options, Simulator& sim) {
    // quit() makes this 0 and a failed serial device makes it 1.
    const int rc = QCoreApplication::exec();
    sim.session->end();
    // A failed last dump turns success into 1 but does not replace a status that already reports a
    // failure. This dump is made even if no table changed, so the files exist after every normal
    // run that asked for them.
    if (!options.dumpDir.isEmpty() && !dumpTables(options.dumpDir, *sim.scale))
        return rc ? rc : 1;
    return rc;
}

} // namespace

// The exit status is 0 after a normal end, --help or --version, 1 when set-up, the serial device
// or the last dump fails, and 2 for a usage mistake.
int main(int argc, char** argv) {
#ifdef __linux__
    // A simulator started by a test must not outlive it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    // Must come before the notifier and the event loop, which need the application object. As the
    // first local object it is also destroyed last, after the channels.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-scale-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    SimOptions options;
    QString usage;
    if (!parseCommandLine(QCoreApplication::arguments(), &options, &usage))
        return usageError(usage);
    // Answered before any file, signal or port is touched. The text goes to standard output, while
    // usage mistakes go to standard error.
    if (!options.answer.isEmpty()) {
        fputs(options.answer.constData(), stdout);
        return 0;
    }
    // SimScale's constructor takes the tables in this same order. The array is passed on to
    // serve() because --addresses gives each scale its own start from it.
    SimTable tables[3] = {sampleGoods(), sampleVariables(), sampleSales()};
    Simulator sim;
    // The order matters: serve() builds its session on the scale made by setUpScale(). The first
    // step that fails skips the others.
    if (!setUpScale(options, tables, &sim) || !catchSignals(&sim) || !serve(options, tables, &sim))
        return 1;
    return run(options, sim);
}
