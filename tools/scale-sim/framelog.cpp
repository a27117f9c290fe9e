#include "tools/scale-sim/framelog.h"

namespace velmora::sim {

bool FrameLog::open(const QString& path, QString* error) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file_.errorString());
        return false;
    }
    return true;
}

void FrameLog::connectionStarted() {
    if (!file_.isOpen() || atLineStart_)
        return;
    file_.write("\n");
    atLineStart_ = true;
}

void FrameLog::received(const QByteArray& bytes) {
    if (!file_.isOpen() || bytes.isEmpty())
        return;
    QByteArray out;
    int from = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != 0x02)
            continue;
        out += escapeLogBytes(bytes.mid(from, i - from));
        if (i > from)
            atLineStart_ = false;
        if (!atLineStart_)
            out += '\n';
        atLineStart_ = false;
        from = i;
    }
    out += escapeLogBytes(bytes.mid(from));
    if (from < bytes.size())
        atLineStart_ = false;
    // One unbuffered write per delivery: the bytes are in the file before any
    // answer to them is sent.
    file_.write(out);
}

} // namespace velmora::sim
