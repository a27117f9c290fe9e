// SPDX-License-Identifier: MIT
// The scale's line protocol: the frames Velmora sends, the reply lines it
// understands, and the comma-separated record text that travels in both
// directions. Pure functions: no window, no link.
//
// Every frame and reply starts with STX (0x02) and ends with CR LF. Fixed
// frames go out without a zero byte; the two record frames (SSG, SSV) carry
// the zero byte that ends their text, because the scale expects it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

namespace velmora {

constexpr char kStx = 0x02;
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;

// A record frame, zero byte included, must fit into this many bytes or it is
// not sent at all.
constexpr int kMaxRecordFrameBytes = 500;

// What a write transfer sends: goods (SSG ...) or variables (SSV ...).
enum class WriteMode { Goods = 0, Variables = 1 };

// "\x02RSGH\r\n" (letter 'G') or "\x02RSVH\r\n" (letter 'V').
QByteArray readFrame(char letter);
// "\x02RSGF\r\n": the goods column names only.
QByteArray goodsFormatFrame();
// "\x02RSDH" + start yyyymmdd + end yyyymmdd + CR LF (23 bytes for four-digit
// years). The start is not required to lie before the end.
QByteArray salesDataFrame(int startYear, int startMonth, int startDay, int endYear, int endMonth, int endDay);
// STX 'R' 'S' letter 'C' CR LF: the next record of goods, variables or sales
// data (letter 'G', 'V' or 'D').
QByteArray continueFrame(char letter);
// STX, SSG or SSV, the record text of the cells, CR LF and the zero byte, all
// UTF-8. Empty when the frame with its zero byte needs more than 500 bytes.
QByteArray writeFrame(WriteMode mode, const QStringList& cells);
// "\x02SSGEND\r\n" or "\x02SSVEND\r\n".
QByteArray endFrame(WriteMode mode);
// STX, SSMG, the key unescaped, CR LF, in the 8-bit code page 936, 950 or
// 1252 (any other number is taken as 1252). A character the code page lacks
// becomes '?'.
QByteArray deleteFrame(const QString& key, int codePage);

// The reply lines Velmora understands, decided by their first letters.
enum class ReplyKind {
    None,              // anything else: ignored
    GoodsHeader,       // RSGH + header text
    GoodsRecord,       // RSGC + record text
    GoodsFormat,       // RSGF + header text
    GoodsEnd,          // RSGE
    VariablesHeader,   // RSVH + header text
    VariablesRecord,   // RSVC + record text
    VariablesEnd,      // RSVE
    DataHeader,        // RSDH + header text
    DataRecord,        // RSDC + record text
    DataEnd,           // RSDE
    GoodsAccepted,     // SSGOK...
    GoodsRefused,      // SSG + anything else
    VariablesAccepted, // SSVOK...
    VariablesRefused,  // SSV + anything else
    Deleted,           // SSMGOK...
    DeleteRefused,     // SSMG + anything else
};

struct ParsedReply {
    ReplyKind kind = ReplyKind::None;
    // For header and record kinds: the bytes after the four command letters
    // up to the end of the line (not yet cut at a zero byte). Empty otherwise.
    QByteArrayView payload;
};

// A reply line is the bytes after STX up to LF, with a CR right before the
// LF already dropped. The payload view points into `line`.
ParsedReply parseReplyLine(QByteArrayView line);

// Payload bytes to text: a zero byte ends the payload; malformed UTF-8
// becomes replacement characters.
QString decodePayload(QByteArrayView payload);

// Header text: split at every ","; names are kept as they are ("\X2C" stays).
QStringList splitHeaderText(const QString& text);
// Record text: split at every ","; then "\X2C" in each field becomes ",".
QStringList splitRecordText(const QString& text);
// The same fields without a string each: `text` is rewritten in place (every
// "\X2C" becomes ",") and `fields` views its parts, valid while `text` stays
// as it is. A read takes one record per round trip, and twenty short strings
// per record only for the grid to copy them cost more than the exchange.
using RecordFields = QVarLengthArray<QStringView, 32>;
void splitRecordFields(QString& text, RecordFields& fields);
// One field of a record going to the scale: every "," becomes "\X2C".
QString escapeField(const QString& text);
// The fields escaped and joined with ",".
QString joinRecordText(const QStringList& cells);

} // namespace velmora
