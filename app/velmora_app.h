// SPDX-License-Identifier: MIT
#pragma once
// The application: prepares the process, opens the settings store, applies
// the stored user interface language and runs the main window until it
// closes.

#include "app/start_link.h"
#include "settings/language.h"

#include <QLocale>

namespace velmora {

class CVelmoraApp {
public:
    // The language the stored "Language" value and the system locale give;
    // also makes it the process's active language.
    static UiLanguage applyStoredLanguage(const QLocale& system = QLocale::system());

    // Runs the whole program; returns false, as the program then ends.
    // `link` is the link the command line names, chosen in the window.
    bool InitInstance(const StartLink& link = StartLink());
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode = 0;
};

} // namespace velmora
