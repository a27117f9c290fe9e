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
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

using namespace velmora::sim;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// The first line on standard output is what starters wait for.
void announce(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
}

int usageError(const QString& message) {
    fprintf(stderr, "velmora-scale-sim: %s\nTry --help.\n", qPrintable(message));
    return 2;
}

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
    bool ok = colon >= 0 || fallback != 0;
    const int n = colon < 0 ? fallback : text.mid(colon + 1).toInt(&ok);
    if (!ok || n < min || command.isEmpty() || command.size() > 16)
        return false;
    for (const QChar c : command)
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    *out = {command.toLatin1(), n};
    return true;
}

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

} // namespace

int main(int argc, char** argv) {
#ifdef __linux__
    // A simulator started by a test must not outlive it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-scale-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated label scale in ask mode. It answers Velmora's reads of goods, variables and\n"
        "sales data, accepts goods and variables written to it and deletes goods on request, over\n"
        "TCP (the default), a pseudo-terminal or a serial device. The first line on standard output\n"
        "says where it listens. It runs until SIGTERM or SIGINT."));
    parser.addHelpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    const QCommandLineOption tcp(
        QStringLiteral("tcp"),
        QStringLiteral("Listen on this IPv4 address and port (default 127.0.0.1:55555); "
                       "port 0 picks a free one. Prints \"listening on ADDR:PORT\"."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption pty(QStringLiteral("pty"),
                                 QStringLiteral("Serve on a new pseudo-terminal; prints its device path."));
    const QCommandLineOption serial(
        QStringLiteral("serial"),
        QStringLiteral("Serve on this serial device (8N1, no flow control); prints "
                       "its path."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Baud rate for --serial (default 9600)."),
                                  QStringLiteral("N"), QStringLiteral("9600"));
    const QCommandLineOption goods(
        QStringLiteral("goods"),
        QStringLiteral("Goods table from this UTF-8 CSV file (first line: column names; "
                       "the second column is the key)."),
        QStringLiteral("FILE"));
    const QCommandLineOption variables(QStringLiteral("variables"),
                                       QStringLiteral("Variables table from this UTF-8 CSV file."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption sales(
        QStringLiteral("sales"),
        QStringLiteral("Sales data from this UTF-8 CSV file; the column \"Date\" holds "
                       "YYYY-MM-DD."),
        QStringLiteral("FILE"));
    const QCommandLineOption codepage(QStringLiteral("codepage"),
                                      QStringLiteral("Code page of the key in a delete request: 936 (GBK, "
                                                     "default), 950 (Big5) or 1252."),
                                      QStringLiteral("N"), QStringLiteral("936"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Log every received frame to FILE, escaped, one frame per line."),
        QStringLiteral("FILE"));
    const QCommandLineOption dump(
        QStringLiteral("dump"),
        QStringLiteral("Write goods.csv, variables.csv and sales.csv to DIR after every "
                       "completed write or delete and when the simulator ends."),
        QStringLiteral("DIR"));
    const QCommandLineOption refuseWrite(
        QStringLiteral("refuse-write"),
        QStringLiteral("Refuse the N-th record written (counted from 1 over the "
                       "whole run) with SSGERR or SSVERR; it is not stored."),
        QStringLiteral("N"));
    const QCommandLineOption silentAfter(
        QStringLiteral("silent-after"),
        QStringLiteral("After N records have been read, answer nothing until "
                       "the program closes and reopens the link (once)."),
        QStringLiteral("N"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Delay every reply by MS milliseconds."),
                                   QStringLiteral("MS"));
    const QCommandLineOption chunk(
        QStringLiteral("chunk"),
        QStringLiteral("Send every reply in pieces of K bytes, with a pause between "
                       "pieces (--chunk-pause)."),
        QStringLiteral("K"));
    const QCommandLineOption chunkPause(QStringLiteral("chunk-pause"),
                                        QStringLiteral("Pause between pieces for --chunk (default 20 ms)."),
                                        QStringLiteral("MS"), QStringLiteral("20"));
    const QCommandLineOption lfOnly(QStringLiteral("lf-only"),
                                    QStringLiteral("End every reply with LF alone instead of CR LF."));
    const QCommandLineOption garbage(QStringLiteral("garbage"),
                                     QStringLiteral("Put TEXT (UTF-8) before the STX of every reply."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption pair(
        QStringLiteral("pair"),
        QStringLiteral("Answer a record request with that record and the reply to the "
                       "next request (the next record or the end) in one piece; the "
                       "next request then gets no answer of its own."));
    const QCommandLineOption late(
        QStringLiteral("late"),
        QStringLiteral("Answer frames that begin with CMD (RSGC, SSG, SSMG ...) MS milliseconds late; "
                       "the answers behind wait their turn. May be given more than once."),
        QStringLiteral("CMD:MS"));
    const QCommandLineOption twice(
        QStringLiteral("twice"),
        QStringLiteral("Send every answer to frames that begin with CMD N times (default 2) in one "
                       "piece. May be given more than once."),
        QStringLiteral("CMD[:N]"));
    const QCommandLineOption twiceApart(
        QStringLiteral("twice-apart"),
        QStringLiteral("Send every acknowledgement of a record written (SSGOK, SSVOK) a second "
                       "time, as a write of its own MS milliseconds after the first."),
        QStringLiteral("MS"));
    const QCommandLineOption closeAfter(
        QStringLiteral("close-after"),
        QStringLiteral("Close the connection once, after N replies (on a "
                       "pseudo-terminal or serial device: fall silent until it "
                       "is reopened)."),
        QStringLiteral("N"));
    const QCommandLineOption closeAfterAck(
        QStringLiteral("close-after-ack"),
        QStringLiteral("Close the connection once, right after acknowledging the N-th record "
                       "written (on a pseudo-terminal or serial device: fall silent until it is "
                       "reopened)."),
        QStringLiteral("N"));
    const QCommandLineOption wideHeader(
        QStringLiteral("wide-header"),
        QStringLiteral("Pad every header to 25 names (Extra<n>) and every record "
                       "to 25 fields (x<n>)."));
    const QCommandLineOption addresses(
        QStringLiteral("addresses"),
        QStringLiteral("With --tcp: serve N scales, each its own, on N consecutive IPv4 "
                       "addresses from the --tcp address on (as 127.0.1.0, 127.0.1.1 ...), "
                       "all on the --tcp port, which must not be 0. Prints a \"listening "
                       "on\" line for each once all listen. Without --log and --dump."),
        QStringLiteral("N"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Report connections on standard error."));
    parser.addOptions({tcp,        pty,    serial,    baud,          goods,       variables,  sales,
                       codepage,   log,    dump,      refuseWrite,   silentAfter, delay,      chunk,
                       chunkPause, lfOnly, garbage,   pair,          closeAfter,  wideHeader, verbose,
                       late,       twice,  addresses, closeAfterAck, twiceApart});
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("velmora-scale-sim %s\n%s\n", VELMORA_VERSION, VELMORA_VERSION_NOTICE);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    if (int(parser.isSet(tcp)) + int(parser.isSet(pty)) + int(parser.isSet(serial)) > 1)
        return usageError(QStringLiteral("give only one of --tcp, --pty and --serial"));

    const auto number = [&](const QCommandLineOption& option, int min, int fallback, int* out) {
        if (!parser.isSet(option) && option.defaultValues().isEmpty()) {
            *out = fallback;
            return true;
        }
        bool ok = false;
        *out = parser.value(option).toInt(&ok);
        return ok && *out >= min;
    };
    ReplyFaults replyFaults;
    LinkFaults linkFaults;
    int baudRate = 0;
    int codePage = 0;
    if (!number(refuseWrite, 1, 0, &replyFaults.refuseWrite))
        return usageError(QStringLiteral("--refuse-write needs a number of 1 or more"));
    if (!number(silentAfter, 0, -1, &replyFaults.silentAfterReads))
        return usageError(QStringLiteral("--silent-after needs a number of 0 or more"));
    if (!number(delay, 0, 0, &linkFaults.delayMs))
        return usageError(QStringLiteral("--delay needs a number of milliseconds"));
    if (!number(chunk, 1, 0, &linkFaults.chunkBytes))
        return usageError(QStringLiteral("--chunk needs a number of 1 or more"));
    if (!number(chunkPause, 0, 20, &linkFaults.chunkPauseMs))
        return usageError(QStringLiteral("--chunk-pause needs a number of milliseconds"));
    if (!number(closeAfter, 1, 0, &linkFaults.closeAfter))
        return usageError(QStringLiteral("--close-after needs a number of 1 or more"));
    if (!number(closeAfterAck, 1, 0, &linkFaults.closeAfterAck))
        return usageError(QStringLiteral("--close-after-ack needs a number of 1 or more"));
    if (!number(twiceApart, 0, -1, &linkFaults.ackAgainAfterMs))
        return usageError(QStringLiteral("--twice-apart needs a number of milliseconds"));
    if (!number(baud, 1, 9600, &baudRate))
        return usageError(QStringLiteral("--baud needs a positive number"));
    if (!number(codepage, 0, 936, &codePage) || !codecForCodePage(codePage))
        return usageError(QStringLiteral("--codepage must be 936, 950 or 1252"));
    for (const QString& value : parser.values(late)) {
        QPair<QByteArray, int> entry;
        if (!commandAndNumber(value, 0, 0, &entry))
            return usageError(QStringLiteral("--late needs a command and milliseconds, as SSMG:300"));
        linkFaults.late << entry;
    }
    for (const QString& value : parser.values(twice)) {
        QPair<QByteArray, int> entry;
        if (!commandAndNumber(value, 1, 2, &entry))
            return usageError(
                QStringLiteral("--twice needs a command and a count of 1 or more, as SSG or SSG:3"));
        replyFaults.repeats << entry;
    }
    replyFaults.lfOnly = parser.isSet(lfOnly);
    replyFaults.garbage = parser.value(garbage).toUtf8();
    replyFaults.pairReplies = parser.isSet(pair);
    replyFaults.wideHeader = parser.isSet(wideHeader);

    QHostAddress address(QHostAddress::LocalHost);
    quint16 port = 55555;
    if (parser.isSet(tcp)) {
        const QString endpoint = parser.value(tcp);
        const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
        bool ok = colon > 0;
        const uint p = ok ? endpoint.mid(colon + 1).toUInt(&ok) : 0;
        if (!ok || p > 65535 || !address.setAddress(endpoint.left(colon)) ||
            address.protocol() != QAbstractSocket::IPv4Protocol)
            return usageError(QStringLiteral("--tcp needs an IPv4 address and a port, as 127.0.0.1:55555"));
        port = quint16(p);
    }

    int addressCount = 1;
    if (parser.isSet(addresses)) {
        bool ok = false;
        addressCount = parser.value(addresses).toInt(&ok);
        if (!ok || addressCount < 1 || addressCount > 65536 || !parser.isSet(tcp) || port == 0 ||
            parser.isSet(log) || parser.isSet(dump) ||
            quint64(address.toIPv4Address()) + quint64(addressCount) > 0x100000000ULL)
            return usageError(QStringLiteral("--addresses needs a count of 1 or more with --tcp ADDR:PORT (a "
                                             "port other than 0), without --log and --dump"));
    }

    SimTable tables[3] = {sampleGoods(), sampleVariables(), sampleSales()};
    const QCommandLineOption* files[3] = {&goods, &variables, &sales};
    for (int i = 0; i < 3; ++i) {
        QString error;
        if (parser.isSet(*files[i]) && !readCsvFile(parser.value(*files[i]), &tables[i], &error)) {
            fprintf(stderr, "velmora-scale-sim: %s\n", qPrintable(error));
            return 1;
        }
    }

    std::unique_ptr<FrameLog> frameLog;
    if (parser.isSet(log)) {
        frameLog = std::make_unique<FrameLog>();
        QString error;
        if (!frameLog->open(parser.value(log), &error)) {
            fprintf(stderr, "velmora-scale-sim: %s\n", qPrintable(error));
            return 1;
        }
    }

    SimScale scale(tables[0], tables[1], tables[2], codecForCodePage(codePage), replyFaults);
    const QString dumpDir = parser.value(dump);
    if (!dumpDir.isEmpty())
        scale.tablesChanged = [&] { dumpTables(dumpDir, scale); };

    // SIGTERM and SIGINT end the event loop, so the tables are dumped on the way out.
    if (::pipe(signalPipe) != 0)
        return 1;
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    SimSession session(scale, frameLog.get(), linkFaults);
    std::unique_ptr<TcpChannel> tcpChannel;
    struct Served {
        std::unique_ptr<SimScale> scale;
        std::unique_ptr<SimSession> session;
        std::unique_ptr<TcpChannel> channel;
    };
    std::vector<Served> served; // --addresses
    std::unique_ptr<PtyChannel> ptyChannel;
    std::unique_ptr<SerialChannel> serialChannel;
    QString error;
    if (parser.isSet(pty)) {
        ptyChannel = std::make_unique<PtyChannel>(session, parser.isSet(verbose));
        QString path;
        if (!ptyChannel->open(&path, &error)) {
            fprintf(stderr, "velmora-scale-sim: %s\n", qPrintable(error));
            return 1;
        }
        announce(path);
    } else if (parser.isSet(serial)) {
        serialChannel = std::make_unique<SerialChannel>(session);
        if (!serialChannel->open(parser.value(serial), baudRate, &error)) {
            fprintf(stderr, "velmora-scale-sim: %s\n", qPrintable(error));
            return 1;
        }
        QObject::connect(serialChannel.get(), &SerialChannel::failed, &app, [](const QString& why) {
            fprintf(stderr, "velmora-scale-sim: serial device failed: %s\n", qPrintable(why));
            QCoreApplication::exit(1);
        });
        announce(parser.value(serial));
    } else if (addressCount > 1) {
        // Many scales in one process, each with its own tables and session.
        served.reserve(size_t(addressCount));
        QStringList lines;
        for (int i = 0; i < addressCount; ++i) {
            const QHostAddress at(address.toIPv4Address() + quint32(i));
            Served one;
            one.scale = std::make_unique<SimScale>(tables[0], tables[1], tables[2],
                                                   codecForCodePage(codePage), replyFaults);
            one.session = std::make_unique<SimSession>(*one.scale, nullptr, linkFaults);
            one.channel = std::make_unique<TcpChannel>(*one.session, parser.isSet(verbose));
            if (!one.channel->listen(at, port, &error)) {
                fprintf(stderr, "velmora-scale-sim: cannot listen on %s:%u: %s\n", qPrintable(at.toString()),
                        port, qPrintable(error));
                return 1;
            }
            lines << QStringLiteral("listening on %1:%2").arg(at.toString()).arg(port);
            served.push_back(std::move(one));
        }
        for (const QString& line : lines)
            announce(line);
    } else {
        tcpChannel = std::make_unique<TcpChannel>(session, parser.isSet(verbose));
        if (!tcpChannel->listen(address, port, &error)) {
            fprintf(stderr, "velmora-scale-sim: cannot listen on %s:%u: %s\n", qPrintable(address.toString()),
                    port, qPrintable(error));
            return 1;
        }
        announce(QStringLiteral("listening on %1:%2").arg(address.toString()).arg(tcpChannel->port()));
    }
    const int rc = app.exec();
    session.end();
    if (!dumpDir.isEmpty() && !dumpTables(dumpDir, scale))
        return rc ? rc : 1;
    return rc;
}
