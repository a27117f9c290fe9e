// SPDX-License-Identifier: MIT
#include "protocol/frames.h"

#include <QTextCodec>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmora {

namespace {

// Four characters: backslash, X, 2, C. The match is case-sensitive, so "\x2c" stays ordinary text.
const QString kEscapedComma = QStringLiteral("\\X2C");

// The command is read up to its zero byte, which is not copied into the frame.
QByteArray fixedFrame(const char* command) {
    QByteArray frame;
    frame.append(kStx);
    frame.append(command);
    frame.append("\r\n");
    return frame;
}

QTextCodec* codecForCodePage(int codePage) {
    switch (codePage) {
    case 936:
        return QTextCodec::codecForName("GBK");
    case 950:
        return QTextCodec::codecForName("Big5");
    default:
        return QTextCodec::codecForName("windows-1252");
    }
}

} // namespace

QByteArray readFrame(char letter) {
    // The closing 0 makes the array a C string; without it the append in fixedFrame would run past
    // the end.
    const char command[] = {'R', 'S', letter, 'H', 0};
    return fixedFrame(command);
}

QByteArray goodsFormatFrame() {
    return fixedFrame("RSGF");
}

QByteArray salesDataFrame(int startYear, int startMonth, int startDay, int endYear, int endMonth,
                          int endDay) {
    // The scale reads six zero-padded numbers without separators; the
    // buffer leaves room for any int the caller may pass.
    char buffer[100];
    // The widths are minimums: 2024, 3, 5 gives "20240305", while a five-digit year lengthens the
    // frame.
    const int n = std::snprintf(buffer, sizeof buffer, "\x02RSDH%04d%02d%02d%04d%02d%02d\r\n", startYear,
                                startMonth, startDay, endYear, endMonth, endDay);
    // snprintf returns the length it wanted to write, or a negative value on error, so it is
    // clamped to what the buffer really holds.
    return QByteArray(buffer, n < 0 ? 0 : std::min<int>(n, sizeof buffer - 1));
}

QByteArray continueFrame(char letter) {
    // Asked once per record of a read: the usual three are made once and
    // shared.
    static const QByteArray goods = fixedFrame("RSGC");
    static const QByteArray variables = fixedFrame("RSVC");
    static const QByteArray data = fixedFrame("RSDC");
    switch (letter) {
    case 'G':
        return goods;
    case 'V':
        return variables;
    case 'D':
        return data;
    default: {
        const char command[] = {'R', 'S', letter, 'C', 0};
        return fixedFrame(command);
    }
    }
}

QByteArray writeFrame(WriteMode mode, const QStringList& cells) {
    QString text;
    text.reserve(64);
    text += QChar(kStx);
    text += mode == WriteMode::Variables ? QLatin1String("SSV") : QLatin1String("SSG");
    text += joinRecordText(cells);
    text += QLatin1String("\r\n");
    QByteArray frame = text.toUtf8();
    // The limit counts the zero byte appended below: 499 bytes of text pass, 500 give the empty
    // result.
    if (frame.size() + 1 > kMaxRecordFrameBytes)
        return {};
    frame.append('\0');
    return frame;
}

QByteArray endFrame(WriteMode mode) {
    return fixedFrame(mode == WriteMode::Variables ? "SSVEND" : "SSGEND");
}

QByteArray deleteFrame(const QString& key, int codePage) {
    const QString text = QChar(kStx) + QLatin1String("SSMG") + key + QLatin1String("\r\n");
    if (QTextCodec* codec = codecForCodePage(codePage))
        return codec->fromUnicode(text);
    return text.toLatin1(); // not reached: the three codecs are built into Qt
}

