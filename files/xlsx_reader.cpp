// SPDX-License-Identifier: MIT
#include "files/xlsx_reader.h"
#include "files/cell_table.h"
#include "files/workbook_backends.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::files {

namespace backend {
namespace {

// A view of a part's bytes whose comparisons with a literal stay inline: the
// scanner compares element and attribute names millions of times in a large
// sheet, and Qt's comparison is a call each time.
struct Bytes : QByteArrayView {
    Bytes() = default;
    Bytes(QByteArrayView v) : QByteArrayView(v) {}
    template <size_t N> bool operator==(const char (&s)[N]) const {
        return size() == qsizetype(N - 1) && std::memcmp(data(), s, N - 1) == 0;
    }
    template <size_t N> bool operator!=(const char (&s)[N]) const { return !(*this == s); }
    bool operator==(QByteArrayView other) const {
        return size() == other.size() && std::memcmp(data(), other.data(), size_t(size())) == 0;
    }
};

// The t attribute of a cell.
enum class CellType { Number, Shared, InlineString, FormulaString, Boolean, Error, IsoDate };

// Owns the libzip handle for one load. The entries opened through handle() borrow it and must be
// closed first; load declares the archive before it streams parts, and each part is closed when
// its streamPart call returns.
class ZipArchive {
public:
    ~ZipArchive() {
        // The handle stays null when open failed. Discarding closes the archive without writing
        // anything back.
        if (m_zip)
            zip_discard(m_zip);
    }
    bool open(const QString& path, QString* error) {
        int code = 0;
        // ZIP_CHECKCONS makes libzip compare the archive's directory with its entries at opening,
        // so an inconsistent archive is refused here rather than halfway through a part.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!m_zip) {
            zip_error_t ze;
            // zip_open leaves no handle to ask for a message, only the code, so an error object is
            // built from it. The text is copied into the QString before zip_error_fini releases
            // it.
            zip_error_init_with_code(&ze, code);
            *error =
                QStringLiteral("not a readable .xlsx file: ") + QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            return false;
        }
        return true;
    }
    // Index of the entry, or a negative number when there is none. Case is ignored, so a
    // relationship that says "sharedstrings.xml" still finds "sharedStrings.xml".
    zip_int64_t locate(const QString& name) const {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    }
    zip_t* handle() const { return m_zip; }

private:
    zip_t* m_zip = nullptr;
};

// One zip entry, inflated chunk by chunk. It holds the entry to the size the
// archive declares and to the cap, so a zip bomb fails after that much
// instead of inflating on.
class ZipEntry {
public:
    // Takes over the opened file and closes it in the destructor. A declared size of -1 means the
    // archive gave none, and then only the cap applies.
    ZipEntry(zip_file_t* file, qint64 declared) : m_file(file), m_declared(declared) {}
    ~ZipEntry() { zip_fclose(m_file); }
    // Two copies would close the same zip file twice.
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;

    // Bytes read (0 at the end), or -1 with error().
    qint64 read(char* data, qint64 maxSize) {
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (got < 0) {
            m_error = QString::fromUtf8(zip_file_strerror(m_file));
            return -1;
        }
        // The total runs over all the calls, since a part comes in many chunks. With 1000 bytes
        // declared, a first chunk of 900 passes and a second of 200 fails at 1100; reaching
        // exactly 1000 is fine.
        m_total += got;
        if (m_total > xlsx::kMaxPartBytes || (m_declared >= 0 && m_total > m_declared)) {
            m_error = QStringLiteral("part larger than the archive says");
            return -1;
        }
        return got;
    }
    QString error() const { return m_error; }

private:
    zip_file_t* m_file;
    qint64 m_declared;
    qint64 m_total = 0;
    QString m_error;
};

// A pull scanner for the XML of spreadsheet parts. QXmlStreamReader alone
// takes about 1.9 s for the 37 MB sheet of 100,000 goods rows; this takes a
// tenth of that, which is what keeps a large import within a few seconds.
// It reads what the parts use: elements (prefixes dropped), attributes in
// either quote, text with the five named and the numeric character
// references, CDATA; it steps over comments, processing instructions and
// the document type (whose entities it never expands). Of well-formedness it
// checks what tells a whole part from a damaged one: tags that close, end
// tags that match, one root, and nothing left open at the end.
class XmlScanner {
public:
    // One run of text may come as several Characters tokens, for example around a comment or a
    // CDATA section, so callers append until the end tag. streamPart stops at the first Invalid.
    enum Token { StartElement, EndElement, Characters, EndDocument, Invalid };

    // Keeps a reference only: the entry must outlive the scanner.
    explicit XmlScanner(ZipEntry& source) : m_source(source) {}

