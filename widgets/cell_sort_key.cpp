// SPDX-License-Identifier: MIT
#include "widgets/cell_sort_key.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// Turns a cell's text into a kind and a double that a sort can compare. cellSortKey trims the
// text, tries readNumber, then readDate, and otherwise calls it text. Both readers walk the string
// with readDigits, which moves their index forward, and succeed only if the index reaches the end,
// so a promising prefix is not enough.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Digits from `i` on: how many there are, and their value; `i` ends after them.
int readDigits(QStringView s, int& i, int& value) {
    const int start = i;
    value = 0;
    while (i < s.size() && isDigit(s[i])) {
        // The value stops growing after nine digits, which keeps it inside an int, while the count
        // goes on so that callers can refuse by length.
        if (i - start < 9)
            value = value * 10 + (s[i].unicode() - u'0');
        ++i;
    }
    return i - start;
}

bool readNumber(QStringView s, double& value) {
    int i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    // A number is short; a long text is rarely one, and fails at its first
    // character that does not fit.
    QString plain;
    plain.reserve(std::min<qsizetype>(s.size(), 64));
    plain.append(s.left(i));
    // Only the digit counts matter here. The digits themselves are copied to plain, so a number
    // longer than nine digits loses none.
    int ignored = 0;
    const int leading = readDigits(s, i, ignored);
    plain.append(s.mid(i - leading, leading));
    int digits = leading;
    // Thousands separators: only after one to three leading digits, and only
    // in groups of exactly three.
    if (leading >= 1 && leading <= 3) {
        // "1,000" leaves "1000" in plain. "1,0000" fails inside the loop with a group of four;
        // "1,00" is too short to enter it and fails at the end check.
        while (i + 3 < s.size() && s[i] == u',') {
            int j = i + 1;
            if (readDigits(s, j, ignored) != 3)
                return false;
            plain.append(s.mid(i + 1, 3));
            digits += 3;
            i = j;
        }
    }
    if (i < s.size() && s[i] == u'.') {
        plain.append(u'.');
        ++i;
        const int fraction = readDigits(s, i, ignored);
        plain.append(s.mid(i - fraction, fraction));
        digits += fraction;
    }
    // Having no digits at all refuses "+" and ".".
    if (i != s.size() || digits == 0)
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(plain, &ok);
    return ok && std::isfinite(value);
}

bool readDate(QStringView s, double& value) {
    int i = 0, year = 0, month = 0, day = 0;
    if (readDigits(s, i, year) != 4 || i >= s.size())
        return false;
    const QChar separator = s[i];
    if (separator != u'-' && separator != u'/' && separator != u'.')
        return false;
    ++i;
    const int monthDigits = readDigits(s, i, month);
    if (monthDigits < 1 || monthDigits > 2 || i >= s.size() || s[i] != separator)
        return false;
    ++i;
    const int dayDigits = readDigits(s, i, day);
    if (dayDigits < 1 || dayDigits > 2)
        return false;
    // QDate knows the month lengths, so 2023-2-30 is refused.
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    int seconds = 0;
    if (i < s.size()) {
        if (s[i] != u' ' && s[i] != u'T')
            return false;
        ++i;
        int hour = 0, minute = 0, second = 0;
        const int hourDigits = readDigits(s, i, hour);
        if (hourDigits < 1 || hourDigits > 2 || i >= s.size() || s[i] != u':')
            return false;
        ++i;
        if (readDigits(s, i, minute) != 2)
            return false;
        if (i < s.size()) {
            if (s[i] != u':')
                return false;
            ++i;
            if (readDigits(s, i, second) != 2 || i != s.size())
                return false;
        }
        if (!QTime::isValid(hour, minute, second))
            return false;
        seconds = hour * 3600 + minute * 60 + second;
    }
    // Whole seconds: the next day is 86400 more, and 01:00 adds 3600, so a bare date sorts with
    // midnight.
    value = double(date.toJulianDay()) * 86400.0 + seconds;
    return true;
}

} // namespace

CellSortKey cellSortKey(QStringView text) {
    const QStringView s = text.trimmed();
    CellSortKey key;
    if (s.isEmpty())
        return key;
    // Number first: "2024.5" is a number, while "2024.1.5" stops at its second point and goes on
    // to readDate.
    if (readNumber(s, key.value)) {
        key.kind = CellSortKey::Number;
    } else if (readDate(s, key.value)) {
        key.kind = CellSortKey::Date;
    } else {
        key.kind = CellSortKey::Text;
        // readNumber may have written a value before it failed.
        key.value = 0.0;
    }
    return key;
}

} // namespace velmora
