// SPDX-License-Identifier: MIT
#include "tools/scale-sim/simscale.h"

#include <QTextCodec>

namespace velmora::sim {

namespace {

constexpr char STX = 0x02;
constexpr int kMaxFrame = 64 * 1024; // longer than any frame the program can send
constexpr int kWideHeader = 25;

// Record text as the scale writes it: a comma inside a field becomes "\X2C".
QByteArray recordText(const QStringList& fields) {
    QStringList escaped;
    escaped.reserve(fields.size());
    for (QString f : fields)
        escaped << f.replace(QLatin1String(","), QLatin1String("\\X2C"));
    return escaped.join(QLatin1Char(',')).toUtf8();
}

QStringList parseRecordText(const QByteArray& payload) {
    QStringList fields = QString::fromUtf8(payload).split(QLatin1Char(','));
    for (QString& f : fields)
        f.replace(QLatin1String("\\X2C"), QLatin1String(","));
    return fields;
}

QStringList widened(QStringList fields, int have, const QString& fillerPrefix) {
    while (fields.size() < have)
        fields << QString();
    while (fields.size() < kWideHeader)
        fields << fillerPrefix + QString::number(fields.size() + 1);
    return fields;
}

bool isDigits(const QByteArray& s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.isEmpty();
}

} // namespace

void FrameCutter::feed(const QByteArray& bytes, const std::function<void(const QByteArray&)>& onFrame) {
    for (char c : bytes) {
        if (c == STX) {
            m_frame.clear();
            m_inFrame = true;
        } else if (!m_inFrame) {
            continue;
        } else if (c == '\n') {
            m_inFrame = false;
            const QByteArray done = m_frame;
            m_frame.clear();
            onFrame(done);
        } else if (m_frame.size() >= kMaxFrame) {
            m_frame.clear(); // runaway frame: drop it and wait for the next STX
            m_inFrame = false;
        } else {
            m_frame += c;
        }
    }
}

void FrameCutter::reset() {
    m_frame.clear();
    m_inFrame = false;
}

SimScale::SimScale(SimTable goods, SimTable variables, SimTable sales, QTextCodec* keyCodec,
                   ReplyFaults faults)
    : m_goods(std::move(goods)), m_variables(std::move(variables)), m_sales(std::move(sales)),
      m_keyCodec(keyCodec), m_faults(std::move(faults)) {
    m_salesDateColumn = int(m_sales.columns.indexOf(QStringLiteral("Date")));
    m_goodsKeys = keyIndex(m_goods);
    m_variablesKeys = keyIndex(m_variables);
    m_silenceArmed = m_faults.silentAfterReads >= 0;
}

void SimScale::linkOpened() {
    for (int& n : m_answeredAhead)
        n = 0;
}

void SimScale::linkClosed() {
    // A silent scale wakes up again when the program reconnects, so a
    // resumed transfer can finish.
    m_silent = false;
    for (int& n : m_answeredAhead)
        n = 0;
}

QByteArray SimScale::reply(const char* command, const QByteArray& payload) {
    ++m_repliesSent;
    QByteArray out = m_faults.garbage;
    out += STX;
    out += command;
    out += payload;
    out += m_faults.lfOnly ? "\n" : "\r\n";
    return out;
}

QHash<QString, qsizetype> SimScale::keyIndex(const SimTable& table) {
    QHash<QString, qsizetype> keys;
    keys.reserve(table.rows.size());
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const QString key = table.rows.at(i).value(1);
        if (!keys.contains(key))
            keys.insert(key, i);
    }
    return keys;
}

const SimTable& SimScale::table(Kind kind) const {
    return kind == Goods ? m_goods : kind == Variables ? m_variables : m_sales;
}

QByteArray SimScale::header(Kind kind, const char* command) {
    const SimTable& t = table(kind);
    QStringList names = t.columns;
    if (m_faults.wideHeader)
        names = widened(names, int(names.size()), QStringLiteral("Extra"));
    // Names go out like fields, so a comma in a name cannot add a column.
    return reply(command, recordText(names));
}

QByteArray SimScale::nextRecordOrEnd(Kind kind, bool* isRecord) {
    *isRecord = false;
    static const char* const records[] = {"RSGC", "RSVC", "RSDC"};
    static const char* const ends[] = {"RSGE", "RSVE", "RSDE"};
    const SimTable& t = table(kind);
    int& cursor = m_cursor[kind];
    while (cursor < t.rows.size()) {
        const QStringList& row = t.rows.at(cursor++);
        if (kind == Sales && !saleInRange(row))
            continue;
        ++m_recordsRead;
        *isRecord = true;
        QStringList fields = row;
        if (m_faults.wideHeader)
            fields = widened(fields, int(t.columns.size()), QStringLiteral("x"));
        return reply(records[kind], recordText(fields));
    }
    return reply(ends[kind]);
}