    Token next() {
        if (m_pendingEnd) {
            m_pendingEnd = false;
            m_name = QByteArrayView(m_endName.data(), qsizetype(m_endName.size()));
            return EndElement;
        }
        for (;;) {
            if (!ensure(1)) {
                if (m_failed)
                    return Invalid;
                // A part cut short leaves elements open: it is not the whole part.
                if (!m_openNames.empty() || !m_sawRoot)
                    return fail("the part ends before its elements do");
                return EndDocument;
            }
            const char* p = m_buf.constData() + m_pos;
            if (*p != '<')
                return scanText();
            if (!ensure(2))
                return fail("unexpected end");
            p = m_buf.constData() + m_pos;
            if (p[1] == '/')
                return scanEndTag();
            if (p[1] == '?') {
                if (!skipPast("?>"))
                    return Invalid;
                continue;
            }
            if (p[1] == '!') {
                if (!ensure(9))
                    return fail("unexpected end");
                p = m_buf.constData() + m_pos;
                if (std::memcmp(p, "<!--", 4) == 0) {
                    if (!skipPast("-->"))
                        return Invalid;
                    continue;
                }
                if (std::memcmp(p, "<![CDATA[", 9) == 0)
                    return scanCData();
                if (!skipTag()) // <!DOCTYPE ...>, without an internal subset
                    return Invalid;
                continue;
            }
            return scanStartTag();
        }
    }

    // The element's local name (start or end), valid until the next call.
    Bytes name() const { return m_name; }

    // An attribute of the start element by its local name, as written.
    template <size_t N> Bytes rawAttribute(const char (&local)[N]) const {
        for (const Attribute& a : m_attributes) {
            if (a.name == local)
                return a.value;
        }
        return {};
    }
    template <size_t N> QString attribute(const char (&local)[N]) const {
        QString out;
        appendDecoded(rawAttribute(local), false, out);
        return out;
    }

    // The text of a Characters token, decoded.
    void appendText(QString& out) const { appendDecoded(m_text, m_textIsCData, out); }
    // The same as UTF-8 bytes, which is all a number or an index needs.
    void appendTextUtf8(QByteArray& out) const {
        // Most numbers and indexes hold no reference, so their bytes are copied straight from the
        // buffer with no trip through UTF-16.
        if (m_textIsCData || !m_text.contains('&'))
            out.append(m_text);
        else
            out.append(decodeReferences(m_text));
    }

    QString error() const { return m_error; }

    // What nearly every cell of a sheet and every shared string is right
    // after its start tag, "<v>value</v></c>" or "<t>text</t></si>", taken in
    // one step when the element just opened is `parent` (unprefixed): the
    // raw text between `open` and `close` (references not yet replaced) and
    // the end of the element, as the tokens would have given them. False,
    // with nothing taken, for anything else, which the tokens then read as
    // usual. The view is valid until the next call.
    template <size_t P, size_t O, size_t C>
    bool takeSimpleText(const char (&parent)[P], const char (&open)[O], const char (&close)[C],
                        QByteArrayView* raw) {
        constexpr qsizetype openSize = O - 1, closeSize = C - 1;
        if (m_pendingEnd || m_openNames.empty() || m_nameStack.size() - size_t(m_openNames.back()) != P - 1 ||
            std::memcmp(m_nameStack.data() + m_openNames.back(), parent, P - 1) != 0 || !ensure(openSize) ||
            std::memcmp(m_buf.constData() + m_pos, open, size_t(openSize)) != 0)
            return false;
        const qsizetype lt = find('<', openSize);
        if (lt < 0 || !ensure(lt + closeSize))
            return false;
        const char* p = m_buf.constData() + m_pos;
        if (std::memcmp(p + lt, close, size_t(closeSize)) != 0)
            return false;
        *raw = QByteArrayView(p + openSize, lt - openSize);
        m_pos += lt + closeSize;
        m_nameStack.resize(size_t(m_openNames.back()));
        m_openNames.pop_back();
        return true;
    }
    // Raw text with its references replaced, appended as UTF-16 or UTF-8.
    static void appendRawText(QByteArrayView raw, QString& out) { appendDecoded(raw, false, out); }
    static void appendRawTextUtf8(QByteArrayView raw, QByteArray& out) {
        if (!raw.contains('&'))
            out.append(raw);
        else
            out.append(decodeReferences(raw));
    }

private:
    struct Attribute {
        Bytes name;
        Bytes value;
    };

    // Nothing in a goods workbook needs one token this long.
    static constexpr qsizetype kMaxToken = 64 * 1024 * 1024;
    // Both the size of one read and the amount of consumed data that compact() lets gather before
    // it shifts the buffer.
    static constexpr qsizetype kChunk = 256 * 1024;

    // The first error stays. When a read fails inside ensure(), find() returns -1 and its caller
    // reports "unexpected end", but the archive's own message is already set and is the one kept.
    Token fail(const char* why) {
        if (!m_failed) {
            m_failed = true;
            m_error = QString::fromLatin1(why);
        }
        return Invalid;
    }

