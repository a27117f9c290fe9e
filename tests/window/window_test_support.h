#pragma once
// Helpers shared by the window tests: a fresh settings store and a window
// whose system services are stand-ins (no real ports, addresses or restarts).

#include "app/settings.h"
#include "app/velmora_dlg.h"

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

struct FakeSystem {
    std::vector<FoundPort> ports;
    std::vector<Ipv4> local{{10, 1, 2, 3}, {192, 168, 7, 20}};
    std::vector<Ipv4> found;
    QStringList started;
    int scans = 0;
    int lastScanPort = -1;
    QPair<int, int> dpi{96, 96};

    WindowServices services() {
        WindowServices s;
        s.enumeratePorts = [this](std::vector<FoundPort>* out) {
            *out = ports;
            return true;
        };
        s.localAddresses = [this] { return local; };
        s.scanNetwork = [this](int port, const Ipv4&) {
            ++scans;
            lastScanPort = port;
            return found;
        };
        s.startProgram = [this](const QString& program) {
            started << program;
            return true;
        };
        s.screenDpi = [this] { return dpi; };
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
