// SPDX-License-Identifier: MIT
#include "settings/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace velmora {
namespace {

QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}

QString keyPath(const char* key) {
    return QString::fromLatin1(Settings::Section) + '/' + QLatin1String(key);
}

} // namespace

void Settings::initialise(const QString& executablePath) {
    QCoreApplication::setOrganizationName(QString::fromLatin1(KeyWord));
    QCoreApplication::setApplicationName(QFileInfo(executablePath).completeBaseName());
}

int Settings::readInt(const char* key, int fallback) {
    const QVariant value = store().value(keyPath(key));
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok)
        return fallback;
    // The Windows registry keeps REG_DWORD; an INI file may hold anything, so
    // out-of-range values wrap as a DWORD read back as int32 would.
    return static_cast<int32_t>(static_cast<uint32_t>(number));
}

void Settings::writeInt(const char* key, int value) {
    QSettings s = store();
    const QString path = keyPath(key);
    // Every transfer writes the link settings, mostly unchanged; writing the
    // store anew each time (a new file, flushed to the disk, renamed) cost a
    // read as much as a thousand records.
    const QVariant stored = s.value(path);
    bool ok = false;
    if (stored.isValid() && stored.toString() == QString::number(value) && (stored.toLongLong(&ok), ok))
        return;
    s.setValue(path, value);
    s.sync();
}

QString Settings::readText(const char* key) {
    const QVariant value = store().value(keyPath(key));
    return value.isValid() ? value.toString() : QString();
}

void Settings::writeText(const char* key, const QString& value) {
    QSettings s = store();
    const QString path = keyPath(key);
    const QVariant stored = s.value(path);
    if (value.isEmpty() ? !stored.isValid() : (stored.isValid() && stored.toString() == value))
        return;
    if (value.isEmpty())
        s.remove(path);
    else
        s.setValue(path, value);
    s.sync();
}

int32_t packAddress(const std::array<uint8_t, 4>& octets) {
    const uint32_t v = uint32_t(octets[0]) | uint32_t(octets[1]) << 8 | uint32_t(octets[2]) << 16 |
                       uint32_t(octets[3]) << 24;
    return static_cast<int32_t>(v);
}

std::array<uint8_t, 4> unpackAddress(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace velmora
