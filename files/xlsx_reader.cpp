#include "files/xlsx_reader.h"
#include "files/workbook_backends.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace velmora::files {
namespace xlsx {

namespace {

// Strips what a format code shows literally or uses for colour, locale and
// conditions, so only the letters that format the value remain.
QString formatLetters(QStringView code) {
    QString out;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') {
            while (++i < code.size() && code[i] != u'"') {
            }
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i; // the next character is shown, padded or repeated as it is
        } else if (ch == u'[') {
            while (++i < code.size() && code[i] != u']') {
            }
        } else {
            out.append(ch.toLower());
        }
    }
    return out;
}

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

FormatClass classifyFormat(int numFmtId, QStringView code) {
    if (code.isEmpty()) {
        // Built-in formats, including the East Asian ones that Excel in a
        // Chinese locale writes without spelling them out.
        if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31) || numFmtId == 36 ||
            (numFmtId >= 50 && numFmtId <= 58))
            return FormatClass::Date;
        if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) ||
            (numFmtId >= 45 && numFmtId <= 47))
            return FormatClass::Time;
        if (numFmtId == 22)
            return FormatClass::DateTime;
        return FormatClass::Number;
    }
    const QString letters = formatLetters(code);
    if (letters.contains(u"general"))
        return FormatClass::Number;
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
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const qint64 days = qint64(whole);
    const QString time = twoDigits(int(seconds / 3600)) + u':' + twoDigits(int(seconds / 60 % 60)) + u':' +
                         twoDigits(int(seconds % 60));
    if (format == FormatClass::Time && days == 0)
        return time;
    QString date;
    if (!date1904 && days == 60) {
        date = QStringLiteral("1900-02-29"); // the leap day Excel counts and the calendar lacks
    } else {
        QDate base = date1904 ? QDate(1904, 1, 1) : days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        date = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (format == FormatClass::Date && seconds == 0)
        return date;
    return date + u' ' + time;
}

} // namespace xlsx

namespace backend {
namespace {

using xlsx::FormatClass;

// What the reader keeps for a cell; the import sees it as a CellKind.
enum class Stored : quint8 { Number, Date, Time, DateTime, Shared, Text, Error, True, False };

struct Entry {
    quint32 row;
    quint16 col;
    Stored kind;
    quint32 payload; // index into numbers, shared strings or own strings
};
static_assert(sizeof(Entry) == 12, "cells are kept compact");

// Texts one after another in one buffer, so a million cells cost their
// characters and an offset each, not a heap block each.
class StringPool {
public:
    quint32 add(QStringView text) {
        m_offsets.push_back(quint32(m_chars.size()));
        m_chars.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        return quint32(m_offsets.size() - 1);
    }
    quint32 size() const { return quint32(m_offsets.size()); }
    QString at(quint32 i) const {
        const size_t begin = m_offsets[i];
        const size_t end = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_chars.size();
        return QString(reinterpret_cast<const QChar*>(m_chars.data() + begin), qsizetype(end - begin));
    }
    size_t chars() const { return m_chars.size(); }

private:
    std::u16string m_chars;
    std::vector<quint32> m_offsets;
};

class ZipArchive {
public:
    ~ZipArchive() {
        if (m_zip)
            zip_discard(m_zip);
    }
    bool open(const QString& path, QString* error) {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, code);
            *error =
                QStringLiteral("not a readable .xlsx file: ") + QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            return false;
        }
        return true;
    }
    zip_int64_t locate(const QString& name) const {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    }
    zip_t* handle() const { return m_zip; }

private:
    zip_t* m_zip = nullptr;
};