ParsedReply parseReplyLine(QByteArrayView line) {
    // Reading past the end yields a zero byte, so short lines need no length checks: a bare "SSG"
    // simply fails the OK test and counts as refused.
    auto at = [&](qsizetype i) -> char { return i < line.size() ? line[i] : '\0'; };
    ParsedReply reply;
    if (at(0) == 'S' && at(1) == 'S') {
        const bool ok = at(3) == 'O' && at(4) == 'K';
        switch (at(2)) {
        case 'M':
            // The delete reply has a four-letter prefix, so its OK sits one place later than the
            // one tested in `ok`. "SSM" without the G stays None.
            if (at(3) == 'G')
                reply.kind = at(4) == 'O' && at(5) == 'K' ? ReplyKind::Deleted : ReplyKind::DeleteRefused;
            break;
        case 'G':
            reply.kind = ok ? ReplyKind::GoodsAccepted : ReplyKind::GoodsRefused;
            break;
        case 'V':
            reply.kind = ok ? ReplyKind::VariablesAccepted : ReplyKind::VariablesRefused;
            break;
        default:
            break;
        }
        return reply;
    }
    if (at(0) != 'R' || at(1) != 'S')
        return reply;
    const char table = at(2);
    const char what = at(3);
    switch (table) {
    case 'G':
        switch (what) {
        case 'H':
            reply.kind = ReplyKind::GoodsHeader;
            break;
        case 'C':
            reply.kind = ReplyKind::GoodsRecord;
            break;
        case 'F':
            reply.kind = ReplyKind::GoodsFormat;
            break;
        case 'E':
            reply.kind = ReplyKind::GoodsEnd;
            break;
        }
        break;
    case 'V':
        switch (what) {
        case 'H':
            reply.kind = ReplyKind::VariablesHeader;
            break;
        case 'C':
            reply.kind = ReplyKind::VariablesRecord;
            break;
        case 'E':
            reply.kind = ReplyKind::VariablesEnd;
            break;
        }
        break;
    case 'D':
        switch (what) {
        case 'H':
            reply.kind = ReplyKind::DataHeader;
            break;
        case 'C':
            reply.kind = ReplyKind::DataRecord;
            break;
        case 'E':
            reply.kind = ReplyKind::DataEnd;
            break;
        }
        break;
    }
    switch (reply.kind) {
    case ReplyKind::GoodsHeader:
    case ReplyKind::GoodsRecord:
    case ReplyKind::GoodsFormat:
    case ReplyKind::VariablesHeader:
    case ReplyKind::VariablesRecord:
    case ReplyKind::DataHeader:
    case ReplyKind::DataRecord:
        // Slicing at 4 is in range because these kinds required a letter at index 3. A line of
        // just four letters gives an empty payload.
        reply.payload = line.sliced(4);
        break;
    default:
        break;
    }
    return reply;
}

QString decodePayload(QByteArrayView payload) {
    const char* data = payload.data();
    const qsizetype n = payload.size();
    // memchr is skipped for an empty view, whose data pointer may be null.
    const void* zero = n > 0 ? std::memchr(data, 0, static_cast<size_t>(n)) : nullptr;
    const qsizetype length = zero ? static_cast<const char*>(zero) - data : n;
    return QString::fromUtf8(data, length);
}

QStringList splitHeaderText(const QString& text) {
    // Empty parts are kept, so column positions hold: "a,,b" gives three names and an empty text
    // gives one empty name.
    return text.split(QLatin1Char(','));
}

QStringList splitRecordText(const QString& text) {
    // The split rewrites its input, so it works on a copy. The views point into that copy and must
    // become strings before it goes out of scope.
    QString copy = text;
    RecordFields views;
    splitRecordFields(copy, views);
    QStringList fields;
    fields.reserve(views.size());
    for (QStringView field : views)
        fields << field.toString();
    return fields;
}

void splitRecordFields(QString& text, RecordFields& fields) {
    fields.clear();
    // One pass, writing behind the reading position: an escaped comma is
    // four units read and one written, so the text never grows.
    QChar* const data = text.data();
    const qsizetype n = text.size();
    const QStringView escaped(kEscapedComma);
    qsizetype out = 0;
    qsizetype start = 0;
    // With "a\X2Cb,c" the first field becomes "a,b" at units 0 to 2 and the second "c" at unit 3.
    // The text keeps its length of eight; the leftover units behind `out` belong to no field.
    for (qsizetype in = 0; in < n;) {
        const QChar c = data[in];
        // Only unread units are tested here, and `out` never passes `in`, so a comma written by
        // unescaping is not mistaken for a separator.
        if (c == QLatin1Char(',')) {
            // The separator itself is not copied, so the fields lie back to back in the buffer.
            fields.append(QStringView(data + start, out - start));
            start = out;
            ++in;
        } else if (c == QLatin1Char('\\') && QStringView(data + in, n - in).startsWith(escaped)) {
            data[out++] = QLatin1Char(',');
            in += escaped.size();
        } else {
            data[out++] = c;
            ++in;
        }
    }
    // The last field has no comma after it. It is added even when empty, so "a," gives two fields
    // and an empty text gives one.
    fields.append(QStringView(data + start, out - start));
}

QString escapeField(const QString& text) {
    if (!text.contains(QLatin1Char(',')))
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char(','), kEscapedComma);
    return escaped;
}

QString joinRecordText(const QStringList& cells) {
    QString text;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // Commas go between cells only, and escaping each cell before joining keeps them distinct:
        // the cells "a,b" and "c" become "a\X2Cb,c".
        if (i > 0)
            text += QLatin1Char(',');
        text += escapeField(cells[i]);
    }
    return text;
}

} // namespace velmora
