// SPDX-License-Identifier: MIT
#include "files/cell_table.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace velmora::files {

namespace {

// Strips what a format code shows literally or uses for colour, locale and
// conditions, so only the letters that format the value remain.
QString formatLetters(QStringView code) {
    QString out;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') {
            // The scan stops on the closing quote and the outer loop steps past it. An unclosed
            // quote drops the rest of the code.
            while (++i < code.size() && code[i] != u'"') {
            }
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i; // the next character is shown, padded or repeated as it is
        } else if (ch == u'[') {
            while (++i < code.size() && code[i] != u']') {
            }
        } else {
            // Lower case lets the callers test one form of each letter. Digits, separators and
            // semicolons stay in as well.
            out.append(ch.toLower());
        }
    }
    return out;
}

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

// The elapsed-time class of a format code whose first section counts
// hours, minutes or seconds in brackets ([h]:mm), else Number.
FormatClass elapsedClass(QStringView code) {
    // Only the first section decides, so brackets in the sections for negative or zero values have
    // no say.
    QStringView section = code;
    const qsizetype semicolon = code.indexOf(u';');
    if (semicolon >= 0)
        section = code.left(semicolon);
    QChar unit;
    for (qsizetype i = 0; i < section.size(); ++i) {
        // Quoted text is skipped so that a bracket shown literally is not taken for a unit.
        if (section[i] == u'"') {
            while (++i < section.size() && section[i] != u'"') {
            }
        } else if (section[i] == u'[') {
            const qsizetype close = section.indexOf(u']', i);
            if (close < 0)
                break;
            const QString inside = section.mid(i + 1, close - i - 1).toString().toLower();
            // The bracket must hold one letter repeated: [h] and [hh] pass, while [Red] fails and
            // the search goes on behind it. The empty test comes first because inside[0] needs a
            // character.
            if (!inside.isEmpty() && inside.count(inside[0]) == inside.size() &&
                (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's')) {
                unit = inside[0];
                break;
            }
            i = close;
        }
    }
    if (unit.isNull())
        return FormatClass::Number;
    // formatLetters() drops the bracket itself, so what remains are the smaller units beside it:
    // [h]:mm leaves ":mm", which has minutes but no seconds and gives ElapsedHM.
    const QString letters = formatLetters(section);
    const bool minutes = letters.contains(u'm');
    const bool seconds = letters.contains(u's');
    if (unit == u'h')
        return seconds ? FormatClass::ElapsedHMS : minutes ? FormatClass::ElapsedHM : FormatClass::ElapsedH;
    if (unit == u'm')
        return seconds ? FormatClass::ElapsedMS : FormatClass::ElapsedM;
    return FormatClass::ElapsedS;
}

QString elapsedTimeText(double serial, FormatClass format) {
    // The limit keeps the arithmetic within 64 bits: 1e12 days are 8.64e16 seconds. addNumber()
    // takes the empty result as a sign to store a plain number.
    if (!std::isfinite(serial) || std::fabs(serial) > 1e12)
        return QString();
    // Rounded to the smallest unit shown, as the spreadsheet rounds.
    qint64 unitSeconds = 1;
    if (format == FormatClass::ElapsedH)
        unitSeconds = 3600;
    else if (format == FormatClass::ElapsedHM || format == FormatClass::ElapsedM)
        unitSeconds = 60;
    else if (format != FormatClass::ElapsedHMS && format != FormatClass::ElapsedMS &&
             format != FormatClass::ElapsedS)
        return QString();
    // The magnitude is rounded and the sign is added apart, so negative times round like positive
    // ones. For 1.5 in [h]:mm that is 129600 / 60 = 2160 units, a total of 129600 seconds, shown
    // as 36:00.
    const qint64 units = std::llround(std::fabs(serial) * 86400.0 / double(unitSeconds));
    const qint64 total = units * unitSeconds;
    // A small negative value that rounds to zero units gets no sign, so it reads 0:00 and not
    // -0:00.
    const QString sign = serial < 0 && units != 0 ? QStringLiteral("-") : QString();
    // Here m is the minute within the hour. The formats that count in minutes use total / 60
    // instead, which runs on past 59.
    const qint64 h = total / 3600, m = total / 60 % 60, sec = total % 60;
    switch (format) {
    case FormatClass::ElapsedH:
        return sign + QString::number(h);
    case FormatClass::ElapsedHM:
        return sign + QString::number(h) + u':' + twoDigits(int(m));
    case FormatClass::ElapsedHMS:
        return sign + QString::number(h) + u':' + twoDigits(int(m)) + u':' + twoDigits(int(sec));
    case FormatClass::ElapsedM:
        return sign + QString::number(total / 60);
    case FormatClass::ElapsedMS:
        return sign + QString::number(total / 60) + u':' + twoDigits(int(sec));
    // Only ElapsedS gets here, as the classes that are not elapsed times returned before the
    // rounding.
    default:
        return sign + QString::number(total);
    }
}