QList<QByteArray> SimScale::answerRecordRequest(Kind kind) {
    if (m_silenceArmed && m_recordsRead >= m_faults.silentAfterReads) {
        m_silenceArmed = false;
        m_silent = true;
        return {};
    }
    if (m_answeredAhead[kind] > 0) {
        --m_answeredAhead[kind]; // its answer went out with the previous one
        return {};
    }
    bool isRecord = false;
    QByteArray piece = nextRecordOrEnd(kind, &isRecord);
    if (m_faults.pairReplies && isRecord) {
        // The answer to the next request goes out ahead, glued to this one.
        // A record sent ahead stands for that request's answer; an end reply
        // sent ahead does not stop this scale from answering the request with
        // its end reply once more, as a scale that reads ahead does.
        piece += nextRecordOrEnd(kind, &isRecord);
        m_answeredAhead[kind] = isRecord ? 1 : 0;
    }
    return {piece};
}

QByteArray SimScale::storeRecord(Kind kind, const QByteArray& payload) {
    ++m_recordsWritten;
    if (m_faults.refuseWrite > 0 && m_recordsWritten == m_faults.refuseWrite)
        return reply(kind == Goods ? "SSGERR" : "SSVERR");
    const QStringList fields = parseRecordText(payload);
    const QString key = fields.value(1);
    SimTable& t = kind == Goods ? m_goods : m_variables;
    QHash<QString, qsizetype>& keys = kind == Goods ? m_goodsKeys : m_variablesKeys;
    const auto known = keys.constFind(key);
    if (known != keys.constEnd()) {
        t.rows[*known] = fields;
    } else {
        keys.insert(key, t.rows.size());
        t.rows << fields;
    }
    ++m_acknowledgements;
    return reply(kind == Goods ? "SSGOK" : "SSVOK");
}

QByteArray SimScale::deleteGoods(const QByteArray& key) {
    const QString text = m_keyCodec ? m_keyCodec->toUnicode(key) : QString::fromUtf8(key);
    if (!m_goodsKeys.contains(text))
        return reply("SSMGERR");
    m_goods.rows.removeIf([&](const QStringList& row) { return row.value(1) == text; });
    m_goodsKeys = keyIndex(m_goods); // the rows after it moved up
    if (tablesChanged)
        tablesChanged();
    return reply("SSMGOK");
}

void SimScale::setSalesRange(const QByteArray& range) {
    // YYYYMMDD of the first and of the last day; anything else matches no sale.
    if (range.size() >= 16 && isDigits(range.left(16))) {
        m_salesFrom = range.left(8);
        m_salesTo = range.mid(8, 8);
    } else {
        m_salesFrom.clear();
        m_salesTo.clear();
    }
}

bool SimScale::saleInRange(const QStringList& row) const {
    if (m_salesDateColumn < 0)
        return true; // no date column: every sale is in every range
    if (m_salesFrom.isEmpty())
        return false;
    // "YYYY-MM-DD" (a time after it is ignored) compared as YYYYMMDD.
    const QByteArray date = row.value(m_salesDateColumn).left(10).toLatin1();
    if (date.size() != 10 || date.at(4) != '-' || date.at(7) != '-')
        return false;
    const QByteArray day = date.left(4) + date.mid(5, 2) + date.mid(8, 2);
    if (!isDigits(day))
        return false;
    return day >= m_salesFrom && day <= m_salesTo;
}

QList<QByteArray> SimScale::handleFrame(const QByteArray& frame) {
    QList<QByteArray> pieces = answer(frame);
    for (const auto& [command, times] : m_faults.repeats) {
        if (!frame.startsWith(command))
            continue;
        for (QByteArray& piece : pieces)
            piece = piece.repeated(times);
        break;
    }
    return pieces;
}

QList<QByteArray> SimScale::answer(const QByteArray& frame) {
    if (m_silent)
        return {};
    QByteArray f = frame;
    if (f.endsWith('\r'))
        f.chop(1);

    if (f == "RSGH") {
        m_cursor[Goods] = 0;
        m_answeredAhead[Goods] = 0;
        return {header(Goods, "RSGH")};
    }
    if (f == "RSGF")
        return {header(Goods, "RSGF")};
    if (f == "RSVH") {
        m_cursor[Variables] = 0;
        m_answeredAhead[Variables] = 0;
        return {header(Variables, "RSVH")};
    }
    if (f.startsWith("RSDH")) {
        setSalesRange(f.mid(4));
        m_cursor[Sales] = 0;
        m_answeredAhead[Sales] = 0;
        return {header(Sales, "RSDH")};
    }
    if (f == "RSGC")
        return answerRecordRequest(Goods);
    if (f == "RSVC")
        return answerRecordRequest(Variables);
    if (f == "RSDC")
        return answerRecordRequest(Sales);
    if (f == "SSGEND" || f == "SSVEND") {
        // The program does not wait for an answer to the end frame, and any
        // "SSG..." line it read then would count as a refusal: stay quiet.
        if (tablesChanged)
            tablesChanged();
        return {};
    }
    if (f.startsWith("SSMG"))
        return {deleteGoods(f.mid(4))};
    if (f.startsWith("SSG"))
        return {storeRecord(Goods, f.mid(3))};
    if (f.startsWith("SSV"))
        return {storeRecord(Variables, f.mid(3))};
    return {}; // not a command this scale knows
}

} // namespace velmora::sim