    // At least n bytes from m_pos on, reading more as needed. Views into the
    // buffer from before the call are invalid after it.
    bool ensure(qsizetype n) { return m_buf.size() - m_pos >= n || readMore(n); }
    Q_NEVER_INLINE bool readMore(qsizetype n) {
        // What was taken goes first: only the part not taken yet moves, and
        // the buffer stays about one chunk long.
        if (m_pos > 0) {
            m_buf.remove(0, m_pos);
            m_pos = 0;
        }
        while (m_buf.size() - m_pos < n) {
            if (m_eof || m_failed)
                return false;
            if (m_buf.size() - m_pos > kMaxToken) {
                fail("token too long");
                return false;
            }
            const qsizetype old = m_buf.size();
            m_buf.resize(old + kChunk);
            const qint64 got = m_source.read(m_buf.data() + old, kChunk);
            m_buf.resize(old + std::max<qint64>(got, 0));
            if (got < 0) {
                m_failed = true;
                m_error = m_source.error();
                return false;
            }
            if (got == 0)
                m_eof = true;
        }
        return true;
    }

    // Offset (from m_pos) of the first `ch` at or after `from`, reading on as needed; -1 if none.
    qsizetype find(char ch, qsizetype from) {
        for (;;) {
            // Taken anew in each round, because ensure() below may move the buffer.
            const char* base = m_buf.constData() + m_pos;
            const qsizetype avail = m_buf.size() - m_pos;
            if (from < avail) {
                if (const void* hit = std::memchr(base + from, ch, size_t(avail - from)))
                    return static_cast<const char*>(hit) - base;
                // The search goes on where the old data ended, so a long text is searched once
                // however many reads it takes.
                from = avail;
            }
            if (!ensure(avail + 1))
                return -1;
        }
    }

    // Moves m_pos past the first `end` after the opening two characters. It looks for the last
    // character of `end` and compares backwards from there: in "<!-- a > b -->" the '>' at 7 is
    // preceded by "a " and passed over, the one at 13 completes "-->", and m_pos moves by 14.
    bool skipPast(const char* end) {
        const qsizetype len = qsizetype(std::strlen(end));
        qsizetype from = 2;
        for (;;) {
            const qsizetype at = find(end[len - 1], from);
            if (at < 0) {
                fail("unexpected end");
                return false;
            }
            if (at + 1 >= len &&
                std::memcmp(m_buf.constData() + m_pos + at + 1 - len, end, size_t(len)) == 0) {
                m_pos += at + 1;
                return true;
            }
            from = at + 1;
        }
    }

    // The end of a tag: the '>' outside quotes. Offset from m_pos, or -1.
    qsizetype tagEnd() {
        char quote = 0;
        qsizetype i = 1;
        for (;;) {
            const char* base = m_buf.constData() + m_pos;
            const qsizetype avail = m_buf.size() - m_pos;
            // Attribute values are short: a plain loop beats a call per value.
            for (; i < avail; ++i) {
                const char c = base[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '>') {
                    return i;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                }
            }
            if (!ensure(avail + 1)) {
                fail("unexpected end in a tag");
                return -1;
            }
        }
    }

