// SPDX-License-Identifier: MIT
// The .xlsx writer the export uses: a package of six small parts made by
// libzip, with the worksheet XML generated row by row from the sheet's cell
// buffer while libzip deflates it, so the XML never exists whole in memory.
//
// Why our own: libxlsxwriter deflates at zlib's default level with no setting
// to change it and formats every cell through fprintf; together that made a
// 100,000-row export take seconds. Here numbers are formatted with
// std::to_chars (the shortest text that reads back as the same double), texts
// are copied in runs with only the XML specials escaped, and the sheet is
// deflated at level 1: the files are a little larger and several times
// faster to make. Strings are inline (t="inlineStr"), as libxlsxwriter's
// constant-memory mode writes them, so no table of all strings is kept.

#include "files/biff8_writer.h"
#include "files/workbook_backends.h"
#include "files/xlsx_writer.h"

#include <QFile>

#include <zip.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::files {
namespace {

// Deflate level of the sheet: 1 compresses this XML almost as well as the
// default 6 (the markup repeats) at a third of the time.
constexpr zip_uint32_t kSheetLevel = 1;

constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

constexpr char kContentTypes[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

constexpr char kRootRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

constexpr char kWorkbookRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

// One font, the two fills every reader expects, one border, one format.
constexpr char kStyles[] =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

constexpr char kSheetHead[] =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// Which UTF-8 bytes go into XML text as an entity. The seam has already
// replaced what XML cannot carry at all (xmlCarriableText), so the rest goes
// as it is.
struct EscapeTable {
    bool entity[256] = {};
    constexpr EscapeTable() {
        entity[int('\r')] = true; // a raw CR would be read back as LF
        entity[int('&')] = true;
        entity[int('<')] = true;
        entity[int('>')] = true;
        entity[int('"')] = true; // for attribute values (the sheet name)
    }
};
constexpr EscapeTable kEscape;

// Appends XML text to a byte vector, growing it as needed.
class XmlOut {
public:
    std::vector<char>& bytes() { return m_bytes; }
    void clear() { m_bytes.clear(); }
    size_t size() const { return m_bytes.size(); }

    char* room(size_t n) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + n);
        return m_bytes.data() + at;
    }
    void shrinkBy(size_t n) { m_bytes.resize(m_bytes.size() - n); }
    void add(const char* s, size_t n) { std::memcpy(room(n), s, n); }
    template <size_t N> void add(const char (&s)[N]) { add(s, N - 1); }
    void add(const QByteArray& s) { add(s.constData(), size_t(s.size())); }

    void number(quint64 value) {
        char* p = room(20);
        const auto r = std::to_chars(p, p + 20, value);
        shrinkBy(size_t(p + 20 - r.ptr));
    }
    void number(double value) {
        char* p = room(32);
        const auto r = std::to_chars(p, p + 32, value);
        shrinkBy(size_t(p + 32 - r.ptr));
    }
    // A cell reference such as A1 or XFD1048576 (row and column from 0).
    void reference(quint32 row, quint32 col) {
        char letters[4];
        int n = 0;
        for (quint32 c = col + 1; c > 0; c = (c - 1) / 26)
            letters[n++] = char('A' + (c - 1) % 26);
        char* p = room(size_t(n));
        while (n > 0)
            *p++ = letters[--n];
        number(quint64(row) + 1);
    }
    void text(const char* s, size_t n) {
        size_t run = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!kEscape.entity[static_cast<unsigned char>(s[i])])
                continue;
            add(s + run, i - run);
            run = i + 1;
            switch (s[i]) {
            case '&':
                add("&amp;");
                break;
            case '<':
                add("&lt;");
                break;
            case '>':
                add("&gt;");
                break;
            case '"':
                add("&quot;");
                break;
            default:
                add("&#13;");
                break;
            }
        }
        add(s + run, n - run);
    }

private:
    std::vector<char> m_bytes;
};

bool hasEdgeSpace(const char* s, size_t n) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return n > 0 && (space(s[0]) || space(s[n - 1]));
}

// The worksheet part, made a batch of rows at a time as libzip reads it.
class SheetXml {
public:
    explicit SheetXml(const XlsxCellSheet& sheet) : m_sheet(sheet) {}

