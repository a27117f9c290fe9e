// SPDX-License-Identifier: MIT
#include "tools/scale-sim/framelog.h"

namespace velmora::sim {

// Truncate drops the log of an earlier run, and Unbuffered hands each write straight to the
// system, which received() relies on.
bool FrameLog::open(const QString& path, QString* error) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

// A connection that sent nothing leaves no empty line, because the break is written only when the
// current line holds something.
void FrameLog::connectionStarted() {
    if (!m_file.isOpen() || m_atLineStart)
        return;
    m_file.write("\n");
    m_atLineStart = true;
}

void FrameLog::received(const QByteArray& bytes) {
    if (!m_file.isOpen() || bytes.isEmpty())
        return;
    QByteArray out;
    int from = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != 0x02)
            continue;
        out += escapeLogBytes(bytes.mid(from, i - from));
        if (i > from)
            m_atLineStart = false;
        // With an empty log, the bytes 0x02 A 0x02 B give "\x02A", a break and "\x02B": the first
        // STX is already at a line start.
        if (!m_atLineStart)
            out += '\n';
        m_atLineStart = false;
        from = i;
    }
    out += escapeLogBytes(bytes.mid(from));
    if (from < bytes.size())
        m_atLineStart = false;
    // One unbuffered write per delivery: the bytes are in the file before any
    // answer to them is sent.
    m_file.write(out);
}

} // namespace velmora::sim
