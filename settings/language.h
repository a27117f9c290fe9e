// SPDX-License-Identifier: MIT
#pragma once
// The user interface language and the locale that go with it.
//
// The stored "Language" value picks one of the three window languages:
// 2052 simplified Chinese, 3076 traditional Chinese, 1033 English. Without a
// stored language (-1) the system locale decides; 0 keeps a Chinese system
// locale and switches any other to English. The locale also decides the 8-bit
// code page used for the delete frame and for 8-bit CSV files.

#include <QLocale>

namespace velmora {

namespace language_ids {
inline constexpr int SimplifiedChinese = 2052;
inline constexpr int TraditionalChinese = 3076;
inline constexpr int English = 1033;
} // namespace language_ids

struct UiLanguage {
    int id = language_ids::English; // which layout and string table load
    QLocale locale;                 // dates, number formats
    bool localeChanged = false;     // false: the system's locale stays the default
    int codePage = 1252;            // 936, 950 or 1252
};

// The window language for a locale: Chinese of mainland China and Singapore
// 2052, of Taiwan, Hong Kong and Macao (or in traditional script) 3076,
// anything else 1033.
int languageForLocale(const QLocale& locale);
// The Windows ANSI code page of the locale, limited to the three the program
// knows: 936, 950, else 1252.
int codePageForLocale(const QLocale& locale);
// Whether the locale is one of the five Chinese locales (2052, 1028, 3076,
// 4100, 5124).
bool isChineseLocale(const QLocale& locale);
// The locale of a Windows locale identifier, or a C locale when it is unknown.
bool localeForLcid(int lcid, QLocale* locale);

// Applies the rules for the stored "Language" value to the system locale.
UiLanguage chooseLanguage(int stored, const QLocale& system);

// The process-wide choice, made once at start-up.
void setActiveLanguage(const UiLanguage& language);
// The 8-bit code page of the active language. The window keeps the language
// it was made with and takes the code page of the delete frame and of the
// CSV reader from there.
int activeCodePage();

} // namespace velmora
