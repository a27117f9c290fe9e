// SPDX-License-Identifier: MIT
#include "files/stdio_file_ex.h"

#include <QFile>
#include <QTextCodec>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace velmora::files {
namespace {

constexpr qint64 kChunk = 64 * 1024;

QTextCodec* codecForCodePage(int codePage) {
    // Windows' 936 and 950 are GBK and Big5 with Microsoft's additions; the
    // ICU-backed codecs know them under their windows- names.
    const char* names[3] = {"windows-1252", nullptr, nullptr};
    if (codePage == 936) {
        names[0] = "windows-936";
        names[1] = "GBK";
        names[2] = "GB18030";
    } else if (codePage == 950) {
        names[0] = "windows-950";
        names[1] = "Big5";
    }
    for (const char* name : names) {
        if (!name)
            break;
        if (QTextCodec* codec = QTextCodec::codecForName(name))
            return codec;
    }
    return QTextCodec::codecForName("ISO-8859-1");
}

// The line-end rule for both kinds of file: CR LF at the end goes as a pair,
// otherwise one final CR or LF goes. Returns what went.
QStringView dropLineEnd(QString& line) {
    const qsizetype n = line.size();
    if (n >= 2 && line.at(n - 2) == u'\r' && line.at(n - 1) == u'\n') {
        line.chop(2);
        return u"\r\n";
    }
    if (n >= 1 && (line.at(n - 1) == u'\r' || line.at(n - 1) == u'\n')) {
        const bool cr = line.at(n - 1) == u'\r';
        line.chop(1);
        return cr ? u"\r" : u"\n";
    }
    return {};
}

// Streams through UTF-8 validation: false at the first byte that cannot
// belong to well-formed UTF-8 (overlong forms and surrogates included). It
// counts the two-byte and the longer sequences it saw. A sequence cut by the
// end of the data counts as good.
class Utf8Check {
public:
    bool feed(const char* data, qsizetype size) {
        for (qsizetype i = 0; i < size; ++i) {
            const auto b = static_cast<unsigned char>(data[i]);
            if (m_pending > 0) {
                if (b < m_low || b > m_high)
                    return false;
                m_low = 0x80;
                m_high = 0xBF;
                --m_pending;
                continue;
            }
            if (b < 0x80)
                continue;
            m_low = 0x80;
            m_high = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                m_pending = 1;
                ++m_twoByte;
                continue;
            }
            if (b >= 0xE0 && b <= 0xEF) {
                m_pending = 2;
                if (b == 0xE0)
                    m_low = 0xA0; // no overlong forms
                else if (b == 0xED)
                    m_high = 0x9F; // no surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_pending = 3;
                if (b == 0xF0)
                    m_low = 0x90;
                else if (b == 0xF4)
                    m_high = 0x8F; // nothing past U+10FFFF
            } else {
                return false;
            }
            ++m_longer;
        }
        return true;
    }
    // Evidence that holds for the code page the text would be read in
    // otherwise: in GBK and Big5 a run of two bytes is often well-formed
    // UTF-8 by chance (鸭 is D1 BC, which reads as Ѽ), a run of three far
    // more rarely; in 1252 any non-ASCII sequence that passes is telling.
    bool convincing(int codePage) const {
        if (codePage == 936 || codePage == 950)
            return m_longer > 0;
        return m_twoByte + m_longer > 0;
    }

private:
    int m_pending = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    qint64 m_twoByte = 0;
    qint64 m_longer = 0;
};

// A file without a mark is taken as UTF-8 when all of it is well-formed
// UTF-8 with evidence that holds for the window's code page: shop systems
// and spreadsheet programs write UTF-8 CSV without the mark as often as with
// it. The whole file is looked at, however late its first non-ASCII text.
// A device that cannot be read twice (a pipe) is judged by what it shows
// ahead.
bool looksLikeUtf8(QIODevice& device, int codePage, bool peekOnly) {
    Utf8Check check;
    if (peekOnly) {
        const QByteArray head = device.peek(kChunk);
        return check.feed(head.constData(), head.size()) && check.convincing(codePage);
    }
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(chunk.data(), kChunk);
        if (got <= 0)
            break;
        if (!check.feed(chunk.constData(), got))
            return false;
    }
    return check.convincing(codePage);
}

} // namespace

CStdioFileEx::CStdioFileEx(int ansiCodePage)
    : m_ansiCodePage(ansiCodePage), m_ansiCodec(codecForCodePage(ansiCodePage)) {}

CStdioFileEx::~CStdioFileEx() = default;

void CStdioFileEx::applyProbe(const QByteArray& firstBytes) {
    if (firstBytes.size() < 2)
        return;
    const auto b0 = static_cast<unsigned char>(firstBytes[0]);
    const auto b1 = static_cast<unsigned char>(firstBytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) {
        utf16 = true;
    } else if (b0 == 0xEF && b1 == 0xBB) {
        codePage = 65001;
        m_utf8Mark = true;
    }
}