    bool skipTag() {
        const qsizetype end = tagEnd();
        if (end < 0)
            return false;
        m_pos += end + 1;
        return true;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static QByteArrayView localName(QByteArrayView qualified) {
        for (qsizetype i = qualified.size(); i > 0; --i)
            if (qualified[i - 1] == ':')
                return qualified.sliced(i);
        return qualified;
    }

    Token scanText() {
        const qsizetype lt = find('<', 0);
        const qsizetype len = lt < 0 ? m_buf.size() - m_pos : lt;
        // find() gives -1 both at the end of the part and on a failed read. At a plain end the
        // rest counts as text, and the next call of next() decides whether elements were left
        // open.
        if (m_failed)
            return Invalid;
        m_text = QByteArrayView(m_buf.constData() + m_pos, len);
        m_textIsCData = false;
        m_pos += len;
        return Characters;
    }

    Token scanCData() {
        const qsizetype start = 9;
        qsizetype from = start;
        for (;;) {
            const qsizetype at = find('>', from);
            if (at < 0)
                return fail("unexpected end in CDATA");
            const char* base = m_buf.constData() + m_pos;
            // A '>' ends the section only after "]]". In "<![CDATA[a>b]]>" the one at offset 10 is
            // content and the one at 14 ends it, which leaves 14 - 2 - 9 = 3 characters, "a>b".
            // The first condition keeps that length from going negative.
            if (at >= start + 2 && base[at - 1] == ']' && base[at - 2] == ']') {
                m_text = QByteArrayView(base + start, at - 2 - start);
                m_textIsCData = true;
                m_pos += at + 1;
                return Characters;
            }
            from = at + 1;
        }
    }

    Token scanEndTag() {
        const qsizetype end = tagEnd();
        if (end < 0)
            return Invalid;
        // `end` counts from the '<', so the name is what lies between "</" and '>'. Trimming
        // allows "</row >".
        const QByteArrayView tag = QByteArrayView(m_buf.constData() + m_pos + 2, end - 2).trimmed();
        // The match is made on the name with its prefix, as the start tag stored it; callers then
        // see the local name only.
        if (!closeElement(tag))
            return fail("end tag does not match its start");
        m_name = localName(tag);
        m_pos += end + 1;
        return EndElement;
    }

    Token scanStartTag() {
        const qsizetype end = tagEnd();
        if (end < 0)
            return Invalid;
        const char* base = m_buf.constData() + m_pos;
        qsizetype stop = end;
        const bool empty = base[end - 1] == '/';
        if (empty)
            --stop;
        qsizetype i = 1;
        while (i < stop && !isSpace(base[i]))
            ++i;
        const QByteArrayView qualified(base + 1, i - 1);
        m_name = localName(qualified);
        if (m_name.isEmpty())
            return fail("element without a name");
        if (m_sawRoot && m_openNames.empty())
            return fail("a second root element");
        m_sawRoot = true;
        m_attributes.clear();
        for (;;) {
            while (i < stop && isSpace(base[i]))
                ++i;
            if (i >= stop)
                break;
            const qsizetype nameStart = i;
            while (i < stop && base[i] != '=' && !isSpace(base[i]))
                ++i;
            const QByteArrayView attrName(base + nameStart, i - nameStart);
            while (i < stop && isSpace(base[i]))
                ++i;
            if (i >= stop || base[i] != '=')
                return fail("attribute without a value");
            ++i;
            while (i < stop && isSpace(base[i]))
                ++i;
            if (i >= stop || (base[i] != '"' && base[i] != '\''))
                return fail("attribute value without quotes");
            const char quote = base[i++];
            const qsizetype valueStart = i;
            while (i < stop && base[i] != quote)
                ++i;
            if (i >= stop)
                return fail("attribute value without its end");
            m_attributes.push_back({localName(attrName), QByteArrayView(base + valueStart, i - valueStart)});
            ++i;
        }
        m_pos += end + 1;
        if (empty) {
            m_pendingEnd = true;
            m_endName.assign(m_name.data(), size_t(m_name.size()));
        } else {
            m_openNames.push_back(qsizetype(m_nameStack.size()));
            m_nameStack.append(qualified.data(), size_t(qualified.size()));
        }
        return StartElement;
    }

    // The open elements' names, one after another in one buffer.
    bool closeElement(QByteArrayView qualified) {
        if (m_openNames.empty())
            return false;
        const size_t at = size_t(m_openNames.back());
        if (m_nameStack.size() - at != size_t(qualified.size()) ||
            std::memcmp(m_nameStack.data() + at, qualified.data(), size_t(qualified.size())) != 0)
            return false;
        m_nameStack.resize(at);
        m_openNames.pop_back();
        return true;
    }

    // Text with its character references replaced, appended as UTF-16.
    static void appendDecoded(QByteArrayView raw, bool cdata, QString& out) {
        const QString text =
            cdata || !raw.contains('&') ? QString::fromUtf8(raw) : QString::fromUtf8(decodeReferences(raw));
        if (out.isEmpty())
            out = text; // most texts come in one piece: no second copy
        else
            out.append(text);
    }

    // The character a reference stands for ("amp", "#x4E2D", "#0020013"),
    // 0 for anything else. Leading zeros are legal in any number.
    static char32_t referencedCharacter(QByteArrayView ref) {
        if (ref == "lt")
            return '<';
        if (ref == "gt")
            return '>';
        if (ref == "amp")
            return '&';
        if (ref == "quot")
            return '"';
        if (ref == "apos")
            return '\'';
        if (ref.size() < 2 || ref[0] != '#')
            return 0;
        const bool hex = ref[1] == 'x' || ref[1] == 'X';
        QByteArrayView digits = ref.sliced(hex ? 2 : 1);
        // Zeros go before the length is checked, so "#0020013" becomes 20013, the same character
        // as "#x4E2D". One digit is kept, so "#0" is parsed as zero and refused below.
        while (digits.size() > 1 && digits[0] == '0')
            digits = digits.sliced(1);
        if (digits.isEmpty() || digits.size() > 8)
            return 0;
        bool ok = false;
        const uint n = hex ? digits.toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        // Zero, numbers beyond the last Unicode code point and halves of surrogate pairs are not
        // characters.
        if (!ok || n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
            return 0;
        return char32_t(n);
    }

    // Replaces the character references of a text. Linear in the text: a
    // reference is the run of name characters after '&' up to ';', so an '&'
    // without one costs only the run it stands before.
    static QByteArray decodeReferences(QByteArrayView raw) {
        const auto nameChar = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#';
        };
        QByteArray bytes;
        bytes.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c != '&') {
                bytes.append(c);
                continue;
            }
            qsizetype end = i + 1;
            while (end < raw.size() && nameChar(raw[end]))
                ++end;
            const char32_t code =
                end < raw.size() && raw[end] == ';' ? referencedCharacter(raw.sliced(i + 1, end - i - 1)) : 0;
            // An unknown or unfinished reference is kept as written: the '&' is copied here and
            // the loop then copies what follows, so "&nbsp;" stays "&nbsp;".
            if (!code) {
                bytes.append(c);
                continue;
            }
            bytes.append(QString::fromUcs4(&code, 1).toUtf8());
            // Goes on behind the ';', so the result of a replacement is not looked at again:
            // "&amp;lt;" becomes "&lt;" and not "<".
            i = end;
        }
        return bytes;
    }

