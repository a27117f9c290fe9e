// SPDX-License-Identifier: MIT
// What the velmora-cli tests share: the program run as a shop's script runs
// it, simulated scales on TCP (127.0.0.1) and on pseudo-terminals, lists of
// scales, and goods tables read and written by Python's readers, which
// Velmora did not write.
#pragma once

#include "tests/support/csv_table.h"
#include "tests/support/scale_sim_process.h"
#include "tools/scale-sim/framelog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace velmora::clitest {

using test::Table; // titles first

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// velmora-cli with these arguments, its standard input closed, its output
// collected; -1 when it did not finish within the time.
inline Run runCli(const QStringList& args, int timeoutMs = 90000) {
    QProcess p;
    p.start(QStringLiteral(VELMORA_CLI), args);
    p.closeWriteChannel();
    Run run;
    if (p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    else
        p.kill();
    p.waitForFinished(1000);
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

inline QString describe(const Run& run) {
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3").arg(run.exitCode).arg(run.out, run.err);
}

inline QJsonObject jsonOf(const Run& run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// The summary entry of one scale in a --json summary.
inline QJsonObject scaleEntry(const QJsonObject& summary, const QString& name) {
    for (const QJsonValue& v : summary.value(QStringLiteral("scales")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == name)
            return v.toObject();
    return {};
}

using test::writeCsv;

inline QString pythonScript() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/cli/table.py");
}

inline Table trimmed(Table table) {
    for (QStringList& row : table)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    while (!table.isEmpty() && table.last().isEmpty())
        table.removeLast();
    return table;
}

// A .csv, .xls or .xlsx file as Python's csv, xlrd or openpyxl reads it,
// trailing empty cells dropped.
inline Table readBack(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {pythonScript(), QStringLiteral("read"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("table.py read %s: %s", qPrintable(path), p.readAllStandardError().constData());
        return {};
    }
    Table table;
    for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray())
            cells << c.toString();
        table << cells;
    }
    return trimmed(table);
}

// An .xlsx file written by openpyxl.
inline bool writeXlsx(const QString& path, const Table& table) {
    QJsonArray rows;
    for (const QStringList& row : table)
        rows << QJsonArray::fromStringList(row);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {pythonScript(), QStringLiteral("write-xlsx"), path});
    p.write(QJsonDocument(rows).toJson());
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The keys of the goods in a file read back, titles left out.
inline QStringList keys(const Table& table) {
    QStringList keys;
    for (qsizetype r = 1; r < table.size(); ++r)
        keys << table[r].value(1);
    return keys;
}

// The keys of the simulator's own goods: 1001-1020.
inline QStringList sampleKeys() {
    QStringList keys;
    for (int i = 1; i <= 20; ++i)
        keys << QString::number(1000 + i);
    return keys;
}

// Ten goods, a comma-free Chinese name in each, keys 5001-5010 in the second
// column, the way the scale's table looks.
inline Table tenGoods() {
    Table t{{"PLU", "Item Code", "Name", "Unit Price"}};
    for (int i = 1; i <= 10; ++i)
        t << QStringList{QString::number(i), QString::number(5000 + i), QStringLiteral("品%1").arg(i),
                         QStringLiteral("%1.50").arg(i)};
    return t;
}

// Simulated scales for one test, each in its own folder with its frame log
// and dump.
class Scales {
public:
    std::vector<std::unique_ptr<test::ScaleSim>> sims;
    QStringList names;
    QTemporaryDir dir;

    // A scale named `name` with these simulator options, on TCP or on a
    // pseudo-terminal. False when it did not come up.
    bool add(const QString& name, bool pty, const QStringList& options = {}) {
        auto sim = std::make_unique<test::ScaleSim>();
        if (!sim->start(options, pty)) {
            qWarning("simulator %s: %s", qPrintable(name), qPrintable(sim->error));
            return false;
        }
        sims.push_back(std::move(sim));
        names << name;
        return true;
    }
    test::ScaleSim& operator[](int i) { return *sims[size_t(i)]; }
    int index(const QString& name) const { return int(names.indexOf(name)); }

    // The line of the list of scales for scale i.
    QString line(int i) const {
        const test::ScaleSim& s = *sims[size_t(i)];
        return s.device.isEmpty() ? QStringLiteral("%1,net,127.0.0.1,%2").arg(names[i]).arg(s.port)
                                  : QStringLiteral("%1,serial,%2,9600").arg(names[i], s.device);
    }
    // A list of all the scales (and `extra` lines), with a title line.
    QString list(const QStringList& extra = {}) {
        QStringList lines{QStringLiteral("name,link,address,port")};
        for (int i = 0; i < int(sims.size()); ++i)
            lines << line(i);
        lines << extra;
        const QString path = dir.filePath(QStringLiteral("scales.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(lines.join(u'\n').toUtf8() + '\n');
        return path;
    }
    // The goods a scale holds now (its dump, written after every write).
    Table goods(int i) { return readBack(sims[size_t(i)]->dumpPath(QStringLiteral("goods.csv"))); }
    // The keys of the goods record frames a scale received, in order.
    QStringList written(int i) {
        QStringList keys;
        for (const QByteArray& line : sims[size_t(i)]->logLines())
            if (line.startsWith("\\x02SSG") && !line.startsWith("\\x02SSGEND"))
                keys << QString::fromLatin1(line.split(',').value(1));
        return keys;
    }
    QList<QByteArray> frames(int i) { return sims[size_t(i)]->logLines(); }
};

} // namespace velmora::clitest