// The id counts only when there is no code; a code that is present decides alone.
FormatClass classifyFormat(int numFmtId, QStringView code) {
    if (code.isEmpty()) {
        // Built-in formats, including the East Asian ones that Excel in a
        // Chinese locale writes without spelling them out.
        if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31) || numFmtId == 36 ||
            (numFmtId >= 50 && numFmtId <= 58))
            return FormatClass::Date;
        if (numFmtId == 46)
            return FormatClass::ElapsedHMS; // [h]:mm:ss
        if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) || numFmtId == 45 ||
            numFmtId == 47)
            return FormatClass::Time;
        if (numFmtId == 22)
            return FormatClass::DateTime;
        return FormatClass::Number;
    }
    // This must come before the letter tests below, which never see bracketed units: [h]:mm would
    // be left with ":mm" and pass for a month.
    const FormatClass elapsed = elapsedClass(code);
    if (elapsed != FormatClass::Number)
        return elapsed;
    const QString letters = formatLetters(code);
    if (letters.contains(u"general"))
        return FormatClass::Number;
    // Letters from all sections count together here, unlike in elapsedClass(). So h:mm is a time,
    // yyyy-mm a date, and yyyy-mm-dd hh:mm has both.
    const bool time = letters.contains(u'h') || letters.contains(u's');
    // "m" is minutes next to hours or seconds and the month otherwise.
    const bool date = letters.contains(u'y') || letters.contains(u'd') || (letters.contains(u'm') && !time);
    if (date && time)
        return FormatClass::DateTime;
    if (date)
        return FormatClass::Date;
    if (time)
        return FormatClass::Time;
    return FormatClass::Number;
}

QString serialDateText(double serial, bool date1904, FormatClass format) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return QString();
    double whole = std::floor(serial);
    qint64 seconds = std::llround((serial - whole) * 86400.0);
    // Rounding can fill the day: 1.999999 gives 86399.9 seconds, rounded to 86400. The carry makes
    // that day 2 at 00:00:00 instead of a time of 24:00:00.
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const qint64 days = qint64(whole);
    const QString time = twoDigits(int(seconds / 3600)) + u':' + twoDigits(int(seconds / 60 % 60)) + u':' +
                         twoDigits(int(seconds % 60));
    // The day is tested after the carry, so a time that rounds up to midnight is shown with a
    // date.
    if (format == FormatClass::Time && days == 0)
        return time;
    QString date;
    if (!date1904 && days == 60) {
        date = QStringLiteral("1900-02-29"); // the leap day Excel counts and the calendar lacks
    } else {
        // Two bases step around day 60. Day 59 counted from 1899-12-31 is 1900-02-28, and day 61
        // counted from 1899-12-30 is 1900-03-01. In the 1904 system day 0 is itself 1904-01-01.
        QDate base = date1904 ? QDate(1904, 1, 1) : days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        date = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    // A date format still shows a time of day the value carries: 1.5 gives 1900-01-01 12:00:00. A
    // DateTime at midnight keeps its 00:00:00.
    if (format == FormatClass::Date && seconds == 0)
        return date;
    return date + u' ' + time;
}