    ZipEntry& m_source;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_failed = false;
    bool m_pendingEnd = false;
    Bytes m_name;
    std::string m_endName;
    std::string m_nameStack;
    // Where each open element's name begins in m_nameStack; empty means outside the root.
    std::vector<qsizetype> m_openNames;
    bool m_sawRoot = false;
    std::vector<Attribute> m_attributes;
    QByteArrayView m_text;
    bool m_textIsCData = false;
    QString m_error;
};

// One part of the archive, opened for scanning.
class PartReader {
public:
    // False when the part is absent (no error) or cannot be opened (error set).
    bool open(const ZipArchive& zip, const QString& name) {
        const zip_int64_t index = zip.locate(name);
        // m_error stays empty here, which is how streamPart tells an absent part from one that
        // cannot be opened.
        if (index < 0)
            return false;
        // The size the archive declares is checked before anything is
        // inflated, and held to while inflating: a part that claims little
        // and inflates to much is a crafted file.
        qint64 declared = -1;
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip marks in `valid` which fields it could fill in. Without a size, `declared` stays
        // -1 and only the cap holds while inflating.
        if (zip_stat_index(zip.handle(), zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            if (st.size > zip_uint64_t(xlsx::kMaxPartBytes)) {
                m_error = name + QStringLiteral(": part too large");
                return false;
            }
            declared = qint64(st.size);
        }
        zip_file_t* file = zip_fopen_index(zip.handle(), zip_uint64_t(index), 0);
        if (!file) {
            m_error = name + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(zip.handle()));
            return false;
        }
        m_entry = std::make_unique<ZipEntry>(file, declared);
        xml = std::make_unique<XmlScanner>(*m_entry);
        m_name = name;
        return true;
    }

    XmlScanner::Token next() {
        const auto token = xml->next();
        // The scanner's message does not say where it arose, so the part's name is put before it.
        if (token == XmlScanner::Invalid && m_error.isEmpty())
            m_error = m_name + QStringLiteral(": ") + xml->error();
        return token;
    }

    QString error() const { return m_error; }

private:
    std::unique_ptr<ZipEntry> m_entry; // declared first: the scanner goes before its source

public:
    std::unique_ptr<XmlScanner> xml;

private:
    QString m_name;
    QString m_error;
};

// Part names are resolved against the folder of the part that names them.
QString resolveTarget(const QString& baseDir, QStringView target) {
    QString t = target.toString();
    // With base "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and "../a.xml"
    // gives "a.xml". A leading slash means the archive's root, and entry names carry no such
    // slash, so it is cut off.
    if (t.startsWith(u'/'))
        return QDir::cleanPath(t.mid(1));
    return QDir::cleanPath(baseDir.isEmpty() ? t : baseDir + u'/' + t);
}

// "BC12" (or "bc12") to column 54 and row 11 (both from 0); false for anything else.
bool parseReference(QByteArrayView ref, int* row, int* col) {
    qsizetype i = 0;
    int c = 0;
    // Letters in either case: "a1" is A1, as spreadsheet programs read it.
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        // Base 26 with digits 1 to 26 and no zero: B is 2 and C is 3, so "BC" is 2 * 26 + 3 = 55,
        // or 54 from 0. Clearing bit 0x20 turns a small letter into its capital.
        c = c * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        // 16384 is column XFD, the last of a sheet. Checking inside the loop stops a long run of
        // letters before the int can overflow; the row limit below does the same for digits.
        if (c > 16384)
            return false;
        ++i;
    }
    // Letters alone ("BC") or digits alone ("12") are not a cell. On false, *row and *col are left
    // as they were.
    if (i == 0 || i == ref.size())
        return false;
    int r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        r = r * 10 + (ref[i] - '0');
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
        // The closing underscore is tested first, which also proves that the four digits lie
        // inside the text. In "a_x000D_b" the match is at 1, the closing underscore at 7, and the
        // result is "a", CR, "b".
        bool ok = at + 6 < text.size() && text[at + 6] == u'_';
        for (int k = 0; ok && k < 4; ++k) {
            const int h = hexValue(text[at + 2 + k]);
            ok = h >= 0;
            code = code * 16 + h;
        }
        if (!ok) {
            // Not an escape: `from` stays, so these characters are copied later along with the
            // text around them.
            at += 2;
            continue;
        }
        out.append(QStringView(text).mid(from, at - from));
        out.append(QChar(char16_t(code)));
        // The search resumes behind the whole escape, so its closing underscore cannot begin
        // another one. "_x005F_x000D_" thus gives the literal text "_x000D_" and no CR.
        at += 7;
        from = at;
    }
    out.append(QStringView(text).mid(from));
    return out;
}