    // Copies up to `len` bytes of the part into `data`; 0 at its end.
    zip_int64_t read(char* data, zip_uint64_t len) {
        zip_uint64_t done = 0;
        while (done < len) {
            if (m_sent == m_out.size()) {
                m_out.clear();
                m_sent = 0;
                if (!produce())
                    break;
            }
            const size_t n = std::min<size_t>(size_t(len - done), m_out.size() - m_sent);
            std::memcpy(data + done, m_out.bytes().data() + m_sent, n);
            m_sent += n;
            done += n;
        }
        return zip_int64_t(done);
    }

    void rewind() {
        m_stage = Stage::Head;
        m_at = {};
        m_out.clear();
        m_sent = 0;
        m_rowOpen = false;
    }

private:
    enum class Stage { Head, Rows, Done };
    static constexpr size_t kBatch = 1 << 16;

    // Adds the next batch to m_out; false when the part is complete.
    bool produce() {
        switch (m_stage) {
        case Stage::Head:
            m_out.add(kXmlHead);
            m_out.add(kSheetHead);
            m_out.add("<dimension ref=\"");
            if (m_sheet.firstRow() < 0) {
                m_out.add("A1");
            } else {
                m_out.reference(quint32(m_sheet.firstRow()), quint32(m_sheet.firstCol()));
                if (m_sheet.lastRow() != m_sheet.firstRow() || m_sheet.lastCol() != m_sheet.firstCol()) {
                    m_out.add(":");
                    m_out.reference(quint32(m_sheet.lastRow()), quint32(m_sheet.lastCol()));
                }
            }
            m_out.add("\"/><sheetData>");
            m_stage = Stage::Rows;
            return true;
        case Stage::Rows:
            rows();
            return true;
        case Stage::Done:
            return false;
        }
        return false;
    }

    void rows() {
        CellBuffer::Cell cell;
        while (m_out.size() < kBatch) {
            if (!m_sheet.cells().next(m_at, cell)) {
                if (m_rowOpen)
                    m_out.add("</row>");
                m_out.add("</sheetData></worksheet>");
                m_stage = Stage::Done;
                return;
            }
            if (!m_rowOpen || cell.row != m_row) {
                if (m_rowOpen)
                    m_out.add("</row>");
                m_out.add("<row r=\"");
                m_out.number(quint64(cell.row) + 1);
                m_out.add("\">");
                m_row = cell.row;
                m_rowOpen = true;
            }
            m_out.add("<c r=\"");
            m_out.reference(cell.row, cell.col);
            if (cell.isNumber) {
                m_out.add("\"><v>");
                m_out.number(cell.number);
                m_out.add("</v></c>");
            } else {
                // Spreadsheet programs drop spaces at either end of a text
                // unless told to keep them ("1 " is not "1").
                if (hasEdgeSpace(cell.text, cell.length))
                    m_out.add("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
                else
                    m_out.add("\" t=\"inlineStr\"><is><t>");
                m_out.text(cell.text, cell.length);
                m_out.add("</t></is></c>");
            }
        }
    }

    const XlsxCellSheet& m_sheet;
    Stage m_stage = Stage::Head;
    CellBuffer::Cursor m_at;
    quint32 m_row = 0;
    bool m_rowOpen = false;
    XmlOut m_out;
    size_t m_sent = 0;
};

// libzip's side of the sheet part: a source that it opens, reads and closes.
zip_int64_t sheetSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* xml = static_cast<SheetXml*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        xml->rewind();
        return 0;
    case ZIP_SOURCE_READ:
        return xml->read(static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t))
            return -1;
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->mtime = time(nullptr);
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(nullptr, data, len);
    case ZIP_SOURCE_FREE:
        return 0; // the book owns the state
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        return -1;
    }
}

// The archive's side: libzip writes the package straight into the file it
// is given, in place. libzip's own file source would write a temporary file
// beside it and rename that over the path at the end, leaving the caller's
// open file (the safe save's partial file, locked and later flushed and given
// the old file's permissions) behind as an empty stranger.
class FileSink {
public:
    explicit FileSink(const QString& path) : m_file(path) { zip_error_init(&m_error); }
    ~FileSink() { zip_error_fini(&m_error); }

    zip_error_t* error() { return &m_error; }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<FileSink*>(state)->command(data, len, cmd);
    }