// One part of the archive, streamed through an XML reader chunk by chunk.
class PartReader {
public:
    ~PartReader() {
        if (m_file)
            zip_fclose(m_file);
    }
    // False when the part is absent (no error) or cannot be opened (error set).
    bool open(const ZipArchive& zip, const QString& name) {
        const zip_int64_t index = zip.locate(name);
        if (index < 0)
            return false;
        // The size the archive declares is checked before anything is
        // inflated, and held to while inflating: a part that claims little
        // and inflates to much is a crafted file.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.handle(), zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            if (st.size > zip_uint64_t(xlsx::kMaxPartBytes)) {
                m_error = name + QStringLiteral(": part too large");
                return false;
            }
            m_declared = qint64(st.size);
        }
        m_file = zip_fopen_index(zip.handle(), zip_uint64_t(index), 0);
        if (!m_file) {
            m_error = name + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(zip.handle()));
            return false;
        }
        m_name = name;
        return true;
    }

    // The next token, with more of the part fed in as the reader needs it.
    // Invalid (with error()) on a broken or oversized part; EndDocument at the end.
    QXmlStreamReader::TokenType next() {
        for (;;) {
            const auto token = xml.readNext();
            if (token != QXmlStreamReader::Invalid)
                return token;
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || m_eof || !feed()) {
                if (m_error.isEmpty())
                    m_error = m_name + QStringLiteral(": ") + xml.errorString();
                return QXmlStreamReader::Invalid;
            }
        }
    }

    QString error() const { return m_error; }
    QXmlStreamReader xml;

private:
    bool feed() {
        const zip_int64_t got = zip_fread(m_file, m_chunk.data(), m_chunk.size());
        if (got < 0) {
            m_error = m_name + QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(m_file));
            return false;
        }
        if (got == 0) {
            m_eof = true;
            return false;
        }
        m_total += got;
        if (m_total > xlsx::kMaxPartBytes || (m_declared >= 0 && m_total > m_declared)) {
            m_error = m_name + QStringLiteral(": part larger than the archive says");
            return false;
        }
        xml.addData(QByteArray(m_chunk.data(), qsizetype(got)));
        return true;
    }

    zip_file_t* m_file = nullptr;
    QString m_name;
    QString m_error;
    std::vector<char> m_chunk = std::vector<char>(64 * 1024);
    qint64 m_total = 0;
    qint64 m_declared = -1;
    bool m_eof = false;
};

// Part names are resolved against the folder of the part that names them.
QString resolveTarget(const QString& baseDir, QStringView target) {
    QString t = target.toString();
    if (t.startsWith(u'/'))
        return QDir::cleanPath(t.mid(1));
    return QDir::cleanPath(baseDir.isEmpty() ? t : baseDir + u'/' + t);
}

// An attribute's value by its local name (the attribute list is a copy, so
// the text is copied out of it).
QString attr(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.attributes().value(name).toString();
}

// "BC12" to column 54 and row 11 (both from 0); false for anything else.
bool parseReference(QStringView ref, int* row, int* col) {
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z') {
        c = c * 26 + (ref[i].unicode() - u'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    int r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < u'0' || ref[i] > u'9')
            return false;
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > 1048576)
            return false;
    }
    if (r == 0)
        return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

int hexValue(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Texts in the file escape what XML cannot carry (CR, control characters)
// as _xHHHH_; "_x005F_" is a literal underscore. Writers such as
// libxlsxwriter use it for every CR.
QString unescapeText(const QString& text) {
    qsizetype at = text.indexOf(u"_x");
    if (at < 0)
        return text;
    QString out;
    qsizetype from = 0;
    for (; at >= 0; at = text.indexOf(u"_x", at)) {
        int code = 0;
        bool ok = at + 6 < text.size() && text[at + 6] == u'_';
        for (int k = 0; ok && k < 4; ++k) {
            const int h = hexValue(text[at + 2 + k]);
            ok = h >= 0;
            code = code * 16 + h;
        }
        if (!ok) {
            at += 2;
            continue;
        }
        out.append(QStringView(text).mid(from, at - from));
        out.append(QChar(char16_t(code)));
        at += 7;
        from = at;
    }
    out.append(QStringView(text).mid(from));
    return out;
}

bool parseNumber(QStringView text, double* value) {
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, *value);
    return ec == std::errc() && ptr == end && begin != end && std::isfinite(*value);
}

class XlsxSheet final : public ReadSheet {
public:
    int rows() const override { return m_rows; }
    int cols() const override { return m_cols; }

