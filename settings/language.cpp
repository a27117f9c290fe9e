// SPDX-License-Identifier: MIT
#include "settings/language.h"

namespace velmora {
namespace {

// Turns a stored language number and the system locale into one UiLanguage, and holds the active
// one for the process. chooseLanguage settles the locale first and derives both the window
// language and the code page from it, so the two agree. The active value is filled on first use as
// if nothing were stored (-1), until setActiveLanguage replaces it.
UiLanguage& activeStorage() {
    static UiLanguage language = chooseLanguage(-1, QLocale::system());
    return language;
}

bool isTraditionalTerritory(QLocale::Territory t) {
    return t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao;
}

} // namespace

bool isChineseLocale(const QLocale& locale) {
    if (locale.language() != QLocale::Chinese)
        return false;
    const auto t = locale.territory();
    return t == QLocale::China || t == QLocale::Singapore || isTraditionalTerritory(t);
}

int languageForLocale(const QLocale& locale) {
    if (locale.language() != QLocale::Chinese)
        return language_ids::English;
    // Territory wins over script: Hong Kong in simplified script still gives 3076. The script test
    // catches traditional Chinese used elsewhere.
    if (isTraditionalTerritory(locale.territory()) || locale.script() == QLocale::TraditionalHanScript)
        return language_ids::TraditionalChinese;
    return language_ids::SimplifiedChinese;
}

int codePageForLocale(const QLocale& locale) {
    if (locale.language() != QLocale::Chinese)
        return 1252;
    return languageForLocale(locale) == language_ids::TraditionalChinese ? 950 : 936;
}

bool localeForLcid(int lcid, QLocale* locale) {
    switch (lcid) {
    case 2052:
        *locale = QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
        return true;
    case 1028:
        *locale = QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
        return true;
    case 3076:
        *locale = QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong);
        return true;
    case 4100:
        *locale = QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::Singapore);
        return true;
    case 5124:
        *locale = QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Macao);
        return true;
    case 1033:
        *locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return true;
    default:
        // *locale keeps what the caller put there, so the result must be checked before using it.
        return false;
    }
}

UiLanguage chooseLanguage(int stored, const QLocale& system) {
    UiLanguage result;
    QLocale locale = system;
    if (stored == 0) {
        // Follow a Chinese system; any other becomes English (United States).
        if (!isChineseLocale(system)) {
            // A Chinese locale outside the five territories also lands here, though with -1 it
            // would keep a Chinese window.
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
            result.localeChanged = true;
        }
    } else if (stored != -1) {
        // A language the program does not know leaves the system's choice.
        QLocale chosen;
        // The window language may differ from the stored number: 1028 selects Taiwan, which gives
        // 3076 and code page 950.
        if (localeForLcid(stored, &chosen)) {
            locale = chosen;
            result.localeChanged = true;
        }
    }
    result.locale = locale;
    result.id = languageForLocale(locale);
    result.codePage = codePageForLocale(locale);
    return result;
}

void setActiveLanguage(const UiLanguage& language) {
    activeStorage() = language;
    // Without a change Qt's default is left alone, so a default set by an earlier call stays.
    if (language.localeChanged)
        QLocale::setDefault(language.locale);
}

int activeCodePage() {
    return activeStorage().codePage;
}

} // namespace velmora