// A decimal number of at most nine digits (an index, a row, a style), as
// written: no sign, no blanks.
bool parseUnsigned(QByteArrayView text, int* value) {
    if (text.isEmpty() || text.size() > 9)
        return false;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

bool parseNumber(QByteArrayView text, double* value) {
    text = text.trimmed();
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars, unlike strtod, takes no leading plus; it also ignores the locale, so the decimal
    // point is a dot on every system.
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, *value);
    // The whole text must be used up, so "12abc" is no number. from_chars reports "1e999" as out
    // of range but accepts "inf" and "nan", which isfinite turns away.
    return ec == std::errc() && ptr == end && begin != end && std::isfinite(*value);
}

class XlsxSheet final : public CellTable {
public:
    bool load(const QString& path, QString* error);

private:
    bool readRelationships(const ZipArchive& zip, const QString& name, QHash<QString, QString>* byId,
                           QHash<QString, QString>* byType, QString* error,
                           QHash<QString, QString>* typeById = nullptr);
    bool readWorkbook(const ZipArchive& zip, const QString& name, QStringList* sheetIds, QString* error);
    bool readStyles(const ZipArchive& zip, const QString& name, QString* error);
    bool readSharedStrings(const ZipArchive& zip, const QString& name, QString* error);
    bool readSheet(const ZipArchive& zip, const QString& name, QString* error);
    void addCell(int row, int col, CellType type, int style, const QByteArray& value, bool haveValue,
                 const QString& inlineText, bool haveInline);

    // Filled by readStyles in file order; the s attribute of a cell is an index into it.
    std::vector<FormatClass> m_xfFormat; // per cell format index
};

// Streams a part token by token into onToken(reader, token), which returns
// false (with *error set) when the content is unusable. An absent part is an
// error only when it is required; otherwise the defaults stay.
template <typename OnToken>
bool streamPart(const ZipArchive& zip, const QString& name, bool required, QString* error, OnToken onToken) {
    PartReader part;
    if (!part.open(zip, name)) {
        *error = part.error();
        // An absent part leaves *error empty, so for an optional one the result is true and the
        // callback is never run. An optional part that exists but cannot be opened still fails the
        // load.
        if (error->isEmpty() && required)
            *error = name + QStringLiteral(": part missing");
        return error->isEmpty();
    }
    for (;;) {
        const auto token = part.next();
        if (token == XmlScanner::Invalid) {
            *error = part.error();
            return false;
        }
        if (token == XmlScanner::EndDocument)
            return true;
        if (!onToken(*part.xml, token))
            return false;
    }
}

bool XlsxSheet::readRelationships(const ZipArchive& zip, const QString& name, QHash<QString, QString>* byId,
                                  QHash<QString, QString>* byType, QString* error,
                                  QHash<QString, QString>* typeById) {
    // "xl/_rels/workbook.xml.rels" speaks for the folder "xl".
    const qsizetype relsAt = name.lastIndexOf(u"_rels/");
    // For "xl/_rels/workbook.xml.rels" the folder mark is at 3, and the 2 characters before its
    // slash are "xl". For "_rels/.rels" it is at 0 and the base is the archive's root.
    const QString baseDir = relsAt > 0 ? name.left(relsAt - 1) : QString();
    return streamPart(zip, name, false, error, [&](const XmlScanner& xml, XmlScanner::Token token) {
        // An external target is an address outside the archive, not a part that could be opened.
        if (token != XmlScanner::StartElement || xml.name() != "Relationship" ||
            xml.rawAttribute("TargetMode") == "External")
            return true;
        const QString target = resolveTarget(baseDir, xml.attribute("Target"));
        if (byId)
            byId->insert(xml.attribute("Id"), target);
        QString type = xml.attribute("Type");
        // The type is a URI, and its last segment is enough to tell the kinds apart, for example
        // "worksheet" or "styles". It is the key that load looks up.
        type = type.mid(type.lastIndexOf(u'/') + 1);
        // The first relationship of a type wins, while in byId a repeated id would replace the
        // earlier one.
        if (byType && !byType->contains(type))
            byType->insert(type, target);
        if (typeById)
            typeById->insert(xml.attribute("Id"), type);
        return true;
    });
}

bool XlsxSheet::readWorkbook(const ZipArchive& zip, const QString& name, QStringList* sheetIds,
                             QString* error) {
    return streamPart(zip, name, true, error, [&](const XmlScanner& xml, XmlScanner::Token token) {
        if (token != XmlScanner::StartElement)
            return true;
        if (xml.name() == "workbookPr") {
            const Bytes v = xml.rawAttribute("date1904");
            setDate1904(v == "1" || v == "true");
        } else if (xml.name() == "sheet") {
            sheetIds->append(xml.attribute("id")); // r:id, the relationship of the sheet's part
        }
        return true;
    });
}

