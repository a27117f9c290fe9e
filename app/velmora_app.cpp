// SPDX-License-Identifier: MIT
#include "app/velmora_app.h"

#include "app/velmora_dlg.h"
#include "settings/settings.h"

#include <QCoreApplication>

namespace velmora {

UiLanguage CVelmoraApp::applyStoredLanguage(const QLocale& system) {
    const int stored = settings::language.get();
    const UiLanguage language = chooseLanguage(stored, system);
    setActiveLanguage(language);
    return language;
}

bool CVelmoraApp::InitInstance(const StartLink& link) {
    // Qt starts the socket layer itself where the platform needs it
    // (Windows Sockets on Windows), so there is no start-up step to fail here.
    Settings::initialise(QCoreApplication::applicationFilePath());
    const UiLanguage language = applyStoredLanguage();
    CVelmoraDlg dialog(language);
    if (dialog.OnInitDialog()) {
        dialog.chooseLink(link);
        dialog.exec();
    }
    m_exitCode = 0;
    return false;
}

} // namespace velmora
