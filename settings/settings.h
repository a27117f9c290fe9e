// SPDX-License-Identifier: MIT
#pragma once
// The settings store: a handful of signed 32-bit integers per user (and a
// few texts: the path of a serial device typed by the operator, the Scales
// window's list and column widths), all in the
// section "[SET]", kept by QSettings in the native format (the registry on
// Windows, an INI file under the per-user config folder elsewhere) under the
// organisation "Velmora" and an application name equal to the executable's
// file name without its extension.

#include <QString>
#include <array>
#include <cstdint>
#include <utility>

namespace velmora {

class Settings {
public:
    static constexpr const char* Section = "[SET]";
    static constexpr const char* KeyWord = "Velmora";

    // Sets the organisation name (the key word) and the application name (the
    // executable's base name) once at start-up, before the first read.
    static void initialise(const QString& executablePath);

    // The stored value, or fallback when the key is absent or not an integer.
    static int readInt(const char* key, int fallback);
    // Creates or replaces the value at once; the result is not reported.
    static void writeInt(const char* key, int value);
    // A text value (the one setting that is not a number), empty when absent.
    static QString readText(const char* key);
    // An empty text removes the value.
    static void writeText(const char* key, const QString& value);
};

// One setting of the section "[SET]": its key, its type (int or QString) and
// the value it has while the store holds none. Every setting is declared
// once, in the namespace settings below; code reads and writes it through
// that declaration, never by its key.
template <typename T> class SettingValue {
public:
    constexpr SettingValue(const char* key, T defaultValue)
        : m_key(key), m_default(std::move(defaultValue)) {}

    const char* key() const { return m_key; }
    const T& defaultValue() const { return m_default; }

    // The stored value; the default when the key is absent (or, for a
    // number, not one).
    T get() const;
    // Creates or replaces the value at once (an empty text removes it).
    void set(const T& value) const;

private:
    const char* m_key;
    T m_default;
};

template <> inline int SettingValue<int>::get() const {
    return Settings::readInt(m_key, m_default);
}
template <> inline void SettingValue<int>::set(const int& value) const {
    Settings::writeInt(m_key, value);
}
template <> inline QString SettingValue<QString>::get() const {
    const QString stored = Settings::readText(m_key);
    return stored.isEmpty() ? m_default : stored;
}
template <> inline void SettingValue<QString>::set(const QString& value) const {
    Settings::writeText(m_key, value);
}

namespace settings {
// -1 none, 0 follow the system, 2052, 3076, 1033
inline const SettingValue<int> language{"Language", -1};
// 0 serial, anything else network
inline const SettingValue<int> linkMode{"CMODE", 0};
// index in the serial port list
inline const SettingValue<int> port{"PORT", 0};
// a serial device opened by its path; empty: the entry "PORT" of the list
inline const SettingValue<QString> portPath{"PORTPATH", QString()};
// index in the baud rate list
inline const SettingValue<int> baud{"BPS", 1};
// the scale's address, first octet lowest (packAddress); 192.168.0.0
inline const SettingValue<int> connectIp{"ConnectIP", 43200};
// the scale's TCP port
inline const SettingValue<int> ipPort{"IPPort", 55555};
// index in the local address list of the scale search
inline const SettingValue<int> searchAddress{"DEFAULTHISTIP", 0};
// milliseconds a TCP connect to the scale may take before it is given up
inline const SettingValue<int> connectTimeout{"ConnectTimeout", 5000};
// the Scales window: its size in pixels (0: the size it opens with) and the
// widths of the columns of its list and of its history, comma-separated
// pixels in column order (empty: the widths it opens with)
inline const SettingValue<int> scalesWidth{"ScalesWidth", 0};
inline const SettingValue<int> scalesHeight{"ScalesHeight", 0};
inline const SettingValue<QString> scalesColumns{"ScalesColumns", QString()};
inline const SettingValue<QString> historyColumns{"HistoryColumns", QString()};
// the list of scales the Scales window last opened or saved; empty: scales.csv
// in the user's data folder
inline const SettingValue<QString> scalesList{"ScalesList", QString()};
} // namespace settings

// "ConnectIP": the four octets a.b.c.d as the int32 whose lowest byte is a and
// whose highest byte is d (negative when d >= 128), and back.
int32_t packAddress(const std::array<uint8_t, 4>& octets);
std::array<uint8_t, 4> unpackAddress(int32_t value);

} // namespace velmora