bool XlsxSheet::readStyles(const ZipArchive& zip, const QString& name, QString* error) {
    QHash<int, QString> custom;
    bool inCellXfs = false;
    return streamPart(zip, name, false, error, [&](const XmlScanner& xml, XmlScanner::Token token) {
        if (token == XmlScanner::EndElement && xml.name() == "cellXfs")
            inCellXfs = false;
        if (token != XmlScanner::StartElement)
            return true;
        const Bytes el = xml.name();
        if (el == "numFmt") {
            custom.insert(xml.rawAttribute("numFmtId").toInt(), xml.attribute("formatCode"));
        } else if (el == "cellXfs") {
            inCellXfs = true;
        } else if (el == "xf" && inCellXfs) {
            const int id = xml.rawAttribute("numFmtId").toInt();
            const auto it = custom.constFind(id);
            m_xfFormat.push_back(
                classifyFormat(id, it == custom.constEnd() ? QStringView() : QStringView(*it)));
        }
        return true;
    });
}

bool XlsxSheet::readSharedStrings(const ZipArchive& zip, const QString& name, QString* error) {
    QString text;
    bool inItem = false;
    int skipDepth = 0; // inside phonetic runs, whose text is not the cell's
    bool inT = false;
    return streamPart(zip, name, false, error, [&](XmlScanner& xml, XmlScanner::Token token) {
        if (token == XmlScanner::StartElement) {
            const Bytes el = xml.name();
            if (el == "si") {
                inItem = true;
                text.clear();
                // Most items are one plain run: taken in one step.
                QByteArrayView simple;
                if (xml.takeSimpleText("si", "<t>", "</t></si>", &simple) ||
                    xml.takeSimpleText("si", "<t xml:space=\"preserve\">", "</t></si>", &simple)) {
                    XmlScanner::appendRawText(simple, text);
                    addSharedString(unescapeText(text));
                    inItem = false;
                    if (overBudget(error))
                        return false;
                }
            } else if (el == "rPh" || el == "phoneticPr") {
                ++skipDepth;
            } else if (el == "t") {
                inT = inItem && skipDepth == 0;
            }
        } else if (token == XmlScanner::EndElement) {
            const Bytes el = xml.name();
            if (el == "si") {
                addSharedString(unescapeText(text));
                inItem = false;
                if (overBudget(error))
                    return false;
            } else if (el == "rPh" || el == "phoneticPr") {
                --skipDepth;
            } else if (el == "t") {
                inT = false;
            }
        } else if (token == XmlScanner::Characters && inT) {
            xml.appendText(text);
        }
        return true;
    });
}

void XlsxSheet::addCell(int row, int col, CellType type, int style, const QByteArray& value, bool haveValue,
                        const QString& inlineText, bool haveInline) {
    if (type == CellType::InlineString) {
        if (haveInline || haveValue)
            addText(row, col, unescapeText(haveInline ? inlineText : QString::fromUtf8(value)));
        return;
    }
    if (!haveValue)
        return; // a styled but empty cell is not in use
    switch (type) {
    case CellType::Shared: {
        int index = 0;
        if (parseUnsigned(QByteArrayView(value).trimmed(), &index) && quint32(index) < sharedCount())
            addShared(row, col, index); // a reference to no string shows nothing
        return;
    }
    case CellType::FormulaString:
        addText(row, col, unescapeText(QString::fromUtf8(value)));
        return;
    case CellType::Error:
        addError(row, col, unescapeText(QString::fromUtf8(value)));
        return;
    case CellType::Boolean: {
        const QByteArray v = value.trimmed();
        addBoolean(row, col, v == "1" || v == "true");
        return;
    }
    case CellType::IsoDate: {
        // An ISO 8601 date kept as text; shown like a serial date would be.
        const QString text = QString::fromUtf8(value).trimmed();
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        QString shown = text;
        if (dt.isValid()) {
            shown = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            if (dt.time() != QTime(0, 0))
                shown += dt.time().toString(QStringLiteral(" HH:mm:ss"));
        }
        addText(row, col, shown);
        return;
    }
    default: {
        double number = 0;
        if (!parseNumber(value, &number)) {
            addText(row, col, QString::fromUtf8(value)); // not a number after all: keep what the file says
            return;
        }
        addNumber(row, col, number,
                  style >= 0 && size_t(style) < m_xfFormat.size() ? m_xfFormat[size_t(style)]
                                                                  : FormatClass::Number);
    }
    }
}

CellType cellTypeOf(Bytes t) {
    if (t.isEmpty() || t == "n")
        return CellType::Number;
    if (t == "s")
        return CellType::Shared;
    if (t == "inlineStr")
        return CellType::InlineString;
    if (t == "str")
        return CellType::FormulaString;
    if (t == "b")
        return CellType::Boolean;
    if (t == "e")
        return CellType::Error;
    if (t == "d")
        return CellType::IsoDate;
    return CellType::Number;
}