private:
    zip_int64_t fail(int code) {
        zip_error_set(&m_error, code, 0);
        return -1;
    }

    // A position from libzip's seek arguments, or -1.
    qint64 seekTarget(void* data, zip_uint64_t len) {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &m_error);
        if (!args)
            return -1;
        const qint64 base = args->whence == SEEK_SET   ? 0
                            : args->whence == SEEK_CUR ? m_file.pos()
                                                       : m_file.size();
        const qint64 to = base + args->offset;
        return to < 0 ? -1 : to;
    }

    zip_int64_t command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_STAT: {
            // An empty archive to begin with: the book is always written anew.
            if (len < sizeof(zip_stat_t))
                return fail(ZIP_ER_INVAL);
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = 0;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_TELL:
            return 0; // nothing to read: there is no earlier archive
        case ZIP_SOURCE_SEEK:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            // Unbuffered, so a failing write fails the call that made it.
            if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !m_file.resize(0))
                return fail(ZIP_ER_OPEN);
            return 0;
        case ZIP_SOURCE_WRITE: {
            const qint64 n = m_file.write(static_cast<const char*>(data), qint64(len));
            return n == qint64(len) ? zip_int64_t(n) : fail(ZIP_ER_WRITE);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const qint64 to = seekTarget(data, len);
            return to >= 0 && m_file.seek(to) ? 0 : fail(ZIP_ER_SEEK);
        }
        case ZIP_SOURCE_TELL_WRITE:
            return m_file.pos();
        case ZIP_SOURCE_COMMIT_WRITE:
            // Flushing to the disk is the safe save's, once it holds the file.
            m_file.close();
            return m_file.error() == QFileDevice::NoError ? 0 : fail(ZIP_ER_WRITE);
        case ZIP_SOURCE_ROLLBACK_WRITE:
            m_file.close();
            return 0;
        case ZIP_SOURCE_REMOVE:
            return 0; // an archive without entries is never written here
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_FREE:
            return 0; // the book owns the sink
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
        default:
            return fail(ZIP_ER_OPNOTSUPP);
        }
    }

    QFile m_file;
    zip_error_t m_error;
};

QString zipFailure(zip_error_t* error) {
    return QStringLiteral("the workbook cannot be written: %1")
        .arg(QString::fromLocal8Bit(zip_error_strerror(error)));
}

class ZipXlsxBook final : public XlsxOneSheetBook {
public:
    bool save(const QString& path, QString* error) override {
        const XlsxCellSheet& cellSheet = sheetToSave();
        FileSink sink(path);
        zip_error_t openError;
        zip_error_init(&openError);
        zip_source_t* target = zip_source_function_create(&FileSink::callback, &sink, &openError);
        zip_t* archive =
            target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
        if (!archive) {
            zip_source_free(target);
            setError(error, zipFailure(&openError));
            zip_error_fini(&openError);
            return false;
        }
        zip_error_fini(&openError);
        XmlOut workbook;
        workbook.add(kXmlHead);
        workbook.add("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<sheets><sheet name=\"");
        const QByteArray name = cellSheet.name().toUtf8();
        workbook.text(name.constData(), size_t(name.size()));
        workbook.add("\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");

        const QByteArray head(kXmlHead);
        const QByteArray parts[] = {head + kContentTypes, head + kRootRels, head + kWorkbookRels,
                                    head + kStyles};
        const char* partNames[] = {"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                   "xl/styles.xml"};
        bool ok = true;
        for (size_t i = 0; ok && i < std::size(parts); ++i)
            ok = addBuffer(archive, partNames[i], parts[i].constData(), size_t(parts[i].size()));
        ok = ok && addBuffer(archive, "xl/workbook.xml", workbook.bytes().data(), workbook.size());

        SheetXml sheet(cellSheet);
        if (ok) {
            zip_source_t* source = zip_source_function(archive, sheetSource, &sheet);
            const zip_int64_t index =
                source ? zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                zip_source_free(source);
                ok = false;
            } else {
                ok = zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, kSheetLevel) == 0;
            }
        }
        // The buffers above and the sheet are read only now, while libzip
        // writes the archive into the file.
        if (ok && zip_close(archive) == 0)
            return true;
        zip_error_t* why = zip_get_error(archive);
        setError(error, zipFailure(zip_error_code_zip(why) != ZIP_ER_OK ? why : sink.error()));
        zip_discard(archive);
        return false;
    }

private:
    static bool addBuffer(zip_t* archive, const char* name, const char* bytes, size_t n) {
        zip_source_t* source = zip_source_buffer(archive, bytes, n, 0);
        if (!source)
            return false;
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        return zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, kSheetLevel) == 0;
    }
};

} // namespace

namespace backend {
std::unique_ptr<WriteBook> createXlsxWriteBook() {
    return std::make_unique<ZipXlsxBook>();
}
} // namespace backend

} // namespace velmora::files