    CellKind kind(int row, int col) const override {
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

    QString text(int row, int col) const override {
        const Entry* e = find(row, col);
        if (!e)
            return QString();
        switch (e->kind) {
        case Stored::Number:
            return QString();
        case Stored::Date:
            return xlsx::serialDateText(m_numbers[e->payload], m_date1904, FormatClass::Date);
        case Stored::Time:
            return xlsx::serialDateText(m_numbers[e->payload], m_date1904, FormatClass::Time);
        case Stored::DateTime:
            return xlsx::serialDateText(m_numbers[e->payload], m_date1904, FormatClass::DateTime);
        case Stored::Shared:
            return m_shared.at(e->payload);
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

    double number(int row, int col) const override {
        const Entry* e = find(row, col);
        if (!e)
            return 0.0;
        switch (e->kind) {
        case Stored::Number:
        case Stored::Date:
        case Stored::Time:
        case Stored::DateTime:
            return m_numbers[e->payload];
        case Stored::True:
            return 1.0;
        default:
            return 0.0;
        }
    }

    bool load(const QString& path, QString* error);

private:
    const Entry* find(int row, int col) const {
        if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
            return nullptr;
        const Entry* begin = m_entries.data() + m_rowStart[size_t(row)];
        const Entry* end = m_entries.data() + m_rowStart[size_t(row) + 1];
        const Entry* hit =
            std::lower_bound(begin, end, col, [](const Entry& e, int c) { return int(e.col) < c; });
        return hit != end && hit->col == col ? hit : nullptr;
    }

    bool readRelationships(const ZipArchive& zip, const QString& name, QHash<QString, QString>* byId,
                           QHash<QString, QString>* byType, QString* error);
    bool readWorkbook(const ZipArchive& zip, const QString& name, QString* firstSheetId, QString* error);
    bool readStyles(const ZipArchive& zip, const QString& name, QString* error);
    bool readSharedStrings(const ZipArchive& zip, const QString& name, QString* error);
    bool readSheet(const ZipArchive& zip, const QString& name, QString* error);
    void addCell(int row, int col, QStringView type, int style, const QString& value, bool haveValue,
                 const QString& inlineText, bool haveInline);
    void finish();

    std::vector<Entry> m_entries;
    std::vector<quint32> m_rowStart;
    std::vector<double> m_numbers;
    StringPool m_shared;
    StringPool m_strings;
    std::vector<FormatClass> m_xfFormat; // per cell format index
    bool m_date1904 = false;
    bool m_sorted = true;
    int m_rows = 0;
    int m_cols = 0;
};

// Streams a part token by token into onToken(reader, token), which returns
// false (with *error set) when the content is unusable. An absent part is an
// error only when it is required; otherwise the defaults stay.
template <typename OnToken>
bool streamPart(const ZipArchive& zip, const QString& name, bool required, QString* error, OnToken onToken) {
    PartReader part;
    if (!part.open(zip, name)) {
        *error = part.error();
        if (error->isEmpty() && required)
            *error = name + QStringLiteral(": part missing");
        return error->isEmpty();
    }
    for (;;) {
        const auto token = part.next();
        if (token == QXmlStreamReader::Invalid) {
            *error = part.error();
            return false;
        }
        if (token == QXmlStreamReader::EndDocument)
            return true;
        if (!onToken(part.xml, token))
            return false;
    }
}

bool XlsxSheet::readRelationships(const ZipArchive& zip, const QString& name, QHash<QString, QString>* byId,
                                  QHash<QString, QString>* byType, QString* error) {
    // "xl/_rels/workbook.xml.rels" speaks for the folder "xl".
    const qsizetype relsAt = name.lastIndexOf(u"_rels/");
    const QString baseDir = relsAt > 0 ? name.left(relsAt - 1) : QString();
    return streamPart(
        zip, name, false, error, [&](const QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
            if (token != QXmlStreamReader::StartElement || xml.name() != u"Relationship" ||
                attr(xml, QLatin1StringView("TargetMode")) == u"External")
                return true;
            const QString target = resolveTarget(baseDir, attr(xml, QLatin1StringView("Target")));
            if (byId)
                byId->insert(attr(xml, QLatin1StringView("Id")), target);
            if (byType) {
                QString type = attr(xml, QLatin1StringView("Type"));
                type = type.mid(type.lastIndexOf(u'/') + 1);
                if (!byType->contains(type))
                    byType->insert(type, target);
            }
            return true;
        });
}

bool XlsxSheet::readWorkbook(const ZipArchive& zip, const QString& name, QString* firstSheetId,
                             QString* error) {
    return streamPart(zip, name, true, error,
                      [&](const QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
                          if (token != QXmlStreamReader::StartElement)
                              return true;
                          if (xml.name() == u"workbookPr") {
                              const QString v = attr(xml, QLatin1StringView("date1904"));
                              m_date1904 = v == u"1" || v == u"true";
                          } else if (xml.name() == u"sheet" && firstSheetId->isEmpty()) {
                              // The relationship id is namespaced (transitional or strict).
                              for (const auto& a : xml.attributes()) {
                                  if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                                      *firstSheetId = a.value().toString();
                              }
                          }
                          return true;
                      });
}

bool XlsxSheet::readStyles(const ZipArchive& zip, const QString& name, QString* error) {
    QHash<int, QString> custom;
    bool inCellXfs = false;
    return streamPart(
        zip, name, false, error, [&](const QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                return true;
            const QStringView el = xml.name();
            if (el == u"numFmt") {
                custom.insert(attr(xml, QLatin1StringView("numFmtId")).toInt(),
                              attr(xml, QLatin1StringView("formatCode")));
            } else if (el == u"cellXfs") {
                inCellXfs = true;
            } else if (el == u"xf" && inCellXfs) {
                const int id = attr(xml, QLatin1StringView("numFmtId")).toInt();
                const auto it = custom.constFind(id);
                m_xfFormat.push_back(
                    xlsx::classifyFormat(id, it == custom.constEnd() ? QStringView() : QStringView(*it)));
            }
            return true;
        });
}

bool XlsxSheet::readSharedStrings(const ZipArchive& zip, const QString& name, QString* error) {
    QString text;
    bool inItem = false;
    int skipDepth = 0; // inside phonetic runs, whose text is not the cell's
    bool inT = false;
    return streamPart(zip, name, false, error,
                      [&](const QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
                          if (token == QXmlStreamReader::StartElement) {
                              const QStringView el = xml.name();
                              if (el == u"si") {
                                  inItem = true;
                                  text.clear();
                              } else if (el == u"rPh" || el == u"phoneticPr") {
                                  ++skipDepth;
                              } else if (el == u"t") {
                                  inT = inItem && skipDepth == 0;
                              }
                          } else if (token == QXmlStreamReader::EndElement) {
                              const QStringView el = xml.name();
                              if (el == u"si") {
                                  m_shared.add(unescapeText(text));
                                  inItem = false;
                              } else if (el == u"rPh" || el == u"phoneticPr") {
                                  --skipDepth;
                              } else if (el == u"t") {
                                  inT = false;
                              }
                          } else if (token == QXmlStreamReader::Characters && inT) {
                              text.append(xml.text());
                          }
                          return true;
                      });
}

void XlsxSheet::addCell(int row, int col, QStringView type, int style, const QString& value, bool haveValue,
                        const QString& inlineText, bool haveInline) {
    Entry e{quint32(row), quint16(col), Stored::Number, 0};
    if (type == u"inlineStr") {
        if (!haveInline && !haveValue)
            return;
        e.kind = Stored::Text;
        e.payload = m_strings.add(unescapeText(haveInline ? inlineText : value));
    } else if (!haveValue) {
        return; // a styled but empty cell is not in use
    } else if (type == u"s") {
        bool ok = false;
        const uint index = QStringView(value).trimmed().toUInt(&ok);
        if (!ok || index >= m_shared.size())
            return; // a reference to no string shows nothing
        e.kind = Stored::Shared;
        e.payload = index;
    } else if (type == u"str" || type == u"e") {
        e.kind = type == u"e" ? Stored::Error : Stored::Text;
        e.payload = m_strings.add(unescapeText(value));
    } else if (type == u"b") {
        e.kind = QStringView(value).trimmed() == u"1" || value == u"true" ? Stored::True : Stored::False;
    } else if (type == u"d") {
        // An ISO 8601 date kept as text; shown like a serial date would be.
        QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(value.trimmed(), Qt::ISODate), QTime(0, 0));
        QString shown = value;
        if (dt.isValid()) {
            shown = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            if (dt.time() != QTime(0, 0))
                shown += dt.time().toString(QStringLiteral(" HH:mm:ss"));
        }
        e.kind = Stored::Text;
        e.payload = m_strings.add(shown);
    } else {
        double number = 0;
        if (!parseNumber(value, &number)) {
            e.kind = Stored::Text; // not a number after all: keep what the file says
            e.payload = m_strings.add(value);
        } else {
            const FormatClass fc = style >= 0 && size_t(style) < m_xfFormat.size() ? m_xfFormat[size_t(style)]
                                                                                   : FormatClass::Number;
            if (fc != FormatClass::Number && xlsx::serialDateText(number, m_date1904, fc).isEmpty())
                e.kind = Stored::Number; // outside the calendar: the number it is
            else
                e.kind = fc == FormatClass::Date       ? Stored::Date
                         : fc == FormatClass::Time     ? Stored::Time
                         : fc == FormatClass::DateTime ? Stored::DateTime
                                                       : Stored::Number;
            e.payload = quint32(m_numbers.size());
            m_numbers.push_back(number);
        }
    }
    if (!m_entries.empty()) {
        const Entry& last = m_entries.back();
        if (last.row > e.row || (last.row == e.row && last.col >= e.col))
            m_sorted = false;
    }
    m_entries.push_back(e);
}

bool XlsxSheet::readSheet(const ZipArchive& zip, const QString& name, QString* error) {
    int row = -1;
    int nextCol = 0;
    // The cell being read.
    bool inCell = false;
    int cellRow = 0, cellCol = 0, cellStyle = -1;
    QString cellType;
    QString value, inlineText;
    bool haveValue = false, haveInline = false;
    enum class Into { None, Value, Inline } into = Into::None;
    int skipDepth = 0;
    return streamPart(
        zip, name, true, error, [&](const QXmlStreamReader& xml, QXmlStreamReader::TokenType token) {
            switch (token) {
            case QXmlStreamReader::StartElement: {
                const QStringView el = xml.name();
                if (el == u"row") {
                    const QXmlStreamAttributes attrs = xml.attributes();
                    const QStringView r = attrs.value(QLatin1StringView("r"));
                    bool ok = false;
                    const int n = r.toInt(&ok);
                    if (!r.isEmpty() && (!ok || n < 1 || n > 1048576)) {
                        *error = name + QStringLiteral(": bad row number");
                        return false;
                    }
                    row = r.isEmpty() ? row + 1 : n - 1;
                    if (row > 1048575) {
                        *error = name + QStringLiteral(": too many rows");
                        return false;
                    }
                    nextCol = 0;
                } else if (el == u"c" && row >= 0) {
                    inCell = true;
                    const QXmlStreamAttributes attrs = xml.attributes();
                    const QStringView ref = attrs.value(QLatin1StringView("r"));
                    if (ref.isEmpty()) {
                        cellRow = row;
                        cellCol = nextCol;
                    } else if (!parseReference(ref, &cellRow, &cellCol)) {
                        *error = name + QStringLiteral(": bad cell reference");
                        return false;
                    }
                    if (cellCol > 16383) {
                        *error = name + QStringLiteral(": too many columns");
                        return false;
                    }
                    nextCol = cellCol + 1;
                    cellType = attrs.value(QLatin1StringView("t")).toString();
                    const QStringView s = attrs.value(QLatin1StringView("s"));
                    cellStyle = s.isEmpty() ? -1 : s.toInt();
                    value.clear();
                    inlineText.clear();
                    haveValue = haveInline = false;
                    skipDepth = 0;
                } else if (inCell) {
                    if (el == u"rPh")
                        ++skipDepth;
                    else if (el == u"v") {
                        into = Into::Value;
                        haveValue = true;
                    } else if (el == u"t" && skipDepth == 0) {
                        into = Into::Inline;
                        haveInline = true;
                    }
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                const QStringView el = xml.name();
                if (el == u"c" && inCell) {
                    addCell(cellRow, cellCol, cellType, cellStyle, value, haveValue, inlineText, haveInline);
                    inCell = false;
                } else if (el == u"rPh") {
                    --skipDepth;
                } else if (el == u"v" || el == u"t") {
                    into = Into::None;
                }
                break;
            }
            case QXmlStreamReader::Characters:
                if (into == Into::Value)
                    value.append(xml.text());
                else if (into == Into::Inline)
                    inlineText.append(xml.text());
                break;
            default:
                break;
            }
            return true;
        });
}

void XlsxSheet::finish() {
    if (!m_sorted) {
        // Out of order (hand-made files): sort, and of two cells at one place the later wins.
        std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        std::vector<Entry> unique;
        unique.reserve(m_entries.size());
        for (const Entry& e : m_entries) {
            if (!unique.empty() && unique.back().row == e.row && unique.back().col == e.col)
                unique.back() = e;
            else
                unique.push_back(e);
        }
        m_entries.swap(unique);
    }
    m_entries.shrink_to_fit();
    m_rows = m_entries.empty() ? 0 : int(m_entries.back().row) + 1;
    m_cols = 0;
    for (const Entry& e : m_entries)
        m_cols = std::max(m_cols, int(e.col) + 1);
    m_rowStart.assign(size_t(m_rows) + 1, 0);
    size_t i = 0;
    for (int r = 0; r <= m_rows; ++r) {
        while (i < m_entries.size() && int(m_entries[i].row) < r)
            ++i;
        m_rowStart[size_t(r)] = quint32(i);
    }
}

bool XlsxSheet::load(const QString& path, QString* error) {
    ZipArchive zip;
    if (!zip.open(path, error))
        return false;
    QHash<QString, QString> rootTypes;
    if (!readRelationships(zip, QStringLiteral("_rels/.rels"), nullptr, &rootTypes, error))
        return false;
    const QString workbook =
        rootTypes.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
    const qsizetype slash = workbook.lastIndexOf(u'/');
    const QString dir = slash < 0 ? QString() : workbook.left(slash);
    const QString rels = (dir.isEmpty() ? QString() : dir + u'/') + QStringLiteral("_rels/") +
                         workbook.mid(slash + 1) + QStringLiteral(".rels");
    QHash<QString, QString> byId, byType;
    if (!readRelationships(zip, rels, &byId, &byType, error))
        return false;
    QString sheetId;
    if (!readWorkbook(zip, workbook, &sheetId, error))
        return false;
    const QString prefix = dir.isEmpty() ? QString() : dir + u'/';
    const QString sheet = byId.value(sheetId, prefix + QStringLiteral("worksheets/sheet1.xml"));
    if (!readStyles(zip, byType.value(QStringLiteral("styles"), prefix + QStringLiteral("styles.xml")),
                    error))
        return false;
    if (!readSharedStrings(
            zip, byType.value(QStringLiteral("sharedStrings"), prefix + QStringLiteral("sharedStrings.xml")),
            error))
        return false;
    if (!readSheet(zip, sheet, error))
        return false;
    finish();
    return true;
}

} // namespace

std::unique_ptr<ReadSheet> loadXlsxFirstSheet(const QString& path, QString* error) {
    QString scratch;
    QString* err = error ? error : &scratch;
    err->clear();
    auto sheet = std::make_unique<XlsxSheet>();
    if (!sheet->load(path, err)) {
        if (err->isEmpty())
            *err = QStringLiteral("the workbook cannot be read");
        return nullptr;
    }
    return sheet;
}

} // namespace backend
} // namespace velmora::files
