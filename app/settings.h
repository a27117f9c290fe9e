#pragma once
// The settings store: a handful of signed 32-bit integers per user (and one
// text, the path of a serial device typed by the operator), all in the
// section "[SET]", kept by QSettings in the native format (the registry on
// Windows, an INI file under the per-user config folder elsewhere) under the
// organisation "Velmora" and an application name equal to the executable's
// file name without its extension.

#include <QString>
#include <array>
#include <cstdint>

namespace velmora {

namespace settings_keys {
inline constexpr const char* Language = "Language"; // -1 none, 0 follow the system, 2052, 3076, 1033
inline constexpr const char* LinkMode = "CMODE";    // 0 serial, anything else network
inline constexpr const char* Port = "PORT";         // index in the serial port list
inline constexpr const char* PortPath = "PORTPATH"; // a serial device opened by its path (text); empty: PORT
inline constexpr const char* Baud = "BPS";          // index in the baud rate list
inline constexpr const char* ConnectIp = "ConnectIP";         // the scale's address, first octet lowest
inline constexpr const char* IpPort = "IPPort";               // the scale's TCP port
inline constexpr const char* SearchAddress = "DEFAULTHISTIP"; // index in the local address list
} // namespace settings_keys

namespace settings_defaults {
inline constexpr int Language = -1;
inline constexpr int LinkMode = 0;
inline constexpr int Port = 0;
inline constexpr int Baud = 1;
inline constexpr int ConnectIp = 43200; // 192.168.0.0
inline constexpr int IpPort = 55555;
inline constexpr int SearchAddress = 0;
} // namespace settings_defaults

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

// "ConnectIP": the four octets a.b.c.d as the int32 whose lowest byte is a and
// whose highest byte is d (negative when d >= 128), and back.
int32_t packAddress(const std::array<uint8_t, 4>& octets);
std::array<uint8_t, 4> unpackAddress(int32_t value);

} // namespace velmora