namespace backend {

CellKind CellTable::kind(int row, int col) const {
    const Entry* e = find(row, col);
    if (!e)
        return CellKind::Empty;
    switch (e->kind) {
    case Stored::Number:
        return CellKind::Number;
    case Stored::True:
    case Stored::False:
        return CellKind::Boolean;
    case Stored::Error:
        return CellKind::Error;
    default:
        return CellKind::Text; // dates come as their date text
    }
}

// Date and time texts are built anew on each call from the stored serial. A plain number gives an
// empty text, and the caller takes its value from number().
QString CellTable::text(int row, int col) const {
    const Entry* e = find(row, col);
    if (!e)
        return QString();
    switch (e->kind) {
    case Stored::Number:
        return QString();
    case Stored::Date:
        return serialDateText(m_numbers[e->payload], m_date1904, FormatClass::Date);
    case Stored::Time:
        return serialDateText(m_numbers[e->payload], m_date1904, FormatClass::Time);
    case Stored::DateTime:
        return serialDateText(m_numbers[e->payload], m_date1904, FormatClass::DateTime);
    case Stored::Elapsed:
        return elapsedTimeText(m_elapsed[e->payload].value, m_elapsed[e->payload].format);
    case Stored::Shared:
        return m_shared.at(e->payload); // shared with every cell that shows it
    case Stored::Text:
    case Stored::Error:
        return m_strings.at(e->payload);
    case Stored::True:
        return QStringLiteral("TRUE");
    case Stored::False:
        return QStringLiteral("FALSE");
    }
    return QString();
}

// Dates and elapsed times give their raw serial. Texts, errors, FALSE and empty cells all give
// 0.0, so kind() is needed to tell them from a real zero.
double CellTable::number(int row, int col) const {
    const Entry* e = find(row, col);
    if (!e)
        return 0.0;
    switch (e->kind) {
    case Stored::Number:
    case Stored::Date:
    case Stored::Time:
    case Stored::DateTime:
        return m_numbers[e->payload];
    case Stored::Elapsed:
        return m_elapsed[e->payload].value;
    case Stored::True:
        return 1.0;
    default:
        return 0.0;
    }
}

// The bounds on rows come from finish(); until it has run m_rows is 0 and every lookup finds
// nothing.
const CellTable::Entry* CellTable::find(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return nullptr;
    const Entry* begin = m_entries.data() + m_rowStart[size_t(row)];
    // Reading row + 1 works for the last row too, because finish() appends one closing entry to
    // m_rowStart.
    const Entry* end = m_entries.data() + m_rowStart[size_t(row) + 1];
    // A row without gaps (most rows of a table) holds column c at c.
    if (col < end - begin && begin[col].col == col)
        return begin + col;
    // In a row with gaps the search lands on the first column not below col, which may be a later
    // one, hence the check on the result.
    const Entry* hit =
        std::lower_bound(begin, end, col, [](const Entry& e, int c) { return int(e.col) < c; });
    return hit != end && hit->col == col ? hit : nullptr;
}

void CellTable::add(int row, int col, Stored kind, quint32 payload) {
    const Entry e{quint16(col), kind, payload};
    m_cols = std::max(m_cols, col + 1);
    // Once one cell is late, all that follow go to m_late, even those in order. That keeps every
    // late cell newer than every one in m_entries, which finish() relies on. A repeated cell
    // counts as late too.
    if (!m_late.empty() || row < m_lastRow || (row == m_lastRow && col <= m_lastCol)) {
        m_late.push_back({quint32(row), e});
        return;
    }
    // Rows skipped over get the same start as this one and so are empty: after row 0, a cell in
    // row 3 adds equal starts for rows 1, 2 and 3. This must run before the cell is pushed.
    while (int(m_rowStart.size()) <= row)
        m_rowStart.push_back(quint32(m_entries.size()));
    m_entries.push_back(e);
    m_lastRow = row;
    m_lastCol = col;
}

void CellTable::addNumber(int row, int col, double value, FormatClass format) {
    // The comparison relies on FormatClass listing the elapsed classes last, from ElapsedH on. The
    // payload is the size before the push, which is the index the value then gets.
    if (format >= FormatClass::ElapsedH && !elapsedTimeText(value, format).isEmpty()) {
        add(row, col, Stored::Elapsed, quint32(m_elapsed.size()));
        m_elapsed.push_back({value, format});
        return;
    }
    // An elapsed time that has no text falls back to a number; left as it is, it would end up as a
    // DateTime below.
    if (format >= FormatClass::ElapsedH)
        format = FormatClass::Number;
    Stored kind = Stored::Number;
    // A date outside the calendar shows as the number it is.
    if (format != FormatClass::Number && !serialDateText(value, m_date1904, format).isEmpty())
        kind = format == FormatClass::Date   ? Stored::Date
               : format == FormatClass::Time ? Stored::Time
                                             : Stored::DateTime;
    add(row, col, kind, quint32(m_numbers.size()));
    m_numbers.push_back(value);
}

// Each call takes a new slot in m_strings, even for a text already there. Errors use the same pool
// and differ only in their kind.
void CellTable::addText(int row, int col, QStringView text) {
    add(row, col, Stored::Text, m_strings.add(text));
}

void CellTable::addError(int row, int col, QStringView text) {
    add(row, col, Stored::Error, m_strings.add(text));
}

// The kind alone holds the value, so the payload is not read.
void CellTable::addBoolean(int row, int col, bool value) {
    add(row, col, value ? Stored::True : Stored::False, 0);
}

// The index is stored unchecked and text() looks it up unchecked, so the shared string must have
// been added by the time the cell is read.
void CellTable::addShared(int row, int col, quint32 index) {
    add(row, col, Stored::Shared, index);
}

// Cells set aside count as well, and so do repeated ones until finish() merges them. A sheet
// exactly at a limit passes. If several are passed, the message names cells first, then shared
// texts, then characters. The error pointer must not be null.
bool CellTable::overBudget(QString* error) const {
    const quint64 cells = m_entries.size() + m_late.size();
    const quint64 chars = m_shared.chars() + m_strings.chars();
    // A shared string costs what a cell does even when empty, and a
    // compressed list of them is tiny: millions fit in a 100 KB workbook.
    const quint64 shared = m_shared.size();
    if (cells <= kMaxStoredCells && chars <= kMaxTextChars && shared <= kMaxSharedStrings)
        return false;
    *error =
        kTooLargeLoadError +
        (cells > kMaxStoredCells      ? QStringLiteral("more than %1 cells").arg(kMaxStoredCells)
         : shared > kMaxSharedStrings ? QStringLiteral("more than %1 shared texts").arg(kMaxSharedStrings)
                                      : QStringLiteral("more than %1 characters of text").arg(kMaxTextChars));
    return true;
}

void CellTable::finish() {
    if (!m_late.empty()) {
        // Cells out of order: all of them in one list, sorted, and of two
        // cells at one place the later wins (the late ones came later).
        std::vector<Placed> all;
        all.reserve(m_entries.size() + m_late.size());
        // Entries do not store their row, so it is recovered from m_rowStart. The closing entry is
        // not there yet, so the last row ends at the end of m_entries.
        for (size_t r = 0; r < m_rowStart.size(); ++r) {
            const size_t end = r + 1 < m_rowStart.size() ? m_rowStart[r + 1] : m_entries.size();
            for (size_t i = m_rowStart[r]; i < end; ++i)
                all.push_back({quint32(r), m_entries[i]});
        }
        all.insert(all.end(), m_late.begin(), m_late.end());
        m_late = {};
        // The sort must be stable: cells at one place keep the order they were added in, and the
        // late ones were appended last.
        std::stable_sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) {
            return a.row != b.row ? a.row < b.row : a.entry.col < b.entry.col;
        });
        m_entries.clear();
        m_rowStart.clear();
        m_lastRow = -1;
        for (size_t i = 0; i < all.size(); ++i) {
            // A cell is dropped when the next one has the same place, so only the last of a run of
            // duplicates is kept.
            if (i + 1 < all.size() && all[i + 1].row == all[i].row &&
                all[i + 1].entry.col == all[i].entry.col)
                continue;
            while (m_rowStart.size() <= all[i].row)
                m_rowStart.push_back(quint32(m_entries.size()));
            m_entries.push_back(all[i].entry);
            m_lastRow = int(all[i].row);
        }
    }
    // The row count is taken before the closing entry is added. A second call would count that
    // entry as a row.
    m_rows = int(m_rowStart.size());
    m_rowStart.push_back(quint32(m_entries.size()));
}

} // namespace backend
} // namespace velmora::files
