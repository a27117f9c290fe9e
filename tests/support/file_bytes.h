// SPDX-License-Identifier: MIT
// Whole files as bytes, for the tests that make files or check what was
// written.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velmora::test {

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the file hold exactly bytes; false when it could not be written.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace velmora::test
