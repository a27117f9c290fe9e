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
// otherwise one final CR or LF goes.
void dropLineEnd(QString& line) {
    const qsizetype n = line.size();
    if (n >= 2 && line.at(n - 2) == u'\r' && line.at(n - 1) == u'\n')
        line.chop(2);
    else if (n >= 1 && (line.at(n - 1) == u'\r' || line.at(n - 1) == u'\n'))
        line.chop(1);
}

// Streams through UTF-8 validation: false at the first byte that cannot
// belong to well-formed UTF-8; multiByte records whether any non-ASCII
// sequence was seen. A sequence cut by the end of the data counts as good.
class Utf8Check {
public:
    bool feed(const char* data, qsizetype size) {
        for (qsizetype i = 0; i < size; ++i) {
            const auto b = static_cast<unsigned char>(data[i]);
            if (m_pending > 0) {
                if ((b & 0xC0) != 0x80)
                    return false;
                --m_pending;
                continue;
            }
            if (b < 0x80)
                continue;
            if (b >= 0xC2 && b <= 0xDF)
                m_pending = 1;
            else if (b >= 0xE0 && b <= 0xEF)
                m_pending = 2;
            else if (b >= 0xF0 && b <= 0xF4)
                m_pending = 3;
            else
                return false;
            m_multiByte = true;
        }
        return true;
    }
    bool multiByte() const { return m_multiByte; }

private:
    int m_pending = 0;
    bool m_multiByte = false;
};

// A file without a mark is taken as UTF-8 when what it holds is well-formed
// UTF-8 with at least one non-ASCII character: shop systems and spreadsheet
// programs write UTF-8 CSV without the mark as often as with it, and text in
// GBK, Big5 or 1252 practically never passes the check. Only the first
// kUtf8ScanBytes are looked at.
constexpr qint64 kUtf8ScanBytes = 8 * 1024 * 1024;

bool looksLikeUtf8(QIODevice& device, bool peekOnly) {
    Utf8Check check;
    if (peekOnly) {
        const QByteArray head = device.peek(kChunk);
        return check.feed(head.constData(), head.size()) && check.multiByte();
    }
    qint64 seen = 0;
    QByteArray chunk;
    while (seen < kUtf8ScanBytes) {
        chunk = device.read(kChunk);
        if (chunk.isEmpty())
            break;
        if (!check.feed(chunk.constData(), chunk.size()))
            return false;
        seen += chunk.size();
    }
    return check.multiByte();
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
        bUtf16 = true;
    } else if (b0 == 0xEF && b1 == 0xBB) {
        nCodePage = 65001;
        m_utf8Mark = true;
    }
}

void CStdioFileEx::ProbeEncoding(const QString& path) {
    bUtf16 = false;
    m_utf8Mark = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    applyProbe(file.read(2));
    if (!bUtf16 && !m_utf8Mark && file.seek(0) && looksLikeUtf8(file, false))
        nCodePage = 65001;
}

bool CStdioFileEx::Open(const QString& path, QIODevice::OpenMode mode) {
    Close();
    bUtf16 = false;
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
    m_text = text && !bUtf16;
    return true;
}

bool CStdioFileEx::Open(std::unique_ptr<QIODevice> device, bool text) {
    Close();
    bUtf16 = false;
    if (!device || !device->isReadable()) {
        m_error = QStringLiteral("device not readable");
        return false;
    }
    m_utf8Mark = false;
    if (text) {
        applyProbe(device->peek(2));
        if (!bUtf16 && !m_utf8Mark && looksLikeUtf8(*device, true))
            nCodePage = 65001;
    }
    m_device = std::move(device);
    m_text = text && !bUtf16;
    return true;
}

void CStdioFileEx::Close() {
    m_device.reset();
    m_buffer.clear();
    m_bufferPos = 0;
    m_position = 0;
    m_eof = false;
    m_readError = false;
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
    if (nCodePage == 65001)
        return QString::fromUtf8(data, size);
    QTextCodec* codec = m_ansiCodec;
    if (nCodePage != -1 && nCodePage != m_ansiCodePage)
        codec = codecForCodePage(nCodePage);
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

bool CStdioFileEx::ReadString(QString& line) {
    line.clear();
    if (!m_device || m_readError)
        return false;
    QByteArray raw;
    if (bUtf16) {
        if (m_position == 0 && !skipBytes(2)) // the mark
            return false;
        if (!readRawLine(raw, u'\n'))
            return false;
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16LE units are taken as they are");
        line = QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
        if (line.endsWith(u'\n'))
            line.chop(1);
    } else {
        const bool atStart = m_position == 0;
        if (!readRawLine(raw, 0))
            return false;
        // Text mode: the CR LF pair that ends the line reaches it as one LF.
        if (m_text && raw.endsWith("\r\n"))
            raw.remove(raw.size() - 2, 1);
        qsizetype skip = atStart && nCodePage == 65001 && m_utf8Mark ? 3 : 0;
        skip = std::min(skip, raw.size());
        line = decode8Bit(raw.constData() + skip, raw.size() - skip);
    }
    if (line.contains(QChar(0))) {
        // Text files hold no NUL character: this is a binary file.
        fail(QStringLiteral("not a text file"));
        line.clear();
        return false;
    }
    dropLineEnd(line);
    return true;
}

} // namespace velmora::files