void CStdioFileEx::ProbeEncoding(const QString& path) {
    utf16 = false;
    m_utf8Mark = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    applyProbe(file.read(2));
    if (!utf16 && !m_utf8Mark && file.seek(0) && looksLikeUtf8(file, m_ansiCodePage, false))
        codePage = 65001;
}

bool CStdioFileEx::Open(const QString& path, QIODevice::OpenMode mode) {
    Close();
    utf16 = false;
    if (mode & QIODevice::WriteOnly) {
        m_error = QStringLiteral("only reading is supported");
        return false;
    }
    const bool text = mode & QIODevice::Text;
    if (text)
        ProbeEncoding(path);
    auto file = std::make_unique<QFile>(path);
    // The device itself always reads raw bytes: the text mode's CR LF rule is
    // applied here, identically on every platform.
    if (!file->open(QIODevice::ReadOnly)) {
        m_error = file->errorString();
        return false;
    }
    m_device = std::move(file);
    m_text = text && !utf16;
    return true;
}

bool CStdioFileEx::Open(std::unique_ptr<QIODevice> device, bool text) {
    Close();
    utf16 = false;
    if (!device || !device->isReadable()) {
        m_error = QStringLiteral("device not readable");
        return false;
    }
    m_utf8Mark = false;
    if (text) {
        applyProbe(device->peek(2));
        if (!utf16 && !m_utf8Mark && looksLikeUtf8(*device, m_ansiCodePage, true))
            codePage = 65001;
    }
    m_device = std::move(device);
    m_text = text && !utf16;
    return true;
}

qint64 CStdioFileEx::size() const {
    return m_device && !m_device->isSequential() ? m_device->size() : 0;
}

void CStdioFileEx::Close() {
    m_device.reset();
    m_buffer.clear();
    m_bufferPos = 0;
    m_position = 0;
    m_eof = false;
    m_readError = false;
    m_notText = false;
}

void CStdioFileEx::fail(const QString& why) {
    m_readError = true;
    m_error = why;
}

// Reads the next chunk into the buffer, keeping what is not handed out yet.
// False when nothing more can be had (end of file or an error).
bool CStdioFileEx::fill() {
    if (m_eof || m_readError)
        return false;
    if (m_bufferPos > 0) {
        m_buffer.remove(0, m_bufferPos);
        m_bufferPos = 0;
    }
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    const qint64 got = m_device->read(m_buffer.data() + old, kChunk);
    if (got < 0) {
        m_buffer.resize(old);
        fail(m_device->errorString().isEmpty() ? QStringLiteral("read error") : m_device->errorString());
        return false;
    }
    m_buffer.resize(old + got);
    if (got == 0) {
        // A pipe or socket may simply have nothing yet: wait for it once.
        if (m_device->isSequential() && m_device->waitForReadyRead(30000))
            return fill();
        m_eof = true;
        return false;
    }
    return true;
}

// Takes the bytes up to and including the next line feed (a byte 0A in 8-bit
// files, a unit 000A in UTF-16 files), or the rest of the file. False when
// there was nothing left.
bool CStdioFileEx::readRawLine(QByteArray& raw, char16_t unitLf) {
    raw.clear();
    qsizetype scanFrom = m_bufferPos;
    for (;;) {
        const char* begin = m_buffer.constData();
        const qsizetype end = m_buffer.size();
        if (!unitLf) {
            const void* hit = std::memchr(begin + scanFrom, '\n', size_t(end - scanFrom));
            if (hit) {
                const qsizetype stop = static_cast<const char*>(hit) - begin + 1;
                raw = m_buffer.mid(m_bufferPos, stop - m_bufferPos);
                m_bufferPos = stop;
                break;
            }
            scanFrom = end;
        } else {
            qsizetype i = scanFrom;
            for (; i + 1 < end; i += 2) {
                if (begin[i] == '\n' && begin[i + 1] == 0)
                    break;
            }
            if (i + 1 < end) {
                raw = m_buffer.mid(m_bufferPos, i + 2 - m_bufferPos);
                m_bufferPos = i + 2;
                break;
            }
            scanFrom = i; // an odd byte at the end stays for the next chunk
        }
        if (end - m_bufferPos > kMaxLineBytes) {
            fail(QStringLiteral("line too long"));
            m_notText = true;
            return false;
        }
        const qsizetype consumedBefore = m_bufferPos;
        if (!fill()) {
            if (m_readError)
                return false;
            // End of file: the rest is the last line. An odd byte left over
            // in a UTF-16 file is not a whole character and is dropped.
            qsizetype rest = m_buffer.size() - m_bufferPos;
            if (unitLf)
                rest &= ~qsizetype(1);
            if (rest <= 0)
                return false;
            raw = m_buffer.mid(m_bufferPos, rest);
            m_bufferPos = m_buffer.size();
            break;
        }
        scanFrom -= consumedBefore; // fill() moved the kept bytes to the front
    }
    m_position += raw.size();
    return true;
}