bool XlsxSheet::readSheet(const ZipArchive& zip, const QString& name, QString* error) {
    int row = -1;
    int nextCol = 0;
    // The cell being read.
    bool inCell = false;
    int cellRow = 0, cellCol = 0, cellStyle = -1;
    CellType cellType = CellType::Number;
    QByteArray value;
    QString inlineText;
    bool haveValue = false, haveInline = false;
    enum class Into { None, Value, Inline } into = Into::None;
    int skipDepth = 0;
    return streamPart(zip, name, true, error, [&](XmlScanner& xml, XmlScanner::Token token) {
        switch (token) {
        case XmlScanner::StartElement: {
            const Bytes el = xml.name();
            if (el == "row") {
                const Bytes r = xml.rawAttribute("r");
                int n = 0;
                const bool ok = parseUnsigned(r.trimmed(), &n);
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
            } else if (el == "c" && row >= 0) {
                inCell = true;
                const Bytes ref = xml.rawAttribute("r");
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
                cellType = cellTypeOf(xml.rawAttribute("t"));
                const Bytes s = xml.rawAttribute("s");
                int style = 0;
                cellStyle = s.isEmpty() ? -1 : parseUnsigned(s.trimmed(), &style) ? style : 0;
                // Emptied, not freed: the next cell reuses the room.
                value.resize(0);
                inlineText.resize(0);
                haveValue = haveInline = false;
                skipDepth = 0;
                QByteArrayView simple;
                if (xml.takeSimpleText("c", "<v>", "</v></c>", &simple)) {
                    XmlScanner::appendRawTextUtf8(simple, value);
                    addCell(cellRow, cellCol, cellType, cellStyle, value, true, inlineText, false);
                    inCell = false;
                    if (overBudget(error))
                        return false;
                }
            } else if (inCell) {
                if (el == "rPh") {
                    ++skipDepth;
                } else if (el == "v") {
                    into = Into::Value;
                    haveValue = true;
                } else if (el == "t" && skipDepth == 0) {
                    into = Into::Inline;
                    haveInline = true;
                }
            }
            break;
        }
        case XmlScanner::EndElement: {
            const Bytes el = xml.name();
            if (el == "c" && inCell) {
                addCell(cellRow, cellCol, cellType, cellStyle, value, haveValue, inlineText, haveInline);
                inCell = false;
                if (overBudget(error))
                    return false;
            } else if (el == "rPh") {
                --skipDepth;
            } else if (el == "v" || el == "t") {
                into = Into::None;
            }
            break;
        }
        case XmlScanner::Characters:
            if (into == Into::Value)
                xml.appendTextUtf8(value);
            else if (into == Into::Inline)
                xml.appendText(inlineText);
            break;
        default:
            break;
        }
        return true;
    });
}

bool XlsxSheet::load(const QString& path, QString* error) {
    ZipArchive zip;
    if (!zip.open(path, error))
        return false;
    QHash<QString, QString> rootTypes;
    if (!readRelationships(zip, QStringLiteral("_rels/.rels"), nullptr, &rootTypes, error))
        return false;
    // Without such a relationship the usual name is tried; the same holds for the parts looked up
    // further down.
    const QString workbook =
        rootTypes.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
    const qsizetype slash = workbook.lastIndexOf(u'/');
    const QString dir = slash < 0 ? QString() : workbook.left(slash);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a workbook in the archive's root gives
    // "_rels/workbook.xml.rels".
    const QString rels = (dir.isEmpty() ? QString() : dir + u'/') + QStringLiteral("_rels/") +
                         workbook.mid(slash + 1) + QStringLiteral(".rels");
    QHash<QString, QString> byId, byType, typeById;
    if (!readRelationships(zip, rels, &byId, &byType, error, &typeById))
        return false;
    QStringList sheetIds;
    if (!readWorkbook(zip, workbook, &sheetIds, error))
        return false;
    // The first worksheet: a chart sheet (or a dialog or macro sheet) before
    // it holds no cells of the table.
    QString sheetId;
    for (const QString& id : sheetIds) {
        // A sheet whose id has no relationship is taken as a worksheet. Its id is not in byId
        // either, so the lookup below falls back to sheet1.xml.
        if (typeById.value(id) == u"worksheet" || !typeById.contains(id)) {
            sheetId = id;
            break;
        }
    }
    const QString prefix = dir.isEmpty() ? QString() : dir + u'/';
    const QString sheet = byId.value(sheetId, prefix + QStringLiteral("worksheets/sheet1.xml"));
    // Styles and shared strings are optional and may be absent; the sheet itself is required.
    if (!readStyles(zip, byType.value(QStringLiteral("styles"), prefix + QStringLiteral("styles.xml")),
                    error))
        return false;
    if (!readSharedStrings(
            zip, byType.value(QStringLiteral("sharedStrings"), prefix + QStringLiteral("sharedStrings.xml")),
            error))
        return false;
    if (!readSheet(zip, sheet, error))
        return false;
    // Reached only when each part was read to its end, so finish() does not run on a partly filled
    // table.
    finish();
    return true;
}

} // namespace

// The only function here that other sources can call; the rest sits in an unnamed namespace.
std::unique_ptr<ReadSheet> loadXlsxFirstSheet(const QString& path, QString* error) {
    return loadSheet<XlsxSheet>(path, error);
}

} // namespace backend
} // namespace velmora::files
