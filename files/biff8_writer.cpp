// SPDX-License-Identifier: MIT
#include "files/biff8_writer.h"
#include "files/workbook_backends.h"
#include "files/write_buffer.h"

#include <QFile>
#include <QHashFunctions>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::files {

bool isValidSheetName(const QString& name) {
    if (name.isEmpty() || name.size() > 31)
        return false;
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name) {
        switch (c.unicode()) {
        case ':':
        case '\\':
        case '/':
        case '?':
        case '*':
        case '[':
        case ']':
            return false;
        default:
            break;
        }
    }
    return true;
}

namespace {

// Record identifiers of the few BIFF8 records the writer emits.
enum : quint16 {
    kRecBof = 0x0809,
    kRecEof = 0x000A,
    kRecInterfaceHdr = 0x00E1,
    kRecMms = 0x00C1,
    kRecInterfaceEnd = 0x00E2,
    kRecCodepage = 0x0042,
    kRecWindow1 = 0x003D,
    kRecDateMode = 0x0022,
    kRecFont = 0x0031,
    kRecXf = 0x00E0,
    kRecStyle = 0x0293,
    kRecBoundSheet = 0x0085,
    kRecSst = 0x00FC,
    kRecContinue = 0x003C,
    kRecDimensions = 0x0200,
    kRecWindow2 = 0x023E,
    kRecLabelSst = 0x00FD,
    kRecNumber = 0x0203,
};

// A record carries at most this many bytes after its 4-byte header.
constexpr int kMaxRecordData = 8224;
// Cells use the one cell format after the 15 style formats.
constexpr quint16 kCellXf = 15;

void putU16(char* p, quint16 v) {
    qToLittleEndian(v, p);
}
void putU32(char* p, quint32 v) {
    qToLittleEndian(v, p);
}

void appendU8(QByteArray& out, quint8 v) {
    out.append(char(v));
}
void appendU16(QByteArray& out, quint16 v) {
    char b[2];
    putU16(b, v);
    out.append(b, 2);
}
void appendU32(QByteArray& out, quint32 v) {
    char b[4];
    putU32(b, v);
    out.append(b, 4);
}

// Appends a record whose data fits in one record.
void appendRecord(QByteArray& out, quint16 id, const QByteArray& data) {
    Q_ASSERT(data.size() <= kMaxRecordData);
    appendU16(out, id);
    appendU16(out, quint16(data.size()));
    out.append(data);
}

// BIFF8 keeps a string's characters in 8 bits when every one fits in Latin-1,
// which halves the size of the usual goods table; otherwise in UTF-16.
bool needsWideChars(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

// One record built in place and handed to the stream when full or finished;
// restart() goes on in a CONTINUE record.
class RecordWriter {
public:
    RecordWriter(OutputStream& out, quint16 id) : m_out(out) { begin(id); }
    ~RecordWriter() { finish(); }
    int used() const { return int(m_data.size() - 4); }
    void bytes(const char* p, qsizetype n) { m_data.append(p, n); }
    void u8(quint8 v) { appendU8(m_data, v); }
    void u32(quint32 v) { appendU32(m_data, v); }
    void restart(quint16 id) {
        finish();
        begin(id);
    }

private:
    void begin(quint16 id) {
        m_data.clear();
        appendU16(m_data, id);
        appendU16(m_data, 0);
    }
    void finish() {
        if (m_data.isEmpty())
            return;
        Q_ASSERT(used() <= kMaxRecordData);
        putU16(m_data.data() + 2, quint16(used()));
        m_out.write(m_data);
        m_data.clear();
    }
    OutputStream& m_out;
    QByteArray m_data;
};

// The shared-string table, kept in its BIFF8 form ([u16 characters][u8
// option][characters]) in chunks of memory, so it costs little more than the
// texts themselves. Repeats (units, prices, dates, tares) are found through a
// small fixed cache of recent texts instead of an index of every string: a
// table may list a text more than once, and a full index would cost more
// than the texts for a table of mostly distinct names and codes.
class SharedStrings {
public:
    // Index of the text in the table.
    quint32 add(const QString& text) {
        encode(text, m_scratch);
        const quint32 hash = quint32(qHash(QByteArrayView(m_scratch)));
        ++m_total;
        if (m_cache.empty())
            m_cache.resize(kCacheSize);
        Slot& slot = m_cache[hash & (kCacheSize - 1)];
        if (slot.index != 0 && slot.hash == hash) {
            const char* e = m_arena.at(slot.position);
            if (entrySize(e) == m_scratch.size() &&
                std::memcmp(e, m_scratch.constData(), m_scratch.size()) == 0)
                return slot.index - 1;
        }
        const quint64 position = m_arena.nextPosition(m_scratch.size());
        m_arena.append(m_scratch.constData(), m_scratch.size());
        slot = {hash, ++m_count, position};
        return m_count - 1;
    }

    // The SST record and its CONTINUE records. A string's length, option
    // byte and first character always share one record; when its characters
    // go on in the next record, that record starts with the option byte again.
    void write(OutputStream& out) const {
        RecordWriter rec(out, kRecSst);
        rec.u32(m_total);
        rec.u32(m_count);
        for (size_t c = 0; c < m_arena.chunkCount(); ++c) {
            const char* p = m_arena.chunk(c);
            const char* end = p + m_arena.chunkSize(c);
            while (p < end) {
                const qsizetype size = entrySize(p);
                const quint8 option = quint8(p[2]);
                const int width = (option & 1) ? 2 : 1;
                if (rec.used() + 3 + width > kMaxRecordData)
                    rec.restart(kRecContinue);
                rec.bytes(p, 3);
                for (qsizetype at = 3; at < size;) {
                    const int room = (kMaxRecordData - rec.used()) / width * width;
                    const qsizetype take = std::min<qsizetype>(room, size - at);
                    rec.bytes(p + at, take);
                    at += take;
                    if (at < size) {
                        rec.restart(kRecContinue);
                        rec.u8(option);
                    }
                }
                p += size;
            }
        }
    }

private:
    struct Slot {
        quint32 hash = 0;
        quint32 index = 0; // string index + 1; 0 = free
        quint64 position = 0;
    };
    static constexpr size_t kCacheSize = 1 << 16;

    static qsizetype entrySize(const char* e) {
        return 3 + qsizetype(qFromLittleEndian<quint16>(e)) * ((e[2] & 1) ? 2 : 1);
    }

    static void encode(const QString& text, QByteArray& out) {
        const bool wide = needsWideChars(text);
        const qsizetype n = text.size();
        out.resize(3 + n * (wide ? 2 : 1));
        char* p = out.data();
        putU16(p, quint16(n));
        p[2] = char(wide ? 1 : 0);
        p += 3;
        const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
        if (wide) {
            // A surrogate without its partner is no character: readers that
            // decode strictly would reject the whole string table, so it is
            // written as '?', as the .xlsx writer does.
            for (qsizetype i = 0; i < n; ++i, p += 2) {
                char16_t c = chars[i];
                if (QChar::isHighSurrogate(c) && !(i + 1 < n && QChar::isLowSurrogate(chars[i + 1])))
                    c = u'?';
                else if (QChar::isLowSurrogate(c) && !(i > 0 && QChar::isHighSurrogate(chars[i - 1])))
                    c = u'?';
                putU16(p, c);
            }
        } else {
            for (qsizetype i = 0; i < n; ++i)
                p[i] = char(chars[i]);
        }
    }

    ChunkBuffer m_arena;
    QByteArray m_scratch;
    std::vector<Slot> m_cache;
    quint32 m_total = 0;
    quint32 m_count = 0;
};

class XlsSheet final : public backend::WriteSheet {
public:
    XlsSheet(QString name, SharedStrings* strings) : m_name(std::move(name)), m_strings(strings) {}

    bool writeText(int row, int col, const QString& text) override {
        if (text.size() > kMaxCellTextLength || !accept(row, col))
            return false;
        if (text.isEmpty())
            return true; // an empty text leaves the cell blank, as in the .xlsx writer
        const quint32 index = m_strings->add(text);
        char* p = cell(row, col, kText, 4);
        std::memcpy(p, &index, 4);
        m_bytes += 14;
        return true;
    }

    bool writeNumber(int row, int col, double value) override {
        if (!std::isfinite(value) || !accept(row, col))
            return false; // BIFF8 has no infinities or not-a-number
        std::memcpy(cell(row, col, kNumber, 8), &value, 8);
        m_bytes += 18;
        return true;
    }

    const QString& name() const { return m_name; }
    bool empty() const { return m_lastRow < 0; }
    int firstRow() const { return m_firstRow; }
    int firstCol() const { return m_firstCol; }
    int rowsUsed() const { return m_lastRow + 1; }
    int colsUsed() const { return m_endCol; }
    // Size of the LABELSST and NUMBER records the cells become.
    quint64 recordBytes() const { return m_bytes; }

    void writeRecords(OutputStream& out) const {
        quint16 row = 0;
        for (size_t c = 0; c < m_cells.chunkCount(); ++c) {
            const char* p = m_cells.chunk(c);
            const char* end = p + m_cells.chunkSize(c);
            while (p < end) {
                if (*p == kRow) {
                    std::memcpy(&row, p + 1, 2);
                    p += 3;
                    continue;
                }
                const bool text = *p == kText;
                char rec[18];
                putU16(rec, text ? kRecLabelSst : kRecNumber);
                putU16(rec + 2, text ? 10 : 14);
                putU16(rec + 4, row);
                putU16(rec + 6, quint8(p[1]));
                putU16(rec + 8, kCellXf);
                if (text) {
                    quint32 index;
                    std::memcpy(&index, p + 2, 4);
                    putU32(rec + 10, index);
                    p += 6;
                } else {
                    quint64 bits;
                    std::memcpy(&bits, p + 2, 8);
                    qToLittleEndian(bits, rec + 10);
                    p += 10;
                }
                out.write(rec, text ? 14 : 18);
            }
        }
    }

private:
    // Cells wait compactly: a row mark ('R', u16 row) where a row begins,
    // then per cell its kind, its column and the string index or the number.
    enum : char { kRow = 'R', kText = 'S', kNumber = 'N' };

    // Cells arrive row by row and left to right, as BIFF8 wants them.
    bool accept(int row, int col) const {
        if (row < 0 || col < 0 || row >= kXlsMaxRows || col >= kXlsMaxColumns)
            return false;
        return row > m_lastRow || (row == m_lastRow && col > m_lastCol);
    }

    char* cell(int row, int col, char kind, int payload) {
        if (row != m_lastRow) {
            char* r = m_cells.append(3);
            r[0] = kRow;
            const quint16 r16 = quint16(row);
            std::memcpy(r + 1, &r16, 2);
            if (m_lastRow < 0)
                m_firstRow = row;
        }
        m_lastRow = row;
        m_lastCol = col;
        m_firstCol = std::min(m_firstCol, col);
        m_endCol = std::max(m_endCol, col + 1);
        char* p = m_cells.append(2 + payload);
        p[0] = kind;
        p[1] = char(quint8(col));
        return p + 2;
    }

    QString m_name;
    SharedStrings* m_strings;
    ChunkBuffer m_cells;
    quint64 m_bytes = 0;
    int m_firstRow = 0;
    int m_lastRow = -1;
    int m_lastCol = -1;
    int m_firstCol = kXlsMaxColumns;
    int m_endCol = 0;
};

QByteArray bofRecord(quint16 type) {
    QByteArray d;
    appendU16(d, 0x0600); // BIFF8
    appendU16(d, type);
    appendU16(d, 0x0DBB); // build
    appendU16(d, 0x07CC); // year
    appendU32(d, 0);      // file history
    appendU32(d, 0x06);   // lowest version that reads every record
    QByteArray out;
    appendRecord(out, kRecBof, d);
    return out;
}

QByteArray fontRecord() {
    QByteArray d;
    appendU16(d, 200);    // 10 points, in twips
    appendU16(d, 0);      // no bold, italic ...
    appendU16(d, 0x7FFF); // automatic colour
    appendU16(d, 400);    // normal weight
    appendU16(d, 0);      // no escapement
    appendU8(d, 0);       // no underline
    appendU8(d, 0);       // family
    appendU8(d, 0);       // character set
    appendU8(d, 0);
    const QByteArray name("Arial");
    appendU8(d, quint8(name.size()));
    appendU8(d, 0); // 8-bit characters
    d.append(name);
    QByteArray out;
    appendRecord(out, kRecFont, d);
    return out;
}

QByteArray xfRecord(bool style) {
    QByteArray d;
    appendU16(d, 0);                       // font 0
    appendU16(d, 0);                       // number format "General"
    appendU16(d, style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
    appendU8(d, 0x20);                     // bottom aligned
    appendU8(d, 0);                        // no rotation
    appendU8(d, 0);                        // no indent
    appendU8(d, style ? 0xF4 : 0xF8);      // attribute groups this XF sets
    appendU32(d, 0);                       // no borders
    appendU32(d, 0);
    appendU16(d, 0x20C0); // pattern colours: system foreground and background
    QByteArray out;
    appendRecord(out, kRecXf, d);
    return out;
}

// The workbook globals up to and including BOUNDSHEET; *sheetOffsetAt gets the
// position of BOUNDSHEET's stream offset, patched once the globals are sized.
QByteArray globalsHead(const QString& sheetName, qsizetype* sheetOffsetAt) {
    QByteArray out = bofRecord(0x0005);
    appendRecord(out, kRecInterfaceHdr, QByteArray::fromHex("b004"));
    appendRecord(out, kRecMms, QByteArray(2, '\0'));
    appendRecord(out, kRecInterfaceEnd, QByteArray());
    appendRecord(out, kRecCodepage, QByteArray::fromHex("b004")); // 1200: UTF-16
    {
        QByteArray d;
        for (quint16 v : std::initializer_list<quint16>{0, 0, 0x3A5C, 0x23BE, 0x0038, 0, 0, 1, 0x0258})
            appendU16(d, v);
        appendRecord(out, kRecWindow1, d);
    }
    appendRecord(out, kRecDateMode, QByteArray(2, '\0')); // dates count from 1900
    // Readers look fonts up by index and skip index 4, so four fonts give
    // indexes 0 to 3 without a gap.
    for (int i = 0; i < 4; ++i)
        out.append(fontRecord());
    for (int i = 0; i < 15; ++i)
        out.append(xfRecord(true));
    out.append(xfRecord(false));
    appendRecord(out, kRecStyle, QByteArray::fromHex("008000ff")); // "Normal" on XF 0
    {
        QByteArray d;
        appendU32(d, 0); // patched
        appendU8(d, 0);  // visible
        appendU8(d, 0);  // worksheet
        const bool wide = needsWideChars(sheetName);
        appendU8(d, quint8(sheetName.size()));
        appendU8(d, wide ? 1 : 0);
        for (QChar c : sheetName) {
            if (wide)
                appendU16(d, c.unicode());
            else
                appendU8(d, quint8(c.unicode()));
        }
        *sheetOffsetAt = out.size() + 4;
        appendRecord(out, kRecBoundSheet, d);
    }
    return out;
}

QByteArray sheetHead(const XlsSheet& sheet) {
    QByteArray out = bofRecord(0x0010);
    QByteArray d;
    if (sheet.empty()) {
        d = QByteArray(14, '\0');
    } else {
        appendU32(d, quint32(sheet.firstRow()));
        appendU32(d, quint32(sheet.rowsUsed()));
        appendU16(d, quint16(sheet.firstCol()));
        appendU16(d, quint16(sheet.colsUsed()));
        appendU16(d, 0);
    }
    appendRecord(out, kRecDimensions, d);
    return out;
}

QByteArray sheetTail() {
    QByteArray out;
    QByteArray d;
    for (quint16 v : std::initializer_list<quint16>{0x06B6, 0, 0, 0x40, 0, 0, 0})
        appendU16(d, v);
    appendU32(d, 0);
    appendRecord(out, kRecWindow2, d);
    appendRecord(out, kRecEof, QByteArray());
    return out;
}

// The compound-file container (version 3, 512-byte sectors). The Workbook
// stream is at least 4096 bytes, so everything lives in regular sectors and
// no mini stream is needed. Layout: the stream's sectors, one directory
// sector, the FAT sectors, then DIFAT sectors when more than 109 FAT sectors
// are needed (streams above about 7 MB).
class CompoundFile {
public:
    static constexpr quint32 kSector = 512;
    static constexpr quint32 kFree = 0xFFFFFFFF;
    static constexpr quint32 kEndOfChain = 0xFFFFFFFE;
    static constexpr quint32 kFatSector = 0xFFFFFFFD;
    static constexpr quint32 kDifatSector = 0xFFFFFFFC;
    static constexpr quint32 kEntriesPerSector = kSector / 4;
    static constexpr quint32 kHeaderDifat = 109;

    explicit CompoundFile(quint64 streamSize) : m_streamSize(std::max<quint64>(streamSize, 4096)) {
        m_streamSectors = quint32((m_streamSize + kSector - 1) / kSector);
        // The FAT covers its own sectors and the DIFAT's, so settle the counts.
        for (;;) {
            const quint64 all = quint64(m_streamSectors) + 1 + m_fatSectors + m_difatSectors;
            const quint32 fat = quint32((all + kEntriesPerSector - 1) / kEntriesPerSector);
            const quint32 difat = fat > kHeaderDifat
                                      ? (fat - kHeaderDifat + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                                      : 0;
            if (fat == m_fatSectors && difat == m_difatSectors)
                break;
            m_fatSectors = fat;
            m_difatSectors = difat;
        }
    }

    quint64 streamSize() const { return m_streamSize; }
    quint64 paddedStreamSize() const { return quint64(m_streamSectors) * kSector; }

    QByteArray header() const {
        QByteArray h(kSector, '\0');
        char* p = h.data();
        static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(p, signature, 8);
        putU16(p + 24, 0x003E); // minor version
        putU16(p + 26, 0x0003); // major version 3: 512-byte sectors
        putU16(p + 28, 0xFFFE); // little-endian
        putU16(p + 30, 9);      // sector size 2^9
        putU16(p + 32, 6);      // mini sector size 2^6
        putU32(p + 44, m_fatSectors);
        putU32(p + 48, directorySector());
        putU32(p + 56, 4096); // mini stream cut-off
        putU32(p + 60, kEndOfChain);
        putU32(p + 68, m_difatSectors ? firstDifatSector() : kEndOfChain);
        putU32(p + 72, m_difatSectors);
        for (quint32 i = 0; i < kHeaderDifat; ++i)
            putU32(p + 76 + 4 * i, i < m_fatSectors ? firstFatSector() + i : kFree);
        return h;
    }

    QByteArray directory() const {
        QByteArray d(kSector, '\0');
        entry(d.data(), u"Root Entry", 5, 1, kEndOfChain, 0);
        entry(d.data() + 128, u"Workbook", 2, kFree, 0, m_streamSize);
        for (int i = 2; i < 4; ++i) {
            char* e = d.data() + 128 * i;
            putU32(e + 68, kFree);
            putU32(e + 72, kFree);
            putU32(e + 76, kFree);
        }
        return d;
    }

    QByteArray fat() const {
        QByteArray f(qsizetype(m_fatSectors) * kSector, '\0');
        char* p = f.data();
        quint32 n = 0;
        auto put = [&](quint32 v) { putU32(p + 4 * n++, v); };
        for (quint32 i = 0; i < m_streamSectors; ++i)
            put(i + 1 < m_streamSectors ? i + 1 : kEndOfChain);
        put(kEndOfChain); // the directory
        for (quint32 i = 0; i < m_fatSectors; ++i)
            put(kFatSector);
        for (quint32 i = 0; i < m_difatSectors; ++i)
            put(kDifatSector);
        while (n < m_fatSectors * kEntriesPerSector)
            put(kFree);
        return f;
    }

    QByteArray difat() const {
        QByteArray f(qsizetype(m_difatSectors) * kSector, '\0');
        quint32 fatIndex = kHeaderDifat;
        for (quint32 s = 0; s < m_difatSectors; ++s) {
            char* p = f.data() + s * kSector;
            for (quint32 i = 0; i < kEntriesPerSector - 1; ++i, ++fatIndex)
                putU32(p + 4 * i, fatIndex < m_fatSectors ? firstFatSector() + fatIndex : kFree);
            putU32(p + kSector - 4, s + 1 < m_difatSectors ? firstDifatSector() + s + 1 : kEndOfChain);
        }
        return f;
    }

private:
    quint32 directorySector() const { return m_streamSectors; }
    quint32 firstFatSector() const { return m_streamSectors + 1; }
    quint32 firstDifatSector() const { return firstFatSector() + m_fatSectors; }

    static void entry(char* e, const char16_t* name, quint8 type, quint32 child, quint32 start,
                      quint64 size) {
        int n = 0;
        for (; name[n]; ++n)
            putU16(e + 2 * n, name[n]);
        putU16(e + 64, quint16((n + 1) * 2));
        e[66] = char(type);
        e[67] = 1; // black
        putU32(e + 68, kFree);
        putU32(e + 72, kFree);
        putU32(e + 76, child);
        putU32(e + 116, start);
        putU32(e + 120, quint32(size));
    }

    quint64 m_streamSize;
    quint32 m_streamSectors = 0;
    quint32 m_fatSectors = 0;
    quint32 m_difatSectors = 0;
};

class XlsBook final : public backend::WriteBook {
public:
    backend::WriteSheet* addSheet(const QString& name) override {
        if (m_sheet || !isValidSheetName(name))
            return nullptr; // one sheet is all the export needs
        m_sheet = std::make_unique<XlsSheet>(name, &m_strings);
        return m_sheet.get();
    }

    bool save(const QString& path, QString* error) override {
        if (!m_sheet)
            addSheet(QStringLiteral("Sheet1")); // a workbook needs at least one sheet
        qsizetype offsetAt = 0;
        QByteArray head = globalsHead(m_sheet->name(), &offsetAt);
        quint64 sstSize = 0;
        {
            OutputStream counter;
            m_strings.write(counter);
            counter.flush();
            sstSize = counter.count();
        }
        QByteArray eof;
        appendRecord(eof, kRecEof, QByteArray());
        const QByteArray sheetBegin = sheetHead(*m_sheet);
        const QByteArray sheetEnd = sheetTail();
        const quint64 sheetAt = quint64(head.size()) + sstSize + quint64(eof.size());
        const quint64 streamSize =
            sheetAt + quint64(sheetBegin.size()) + m_sheet->recordBytes() + quint64(sheetEnd.size());
        // A version 3 compound file keeps stream sizes in 32 bits; stay well
        // inside what every reader handles.
        if (streamSize > 0x7FFFF000ull) {
            setError(error, QStringLiteral("the workbook is too large for the .xls format"));
            return false;
        }
        putU32(head.data() + offsetAt, quint32(sheetAt));
        const CompoundFile cf(streamSize);

        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            setError(error, file.errorString());
            return false;
        }
        bool ok;
        {
            OutputStream out(&file);
            out.write(cf.header());
            out.write(head);
            m_strings.write(out);
            out.write(eof);
            out.write(sheetBegin);
            m_sheet->writeRecords(out);
            out.write(sheetEnd);
            static const QByteArray zeros(CompoundFile::kSector, '\0');
            for (quint64 pad = cf.paddedStreamSize() - streamSize; pad > 0;) {
                const qsizetype n = qsizetype(std::min<quint64>(pad, quint64(zeros.size())));
                out.write(zeros.constData(), n);
                pad -= quint64(n);
            }
            out.write(cf.directory());
            out.write(cf.fat());
            out.write(cf.difat());
            ok = out.flush() &&
                 out.count() == CompoundFile::kSector + cf.paddedStreamSize() +
                                    quint64(cf.directory().size() + cf.fat().size() + cf.difat().size());
        }
        ok = ok && file.flush();
        if (ok) {
            file.close();
            ok = file.error() == QFileDevice::NoError;
        }
        if (!ok) {
            setError(error, file.errorString());
            file.close();
            file.remove(); // never leave half a workbook behind
        }
        return ok;
    }

private:
    static void setError(QString* error, const QString& text) {
        if (error)
            *error = text;
    }

    SharedStrings m_strings; // declared before the sheet, which points to it
    std::unique_ptr<XlsSheet> m_sheet;
};

} // namespace

namespace backend {
std::unique_ptr<WriteBook> createXlsWriteBook() {
    return std::make_unique<XlsBook>();
}
} // namespace backend

} // namespace velmora::files
