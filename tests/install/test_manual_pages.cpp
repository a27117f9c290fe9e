// SPDX-License-Identifier: MIT
// Each program's manual page against the program itself: every option its
// --help (and each of its commands' --help) prints is in the page, the page
// names no option the program lacks, and --help and --version answer without
// a display.

#include "velmora_version.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
};

// The program as a terminal runs it: no display, no platform chosen.
Run runWithoutDisplay(const QString& program, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    Run run;
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    return run;
}

// Options as QCommandLineParser lists them: "  -h, --help  ..." or
// "  --tcp <ADDR:PORT>  ...", two spaces in; wrapped descriptions are indented further.
QSet<QString> helpOptions(const QString& help) {
    static const QRegularExpression line(
        QStringLiteral("^  (-[A-Za-z0-9])?(?:, )?(--[A-Za-z0-9][A-Za-z0-9-]*)?"),
        QRegularExpression::MultilineOption);
    QSet<QString> options;
    for (auto it = line.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (int i = 1; i <= 2; ++i)
            if (m.hasCaptured(i) && !m.captured(i).isEmpty())
                options << m.captured(i);
    }
    return options;
}

// Options the page names in bold (scdoc *...*); examples in literal blocks do not count.
QSet<QString> pageOptions(const QString& page) {
    static const QRegularExpression bold(QStringLiteral("\\*(--?[A-Za-z0-9][A-Za-z0-9-]*)\\*"));
    QSet<QString> options;
    for (auto it = bold.globalMatch(page); it.hasNext();)
        options << it.next().captured(1);
    return options;
}

QString listed(QSet<QString> set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestManualPages : public QObject {
    Q_OBJECT
private slots:
    void pageMatchesHelp_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("page");
        // Commands with a --help of their own ("velmora-cli read --help").
        QTest::addColumn<QStringList>("commands");
        // Qt's -platform and the like belong to Qt, not to the program.
        QTest::addColumn<QStringList>("notTheProgramsOwn");
        QTest::newRow("velmora") << QStringLiteral(VELMORA_PROGRAM) << QStringLiteral("velmora.1.scd")
                                 << QStringList{} << QStringList{QStringLiteral("-platform")};
        QTest::newRow("velmora-scale-sim")
            << QStringLiteral(VELMORA_SCALE_SIM) << QStringLiteral("velmora-scale-sim.1.scd") << QStringList{}
            << QStringList{};
        QTest::newRow("velmora-cli") << QStringLiteral(VELMORA_CLI) << QStringLiteral("velmora-cli.1.scd")
                                     << QStringList{QStringLiteral("read"),    QStringLiteral("write"),
                                                    QStringLiteral("compare"), QStringLiteral("format"),
                                                    QStringLiteral("delete"),  QStringLiteral("search"),
                                                    QStringLiteral("log")}
                                     << QStringList{};
    }
    void pageMatchesHelp() {
        QFETCH(QString, program);
        QFETCH(QString, page);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, notTheProgramsOwn);

        const Run help = runWithoutDisplay(program, {QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QSet<QString> inHelp = helpOptions(help.out);
        QVERIFY2(inHelp.contains(QStringLiteral("--help")) && inHelp.contains(QStringLiteral("--version")),
                 qPrintable(help.out));
        for (const QString& command : commands) {
            const Run commandHelp = runWithoutDisplay(program, {command, QStringLiteral("--help")});
            QVERIFY2(commandHelp.exitCode == 0 && commandHelp.out.contains(command), qPrintable(command));
            inHelp += helpOptions(commandHelp.out);
        }

        QFile file(QStringLiteral(VELMORA_MAN_DIR "/") + page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSet<QString> inPage = pageOptions(QString::fromUtf8(file.readAll()));
        for (const QString& option : notTheProgramsOwn)
            QVERIFY2(inPage.remove(option), qPrintable(option));

        QVERIFY2(inPage == inHelp, qPrintable(QStringLiteral("only in --help: %1; only in the page: %2")
                                                  .arg(listed(inHelp - inPage), listed(inPage - inHelp))));

        const Run version = runWithoutDisplay(program, {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        const QString name = page.section(QLatin1Char('.'), 0, 0);
        const QStringList lines = version.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), name + QStringLiteral(" " VELMORA_VERSION));
        QVERIFY2(version.out.contains(QStringLiteral("Copyright the Velmora developers")) &&
                     version.out.contains(QStringLiteral("MIT License")),
                 qPrintable(version.out));
    }
};

QTEST_GUILESS_MAIN(TestManualPages)
#include "test_manual_pages.moc"
