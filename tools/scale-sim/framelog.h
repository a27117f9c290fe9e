// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velmora::sim {

// How the frame log writes bytes: printable ASCII (0x20-0x7E) stands for
// itself, a backslash is doubled, every other byte is \xNN in lower-case hex.
// So "\x02SSG1,A\X2C1\r\n" plus its zero byte is logged as
// \x02SSG1,A\\X2C1\x0d\x0a\x00. Header-only so tests can build the expected
// log lines from the frames they expect the program to send.
inline QByteArray escapeLogBytes(const QByteArray& bytes) {
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c <= 0x7e) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

// The log of everything the simulator receives. Every STX starts a new line,
// and so does every new connection, so a line holds one frame from its STX
// on, together with whatever came after its LF before the next STX (the zero
// byte after a record frame). Bytes are written as soon as they arrive, before
// any answer to them goes out, so a test that has its answer can read the
// frame. The last line has no line break until the next frame starts it.
class FrameLog {
public:
    bool open(const QString& path, QString* error);
    void connectionStarted();
    void received(const QByteArray& bytes);

private:
    QFile m_file;
    bool m_atLineStart = true;
};

} // namespace velmora::sim