QString CStdioFileEx::decode8Bit(const char* data, qsizetype size) const {
    if (codePage == 65001)
        return QString::fromUtf8(data, size);
    QTextCodec* codec = m_ansiCodec;
    if (codePage != -1 && codePage != m_ansiCodePage)
        codec = codecForCodePage(codePage);
    return codec->toUnicode(data, int(size));
}

bool CStdioFileEx::skipBytes(qsizetype count) {
    while (m_buffer.size() - m_bufferPos < count) {
        if (!fill())
            break;
    }
    const qsizetype n = std::min(count, m_buffer.size() - m_bufferPos);
    m_bufferPos += n;
    m_position += n;
    return !m_readError;
}

bool CStdioFileEx::restIsPadding() {
    for (;;) {
        const char* p = m_buffer.constData() + m_bufferPos;
        const qsizetype n = m_buffer.size() - m_bufferPos;
        if (std::any_of(p, p + n, [](char c) { return c != 0; }))
            return false;
        m_position += n;
        m_bufferPos = m_buffer.size();
        if (!fill())
            return !m_readError;
    }
}

// Cuts what is not text from a raw line (unit: 1 for 8-bit, 2 for UTF-16
// bytes): NUL bytes that pad the file to its end, and a final DOS
// end-of-file character (0x1A). False when nothing is left of the line; a
// NUL inside the text is a binary file and fails the read.
bool CStdioFileEx::cutFileEnd(QByteArray& raw, int unit) {
    qsizetype nul = -1;
    for (qsizetype i = 0; i + unit <= raw.size(); i += unit) {
        if (raw[i] == 0 && raw[i + unit - 1] == 0) {
            nul = i;
            break;
        }
    }
    bool last = unit == 1 ? !raw.endsWith('\n') : !raw.endsWith(QByteArrayView("\n\0", 2));
    if (nul >= 0) {
        const bool zeros = std::all_of(raw.cbegin() + nul, raw.cend(), [](char c) { return c == 0; });
        if (!zeros || !restIsPadding()) {
            // Text files hold no NUL character: this is a binary file.
            if (!m_readError) {
                fail(QStringLiteral("not a text file"));
                m_notText = true;
            }
            return false;
        }
        raw.truncate(nul);
        m_eof = true;
        last = true;
    }
    if (last) {
        const QByteArray eofMark = unit == 1 ? QByteArray("\x1A") : QByteArray("\x1A\0", 2);
        while (raw.endsWith(eofMark))
            raw.chop(unit);
    }
    return !raw.isEmpty() || !last;
}

bool CStdioFileEx::ReadString(QString& line) {
    line.clear();
    m_lineEnd = {};
    if (!m_device || m_readError)
        return false;
    QByteArray raw;
    // Line ends that went before the rule below saw the line.
    bool lfGone = false;   // UTF-16: the LF that ended the raw line
    bool textCrLf = false; // 8-bit text mode: a CR LF that reached the line as LF
    if (utf16) {
        if (m_position == 0 && !skipBytes(2)) // the mark
            return false;
        if (!readRawLine(raw, u'\n') || !cutFileEnd(raw, 2))
            return false;
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16LE units are taken as they are");
        line = QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
        if (line.endsWith(u'\n')) {
            line.chop(1);
            lfGone = true;
        }
    } else {
        const bool atStart = m_position == 0;
        if (!readRawLine(raw, 0))
            return false;
        qsizetype skip = atStart && codePage == 65001 && m_utf8Mark ? 3 : 0;
        skip = std::min(skip, raw.size());
        raw.remove(0, skip);
        if (!cutFileEnd(raw, 1))
            return false;
        // Text mode: the CR LF pair that ends the line reaches it as one LF.
        if (m_text && raw.endsWith("\r\n")) {
            raw.remove(raw.size() - 2, 1);
            textCrLf = true;
        }
        line = decode8Bit(raw.constData(), raw.size());
    }
    const QStringView dropped = dropLineEnd(line);
    // What the file itself held after the line: the text mode's LF stands
    // for a CR LF, and the LF of a UTF-16 line went before the rule.
    if (textCrLf)
        m_lineEnd = dropped.size() == 2 ? u"\r\r\n" : dropped.isEmpty() ? u"" : u"\r\n";
    else if (lfGone)
        m_lineEnd = dropped.isEmpty() ? u"\n" : u"\r\n";
    else
        m_lineEnd = dropped;
    return true;
}

} // namespace velmora::files
