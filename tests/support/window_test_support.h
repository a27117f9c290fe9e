// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the window tests: a fresh settings store and a window
// whose system services are stand-ins (no real ports, addresses or restarts).

#include "app/velmora_dlg.h"
#include "link/scale_search.h"
#include "link/serial_ports.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace velmora::test {

// Points the settings store at this test's own folder and empties it.
inline void freshStore() {
    Settings::initialise(QStringLiteral("velmora"));
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
              QCoreApplication::applicationName())
        .clear();
}

// Stand-ins for the system: the serial devices, the local addresses, the
// restart and the screen's resolution.
struct FakeSystem {
    QList<SerialDevice> devices;
    // Loopback only: a Search pressed by a test (or by a stray Enter) never
    // probes a real network.
    QList<Ipv4> local{0x7F000015, 0x7F000016}; // 127.0.0.21, 127.0.0.22
    QStringList started;
    QPair<int, int> dpi{96, 96};
    // The window's yes-or-no questions, and the answer each gets.
    QStringList questions;
    bool answer = true;

    FakeSystem() {
        SerialPortDirectory::instance().setLister([this] { return devices; });
        SerialPortDirectory::instance().forgetNumbers();
        setLocalAddressSource([this] { return local; });
    }
    ~FakeSystem() {
        SerialPortDirectory::instance().setLister(SerialDeviceLister());
        setLocalAddressSource(LocalAddressSource());
    }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    WindowServices services() {
        WindowServices s;
        s.startProgram = [this](const QString& program) {
            started << program;
            return true;
        };
        s.screenDpi = [this] { return dpi; };
        s.askYesNo = [this](const QString&, const QString& text) {
            questions << text;
            return answer;
        };
        return s;
    }
};

inline UiLanguage languageOf(int id) {
    return chooseLanguage(id, QLocale(QLocale::English, QLocale::UnitedStates));
}

inline std::unique_ptr<CVelmoraDlg> makeWindow(FakeSystem& system, int language = 1033) {
    auto dlg = std::make_unique<CVelmoraDlg>(languageOf(language), system.services());
    dlg->OnInitDialog();
    return dlg;
}

} // namespace velmora::test
