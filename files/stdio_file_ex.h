// SPDX-License-Identifier: MIT
#pragma once
// CStdioFileEx reads a text file line by line and hands each line over as
// UTF-16 without its line end, whatever the file's encoding. The encoding is
// worked out from the first two bytes: FF FE is UTF-16 little-endian, EF BB is
// UTF-8 (its three-byte mark is skipped). A file without a mark is read as
// UTF-8 when all of it is well-formed UTF-8 with evidence that holds for the
// caller's code page (in 936 and 950 a three-byte sequence, in 1252 any
// non-ASCII one); anything else is 8-bit text in that code page (936, 950 or
// 1252, from the UI locale). NUL bytes that pad the file to its end and a
// final DOS end-of-file character (0x1A) are not text and end the file.
//
// 8-bit files are read the way a Windows text-mode stream reads them: a CR LF
// pair reaches the line as a single LF. UTF-16 files are read as raw 16-bit
// units. Lines of any length are read whole.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

class QTextCodec;

namespace velmora::files {

class CStdioFileEx {
public:
    // ansiCodePage stands for the system's 8-bit code page (what codePage -1
    // means); 936, 950 and 1252 are known, anything else falls back to 1252.
    explicit CStdioFileEx(int ansiCodePage = 1252);
    ~CStdioFileEx();
    CStdioFileEx(const CStdioFileEx&) = delete;
    CStdioFileEx& operator=(const CStdioFileEx&) = delete;

    // Clears utf16, then looks at the first two bytes of the file. Silent
    // when the file cannot be read: the 8-bit defaults stay.
    void ProbeEncoding(const QString& path);

    // Opens the file for reading. With QIODevice::Text the encoding is probed
    // first and a UTF-16 file is read in binary mode. Only reading is
    // supported: a mode with WriteOnly fails. False when the file cannot be
    // opened (errorString() says why).
    bool Open(const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Text);

    // Reads from an already opened device instead of a file; the encoding is
    // probed from the device's first two bytes when text is set. Used for
    // streams that are not files and to exercise failing devices.
    bool Open(std::unique_ptr<QIODevice> device, bool text = true);

    // True with the next line; false at the end of the file or on a read
    // error (hasReadError() tells the two apart).
    bool ReadString(QString& line);

    // The line end that the last ReadString removed, as the file holds it
    // ("\r\n", "\n", "\r", or "\r\r\n" in an 8-bit text file); empty for a
    // last line without one. A multi-line CSV field keeps its line breaks
    // exactly.
    QStringView lineEnd() const { return m_lineEnd; }

    // A read failed, or the file is not text (a NUL character, or a line
    // longer than kMaxLineBytes). The lines read so far were good.
    bool hasReadError() const { return m_readError; }
    // The read error is binary data (a NUL character), not a failing device.
    bool isNotText() const { return m_notText; }
    QString errorString() const { return m_error; }

    void Close();
    bool isOpen() const { return m_device != nullptr; }
    // Bytes read so far, and the file's size (0 for a stream of unknown
    // size): how far a reader is through the file.
    qint64 position() const { return m_position; }
    qint64 size() const;

    bool utf16 = false;
    int codePage = -1; // -1: the ANSI code page given at construction; 65001 for UTF-8

    // A goods file has no business holding a single line this long; past it
    // the file is treated as unreadable instead of filling the memory.
    static constexpr qint64 kMaxLineBytes = 64 * 1024 * 1024;

private:
    void applyProbe(const QByteArray& firstBytes);
    bool fill();
    bool skipBytes(qsizetype count);
    bool readRawLine(QByteArray& raw, char16_t unitLf);
    bool restIsPadding();
    bool cutFileEnd(QByteArray& raw, int unit);
    void fail(const QString& why);
    QString decode8Bit(const char* data, qsizetype size) const;

    std::unique_ptr<QIODevice> m_device;
    int m_ansiCodePage;
    QTextCodec* m_ansiCodec = nullptr;
    bool m_text = true;
    bool m_utf8Mark = false; // the file begins with EF BB, whose three bytes are skipped
    bool m_readError = false;
    bool m_notText = false;
    bool m_eof = false;
    qint64 m_position = 0; // bytes handed out so far, i.e. the stream position
    QByteArray m_buffer;   // read ahead from the device
    qsizetype m_bufferPos = 0;
    QString m_error;
    QStringView m_lineEnd; // a literal, never a view into a line
};

} // namespace velmora::files
