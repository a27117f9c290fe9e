// SPDX-License-Identifier: MIT
#pragma once

#include "tools/scale-sim/simtable.h"

#include <QHash>

#include <QByteArray>
#include <QList>
#include <functional>

class QTextCodec;

namespace velmora::sim {

// Faults that change what the scale answers. Faults of timing and of the
// channel (delay, pieces, closing) belong to the link (simlink.h).
struct ReplyFaults {
    int refuseWrite = 0;       // refuse the n-th record frame written (1-based); 0 = never
    int silentAfterReads = -1; // after this many record replies, answer nothing until the link is reopened
    bool lfOnly = false;       // end replies with LF instead of CR LF
    QByteArray garbage;        // bytes put before the STX of every reply
    bool pairReplies = false;  // answer a record request with that record and the next reply in one piece
    bool wideHeader = false;   // pad every header to 25 names and every record to 25 fields
    // Answers to frames that begin with one of these commands go out this
    // many times in one piece (a scale that acknowledges twice, or floods).
    QList<QPair<QByteArray, int>> repeats;
};

// Splits the byte stream from the program into frames: a frame starts at an
// STX and ends at the next LF. Bytes outside a frame (the zero byte after a
// record frame, noise) are dropped, and an STX inside a frame starts it over.
class FrameCutter {
public:
    // Calls onFrame with the bytes between STX and LF (a CR before the LF
    // included) for every frame completed by these bytes.
    void feed(const QByteArray& bytes, const std::function<void(const QByteArray&)>& onFrame);
    void reset();

private:
    QByteArray m_frame;
    bool m_inFrame = false;
};

// The scale's side of the ask-mode protocol: tables, read cursors, the write
// and delete commands. State lives for the whole run, not per connection, as on
// a real scale: a read that failed goes on with the next record when the
// program reconnects and asks again.
class SimScale {
public:
    SimScale(SimTable goods, SimTable variables, SimTable sales, QTextCodec* keyCodec, ReplyFaults faults);

    // The link to the program was (re)opened or closed.
    void linkOpened();
    void linkClosed();

    // Acts on one frame (bytes between STX and LF) and returns the pieces to
    // send, each a complete write of one or more replies. Empty when the frame
    // gets no answer.
    QList<QByteArray> handleFrame(const QByteArray& frame);

    int repliesSent() const { return m_repliesSent; }
    // Records stored and acknowledged (SSGOK, SSVOK).
    int acknowledgements() const { return m_acknowledgements; }

    const SimTable& goods() const { return m_goods; }
    const SimTable& variables() const { return m_variables; }
    const SimTable& sales() const { return m_sales; }

    // Called after a write ended (SSGEND, SSVEND) or a goods record was deleted.
    std::function<void()> tablesChanged;

private:
    enum Kind { Goods, Variables, Sales, KindCount };

    QByteArray reply(const char* command, const QByteArray& payload = QByteArray());
    QByteArray header(Kind kind, const char* command);
    QByteArray nextRecordOrEnd(Kind kind, bool* isRecord);
    QList<QByteArray> answerRecordRequest(Kind kind);
    QList<QByteArray> answer(const QByteArray& frame);
    QByteArray storeRecord(Kind kind, const QByteArray& payload);
    QByteArray deleteGoods(const QByteArray& key);
    void setSalesRange(const QByteArray& range);
    bool saleInRange(const QStringList& row) const;
    const SimTable& table(Kind kind) const;
    static QHash<QString, qsizetype> keyIndex(const SimTable& table);

    SimTable m_goods;
    SimTable m_variables;
    SimTable m_sales;
    // Where each key's row is in the goods and variables tables (the first
    // row of a key, as a scale finds it), so a written record costs the same
    // whatever the table holds.
    QHash<QString, qsizetype> m_goodsKeys;
    QHash<QString, qsizetype> m_variablesKeys;
    QTextCodec* m_keyCodec;
    ReplyFaults m_faults;

    int m_cursor[KindCount] = {0, 0, 0};
    int m_answeredAhead[KindCount] = {0, 0, 0}; // requests already answered by a paired reply
    QByteArray m_salesFrom, m_salesTo;          // YYYYMMDD, both included; empty = nothing matches
    int m_salesDateColumn = -1;

    int m_recordsRead = 0;
    int m_recordsWritten = 0;
    int m_repliesSent = 0;
    int m_acknowledgements = 0;
    bool m_silenceArmed = false;
    bool m_silent = false;
};

} // namespace velmora::sim
