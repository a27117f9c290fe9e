// SPDX-License-Identifier: MIT
// The .xls reader behind the workbook seam (entry point
// backend::loadXlsFirstSheet): a compound file holding a BIFF5 or BIFF8
// workbook stream, whose first worksheet is read into a CellTable.
//
// Velmora reads BIFF itself instead of through FreeXL: FreeXL 1.0.6 frees
// memory twice and reads past its buffers on damaged files (found by the
// workbook fuzz target), and it passes over formula results. Every length
// and index here is checked against the record it comes from, so a damaged
// file fails to load and nothing is read out of bounds.
//
// Read: shared strings (with their CONTINUE records), LABELSST, LABEL,
// RSTRING, NUMBER, RK, MULRK, BOOLERR, FORMULA with its stored result (and
// STRING), and the XF and FORMAT records that make a number a date. Blank
// cells are not in use. Charts embedded in a sheet are stepped over.
#include "files/cell_table.h"
#include "files/workbook_backends.h"

#include <QFile>
#include <QHash>
#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora::files::backend {
namespace {

// The streams of a compound file (the container of .xls), read from the
// file as they are needed: a large workbook is never held in memory whole.
// Every sector number and chain is checked, so a damaged file gives an
// error instead of a read past the end.
class CompoundFile {
public:
    explicit CompoundFile(QFile& file) : m_file(file), m_fileSize(file.size()) {}

    // Reads the header, the sector table and the directory; false for a
    // damaged container.
    bool open() {
        m_header.resize(512);
        if (!readAt(0, m_header.data(), 512) ||
            std::memcmp(m_header.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return false;
        const unsigned shift = u16(0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = 1u << shift;
        if (!readFat())
            return false;
        bool complete = false;
        const std::vector<quint32> dirSectors = chain(u32(0x30), m_fat, sectorCount(), &complete);
        if (!complete || dirSectors.empty())
            return false;
        m_dir.resize(qsizetype(dirSectors.size()) * m_sectorSize);
        for (size_t i = 0; i < dirSectors.size(); ++i) {
            if (!readSector(dirSectors[i], m_dir.data() + i * m_sectorSize))
                return false;
        }
        for (qsizetype at = 0; at + 128 <= m_dir.size(); at += 128) {
            const char* e = m_dir.constData() + at;
            if (qFromLittleEndian<quint16>(e + 0x40) > 64)
                return false;
            if (at == 0) {
                m_miniStart = qFromLittleEndian<quint32>(e + 0x74);
                m_miniSize = qFromLittleEndian<quint32>(e + 0x78);
            }
        }
        return true;
    }

    // The directory entries directly inside the root storage, found through
    // its tree of siblings; the streams of embedded objects (an embedded
    // workbook has a Workbook stream of its own) lie in storages below it.
    std::vector<qsizetype> rootEntries() const {
        const size_t count = size_t(m_dir.size() / 128);
        std::vector<qsizetype> out;
        std::vector<bool> seen(count, false);
        std::vector<quint32> todo;
        if (count > 0)
            todo.push_back(qFromLittleEndian<quint32>(m_dir.constData() + 0x4C)); // the root's child
        while (!todo.empty()) {
            const quint32 id = todo.back();
            todo.pop_back();
            if (id >= count || seen[id])
                continue; // no entry, or a loop in a damaged tree
            seen[id] = true;
            const char* e = m_dir.constData() + qsizetype(id) * 128;
            out.push_back(qsizetype(id) * 128);
            todo.push_back(qFromLittleEndian<quint32>(e + 0x44)); // left sibling
            todo.push_back(qFromLittleEndian<quint32>(e + 0x48)); // right sibling
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Opens the named stream of the root storage for reading with read();
    // false when absent or damaged.
    bool openStream(const QString& name) {
        const quint32 cutoff = u32(0x38);
        for (qsizetype at : rootEntries()) {
            const char* e = m_dir.constData() + at;
            const unsigned nameBytes = qFromLittleEndian<quint16>(e + 0x40);
            if (quint8(e[0x42]) != 2 || nameBytes < 2)
                continue;
            const QString entry =
                QString(reinterpret_cast<const QChar*>(e), int(nameBytes / 2 - 1)); // without its NUL
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = qFromLittleEndian<quint32>(e + 0x74);
            m_streamSize = qFromLittleEndian<quint32>(e + 0x78);
            if (m_streamSize < cutoff) {
                // A small stream lives in the mini stream: read it whole.
                const QByteArray mini = readChain(m_miniStart, m_fat).left(m_miniSize);
                const std::vector<quint32> miniFat = readMiniFat();
                const std::vector<quint32> sectors = chain(start, miniFat, size_t(mini.size() / 64));
                m_small.clear();
                for (quint32 sector : sectors) {
                    if (qsizetype(sector) * 64 + 64 > mini.size())
                        return false;
                    m_small.append(mini.constData() + qsizetype(sector) * 64, 64);
                }
                m_smallStream = true;
                return m_small.size() >= qsizetype(m_streamSize);
            }
            m_smallStream = false;
            m_streamSectors = chain(start, m_fat, sectorCount());
            return qint64(m_streamSectors.size()) * m_sectorSize >= qint64(m_streamSize);
        }
        return false;
    }

    qint64 streamSize() const { return m_streamSize; }

    // n bytes of the open stream from offset `at`; false past its end.
    bool read(qint64 at, char* out, qint64 n) {
        if (at < 0 || n < 0 || at + n > m_streamSize)
            return false;
        if (m_smallStream) {
            std::memcpy(out, m_small.constData() + at, size_t(n));
            return true;
        }
        while (n > 0) {
            const size_t index = size_t(at / m_sectorSize);
            const qint64 within = at % m_sectorSize;
            // Sectors that follow each other in the file are read in one go.
            size_t last = index;
            while (last + 1 < m_streamSectors.size() &&
                   m_streamSectors[last + 1] == m_streamSectors[last] + 1 &&
                   qint64(last + 1 - index) * m_sectorSize < within + n)
                ++last;
            const qint64 run = std::min<qint64>(qint64(last - index + 1) * m_sectorSize - within, n);
            if (index >= m_streamSectors.size() || !sectorInside(m_streamSectors[index]) ||
                !readAt(sectorOffset(m_streamSectors[index]) + within, out, run))
                return false;
            out += run;
            at += run;
            n -= run;
        }
        return true;
    }

private:
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_header.constData() + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_header.constData() + at); }

    bool readAt(qint64 offset, char* out, qint64 n) {
        return offset >= 0 && offset + n <= m_fileSize && m_file.seek(offset) && m_file.read(out, n) == n;
    }
    size_t sectorCount() const { return size_t(m_fileSize / m_sectorSize); }
    qint64 sectorOffset(quint32 sector) const { return (qint64(sector) + 1) * m_sectorSize; }
    bool sectorInside(quint32 sector) const {
        return sector < 0xFFFFFFFAu && sectorOffset(sector) + m_sectorSize <= m_fileSize;
    }
    bool readSector(quint32 sector, char* out) {
        return sectorInside(sector) && readAt(sectorOffset(sector), out, m_sectorSize);
    }

    bool readFat() {
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 s = u32(0x4C + 4 * i);
            if (s < 0xFFFFFFFAu)
                fatSectors.push_back(s);
        }
        quint32 difat = u32(0x44);
        const unsigned perSector = m_sectorSize / 4;
        QByteArray sector(m_sectorSize, Qt::Uninitialized);
        // A file holds no more sectors of any kind than fit in it; more FAT
        // or DIFAT sectors than that (a looping or repeating chain, even one
        // that names no FAT sector at all) is damage.
        for (size_t visited = 0; difat < 0xFFFFFFFAu; ++visited) {
            if (visited >= sectorCount() || fatSectors.size() > sectorCount() ||
                !readSector(difat, sector.data()))
                return false;
            for (unsigned i = 0; i + 1 < perSector; ++i) {
                const quint32 s = qFromLittleEndian<quint32>(sector.constData() + 4 * i);
                if (s < 0xFFFFFFFAu)
                    fatSectors.push_back(s);
            }
            difat = qFromLittleEndian<quint32>(sector.constData() + 4 * (perSector - 1));
        }
        if (fatSectors.size() > sectorCount())
            return false;
        m_fat.reserve(fatSectors.size() * perSector);
        for (quint32 s : fatSectors) {
            if (!readSector(s, sector.data()))
                return false;
            for (unsigned i = 0; i < perSector; ++i)
                m_fat.push_back(qFromLittleEndian<quint32>(sector.constData() + 4 * i));
        }
        return !m_fat.empty();
    }

    // The sectors of a chain, in order; stops at its end, at a bad sector,
    // or after `most` steps (more than there are sectors means a loop).
    static std::vector<quint32> chain(quint32 start, const std::vector<quint32>& fat, size_t most,
                                      bool* complete = nullptr) {
        std::vector<quint32> out;
        if (complete)
            *complete = false;
        for (quint32 s = start; s < 0xFFFFFFFAu && s < fat.size() && out.size() < most; s = fat[s]) {
            out.push_back(s);
            if (complete && fat[s] == 0xFFFFFFFEu)
                *complete = true;
        }
        return out;
    }

    QByteArray readChain(quint32 start, const std::vector<quint32>& fat) {
        QByteArray out;
        for (quint32 sector : chain(start, fat, sectorCount())) {
            const qsizetype at = out.size();
            out.resize(at + m_sectorSize);
            if (!readSector(sector, out.data() + at)) {
                out.resize(at);
                break;
            }
        }
        return out;
    }

    std::vector<quint32> readMiniFat() {
        const QByteArray bytes = readChain(u32(0x3C), m_fat);
        std::vector<quint32> fat(size_t(bytes.size() / 4));
        for (size_t i = 0; i < fat.size(); ++i)
            fat[i] = qFromLittleEndian<quint32>(bytes.constData() + 4 * i);
        return fat;
    }

    QFile& m_file;
    qint64 m_fileSize;
    QByteArray m_header;
    QByteArray m_dir;
    unsigned m_sectorSize = 512;
    std::vector<quint32> m_fat;
    quint32 m_miniStart = 0xFFFFFFFEu;
    quint32 m_miniSize = 0;
    qint64 m_streamSize = 0;
    bool m_smallStream = false;
    QByteArray m_small;
    std::vector<quint32> m_streamSectors;
};

QString biffErrorText(int code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}
// One BIFF record: type, and its data inside the stream.
struct Record {
    unsigned type = 0;
    const char* data = nullptr;
    unsigned size = 0;
};

// A record and the CONTINUE records after it, read as one run of bytes
// that knows where each piece begins: a text cut at a piece boundary goes
// on after a fresh option byte.
class ContinuedReader {
public:
    // A piece of its own copy, so it outlives the window it came from.
    void addPiece(const char* data, unsigned size) {
        m_owned.emplace_back(data, qsizetype(size));
        m_pieces.push_back({m_owned.back().constData(), size});
    }

    bool u8(unsigned* v) {
        if (!settle())
            return false;
        *v = quint8(m_pieces[m_piece].data[m_pos++]);
        return true;
    }
    bool u16(unsigned* v) {
        unsigned lo = 0, hi = 0;
        if (!u8(&lo) || !u8(&hi))
            return false;
        *v = lo | (hi << 8);
        return true;
    }
    bool u32(quint32* v) {
        unsigned lo = 0, hi = 0;
        if (!u16(&lo) || !u16(&hi))
            return false;
        *v = quint32(lo) | (quint32(hi) << 16);
        return true;
    }
    bool skip(quint64 count) {
        while (count > 0) {
            if (!settle())
                return false;
            const quint64 n = std::min<quint64>(count, m_pieces[m_piece].size - m_pos);
            m_pos += unsigned(n);
            count -= n;
        }
        return true;
    }
    // count characters, 8-bit or 16-bit as the option byte says; a piece
    // boundary inside them brings a new option byte.
    bool chars(unsigned count, bool wide, QString* out) {
        out->reserve(out->size() + count);
        while (count > 0) {
            if (m_pos >= m_pieces[m_piece].size) {
                if (m_piece + 1 >= m_pieces.size())
                    return false;
                ++m_piece;
                m_pos = 0;
                unsigned option = 0;
                if (!u8(&option))
                    return false;
                wide = option & 1;
                continue;
            }
            const Piece& p = m_pieces[m_piece];
            const unsigned width = wide ? 2 : 1;
            const unsigned here = std::min(count, (p.size - m_pos) / width);
            if (here == 0)
                return false; // half a character before the boundary
            if (wide) {
                for (unsigned i = 0; i < here; ++i)
                    out->append(QChar(qFromLittleEndian<quint16>(p.data + m_pos + 2 * i)));
            } else {
                out->append(QString::fromLatin1(p.data + m_pos, qsizetype(here)));
            }
            m_pos += here * width;
            count -= here;
        }
        return true;
    }
    bool atEnd() {
        return m_piece >= m_pieces.size() ||
               (m_pos >= m_pieces[m_piece].size && m_piece + 1 == m_pieces.size());
    }

private:
    struct Piece {
        const char* data;
        unsigned size;
    };
    // Moves to the next piece when this one is used up.
    bool settle() {
        while (m_piece < m_pieces.size() && m_pos >= m_pieces[m_piece].size) {
            ++m_piece;
            m_pos = 0;
        }
        return m_piece < m_pieces.size();
    }
    std::vector<Piece> m_pieces;
    std::vector<QByteArray> m_owned; // moving the vector keeps each array's data in place
    size_t m_piece = 0;
    unsigned m_pos = 0;
};

// A BIFF8 text: character count, option byte, rich-text and phonetic sizes,
// the characters, then the runs and phonetic data, which are skipped.
bool readUnicodeString(ContinuedReader& in, bool shortCount, QString* out) {
    unsigned count = 0, option = 0, runs = 0;
    quint32 ext = 0;
    if (!(shortCount ? in.u8(&count) : in.u16(&count)) || !in.u8(&option))
        return false;
    if ((option & 0x08) && !in.u16(&runs))
        return false;
    if ((option & 0x04) && !in.u32(&ext))
        return false;
    return in.chars(count, option & 1, out) && in.skip(quint64(runs) * 4) && in.skip(ext);
}

double rkValue(quint32 rk) {
    double v = 0;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 1 ? v / 100.0 : v;
}

QTextCodec* codecFor(unsigned codePage) {
    QTextCodec* codec = nullptr;
    if (codePage == 0x8000)
        codec = QTextCodec::codecForName("macintosh");
    else if (codePage != 1200 && codePage != 0)
        codec = QTextCodec::codecForName("windows-" + QByteArray::number(codePage));
    return codec ? codec : QTextCodec::codecForName("windows-1252");
}

class XlsSheet final : public CellTable {
public:
    // A full .xls sheet (65,536 rows of 256 numbers) stays below this.
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

    bool load(const QString& path, QString* error) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        if (file.size() > kMaxFileBytes) {
            *error = QStringLiteral("the file is too large for a goods table");
            return false;
        }
        CompoundFile cfb(file);
        if (!cfb.open()) {
            *error = QStringLiteral("not a readable .xls file (damaged container)");
            return false;
        }
        if (!cfb.openStream(QStringLiteral("Workbook")) && !cfb.openStream(QStringLiteral("Book"))) {
            *error = QStringLiteral("not a readable .xls file (no workbook stream)");
            return false;
        }
        m_cfb = &cfb;
        qsizetype sheetAt = -1;
        const bool ok = readGlobals(&sheetAt, error) && readSheet(sheetAt, error);
        m_cfb = nullptr;
        m_window = QByteArray(); // the cells are in the table now
        if (!ok)
            return false;
        finish();
        return true;
    }

private:
    // The record at stream offset `at`. Its data stays valid until the next
    // call: records come through a window of the stream that moves on.
    bool recordAt(qsizetype at, Record* r) {
        char head[4];
        if (!view(at, 4, head))
            return false;
        r->type = qFromLittleEndian<quint16>(head);
        r->size = qFromLittleEndian<quint16>(head + 2);
        if (!view(at, 4 + r->size, nullptr))
            return false;
        r->data = m_window.constData() + (at - m_windowStart) + 4;
        return true;
    }

    // Makes [at, at + n) of the stream part of the window; copies the first
    // four bytes to `head` when given.
    bool view(qint64 at, qint64 n, char* head) {
        if (at < 0 || at + n > m_cfb->streamSize())
            return false;
        if (at < m_windowStart || at + n > m_windowStart + m_window.size()) {
            const qint64 size = std::min<qint64>(std::max<qint64>(n, kWindow), m_cfb->streamSize() - at);
            m_window.resize(qsizetype(size));
            m_windowStart = at;
            if (!m_cfb->read(at, m_window.data(), size)) {
                m_window.clear();
                return false;
            }
        }
        if (head)
            std::memcpy(head, m_window.constData() + (at - m_windowStart), 4);
        return true;
    }

    static unsigned u16(const Record& r, unsigned at) { return qFromLittleEndian<quint16>(r.data + at); }

    // The record at `at` with its CONTINUE records; `at` moves past them all.
    ContinuedReader continued(qsizetype* at) {
        ContinuedReader in;
        Record r;
        recordAt(*at, &r);
        in.addPiece(r.data, r.size);
        *at += 4 + r.size;
        while (recordAt(*at, &r) && r.type == 0x003C) {
            in.addPiece(r.data, r.size);
            *at += 4 + r.size;
        }
        return in;
    }

    // A text of a record other than the shared strings: BIFF8 as a Unicode
    // string, BIFF5 as bytes in the workbook's code page.
    bool recordString(const Record& r, unsigned offset, bool shortCount, QString* out) const {
        if (offset >= r.size)
            return false;
        ContinuedReader in;
        in.addPiece(r.data + offset, r.size - offset);
        if (m_biff8)
            return readUnicodeString(in, shortCount, out);
        unsigned count = 0;
        if (!(shortCount ? in.u8(&count) : in.u16(&count)))
            return false;
        const unsigned start = offset + (shortCount ? 1 : 2);
        if (start + count > r.size)
            return false;
        *out = m_codec->toUnicode(r.data + start, int(count));
        return true;
    }

    FormatClass formatOf(unsigned xf) const {
        return xf < m_xfFormat.size() ? m_xfFormat[xf] : FormatClass::Number;
    }

    bool readGlobals(qsizetype* sheetAt, QString* error) {
        Record r;
        if (!recordAt(0, &r) || r.type != 0x0809 || r.size < 4) {
            *error = QStringLiteral("not a readable .xls file (no workbook)");
            return false;
        }
        const unsigned version = u16(r, 0);
        if (version != 0x0600 && version != 0x0500) {
            *error = QStringLiteral("the workbook is older than Excel 5 and cannot be read");
            return false;
        }
        m_biff8 = version == 0x0600;
        m_codec = codecFor(1252);
        std::vector<unsigned> xfFormatIds;
        QHash<unsigned, QString> formats;
        qsizetype at = 4 + r.size;
        for (;;) {
            if (!recordAt(at, &r)) {
                *error = QStringLiteral("the workbook ends early");
                return false;
            }
            if (r.type == 0x000A)
                break;
            switch (r.type) {
            case 0x002F:
                *error = QStringLiteral("the workbook is protected by a password");
                return false;
            case 0x0042:
                if (r.size >= 2)
                    m_codec = codecFor(u16(r, 0));
                break;
            case 0x0022:
                if (r.size >= 2)
                    setDate1904(u16(r, 0) == 1);
                break;
            case 0x041E: {
                QString code;
                if (r.size >= 3 && recordString(r, 2, !m_biff8, &code))
                    formats.insert(u16(r, 0), code);
                break;
            }
            case 0x00E0:
                if (r.size >= 4)
                    xfFormatIds.push_back(u16(r, 2));
                break;
            case 0x0085:
                if (r.size >= 6 && *sheetAt < 0 && quint8(r.data[5]) == 0)
                    *sheetAt = qFromLittleEndian<quint32>(r.data);
                break;
            case 0x00FC: {
                qsizetype next = at;
                ContinuedReader in = continued(&next);
                if (!readSharedStrings(in)) {
                    if (!overBudget(error))
                        *error = QStringLiteral("the workbook's shared strings are damaged");
                    return false;
                }
                at = next;
                continue;
            }
            default:
                break;
            }
            at += 4 + r.size;
        }
        for (unsigned id : xfFormatIds) {
            const auto it = formats.constFind(id);
            m_xfFormat.push_back(
                classifyFormat(int(id), it == formats.constEnd() ? QStringView() : QStringView(*it)));
        }
        if (*sheetAt <= 0) {
            *error = QStringLiteral("the workbook has no worksheet");
            return false;
        }
        return true;
    }

    bool readSharedStrings(ContinuedReader& in) {
        quint32 total = 0, unique = 0;
        if (!in.u32(&total) || !in.u32(&unique))
            return false;
        for (quint32 i = 0; i < unique && !in.atEnd(); ++i) {
            QString scratch;
            if (overBudget(&scratch))
                return false;
            QString text;
            if (!readUnicodeString(in, false, &text))
                return false;
            addSharedString(std::move(text));
        }
        return true;
    }

    bool cellPlace(const Record& r, int* row, int* col) const {
        if (r.size < 6)
            return false;
        *row = int(u16(r, 0));
        *col = int(u16(r, 2));
        return *col < 16384;
    }

    bool readSheet(qsizetype at, QString* error) {
        const auto damaged = [error] {
            *error = QStringLiteral("the worksheet is damaged");
            return false;
        };
        Record r;
        if (!recordAt(at, &r) || r.type != 0x0809)
            return damaged();
        at += 4 + r.size;
        int depth = 0; // inside an embedded chart's own BOF .. EOF
        int pendingRow = -1, pendingCol = -1;
        qsizetype nextAt = at;
        for (;; at = nextAt) {
            if (!recordAt(at, &r))
                return damaged();
            nextAt = at + 4 + r.size;
            if (r.type == 0x0809) {
                ++depth;
                continue;
            }
            if (r.type == 0x000A) {
                if (depth == 0)
                    return true;
                --depth;
                continue;
            }
            if (depth > 0)
                continue;
            if (overBudget(error))
                return false;
            int row = 0, col = 0;
            switch (r.type) {
            case 0x0203: // NUMBER
                if (!cellPlace(r, &row, &col) || r.size < 14)
                    return damaged();
                addNumber(row, col, qFromLittleEndian<double>(r.data + 6), formatOf(u16(r, 4)));
                break;
            case 0x027E: // RK
                if (!cellPlace(r, &row, &col) || r.size < 10)
                    return damaged();
                addNumber(row, col, rkValue(qFromLittleEndian<quint32>(r.data + 6)), formatOf(u16(r, 4)));
                break;
            case 0x00BD: { // MULRK: one row, several columns
                if (!cellPlace(r, &row, &col) || r.size < 12)
                    return damaged();
                const unsigned count = (r.size - 6) / 6;
                for (unsigned i = 0; i < count && col + int(i) < 16384; ++i) {
                    const char* p = r.data + 4 + 6 * i;
                    addNumber(row, col + int(i), rkValue(qFromLittleEndian<quint32>(p + 2)),
                              formatOf(qFromLittleEndian<quint16>(p)));
                }
                break;
            }
            case 0x00FD: { // LABELSST
                if (!cellPlace(r, &row, &col) || r.size < 10)
                    return damaged();
                const quint32 index = qFromLittleEndian<quint32>(r.data + 6);
                if (index < sharedCount())
                    addShared(row, col, index);
                break;
            }
            case 0x0204:   // LABEL
            case 0x00D6: { // RSTRING
                QString text;
                if (!cellPlace(r, &row, &col) || !recordString(r, 6, false, &text))
                    return damaged();
                addText(row, col, text);
                break;
            }
            case 0x0205: // BOOLERR
                if (!cellPlace(r, &row, &col) || r.size < 8)
                    return damaged();
                if (r.data[7])
                    addError(row, col, biffErrorText(quint8(r.data[6])));
                else
                    addBoolean(row, col, r.data[6] != 0);
                break;
            case 0x0006: { // FORMULA and its stored result
                if (!cellPlace(r, &row, &col) || r.size < 14)
                    return damaged();
                const char* v = r.data + 6;
                pendingRow = -1;
                if (quint8(v[6]) != 0xFF || quint8(v[7]) != 0xFF) {
                    addNumber(row, col, qFromLittleEndian<double>(v), formatOf(u16(r, 4)));
                } else if (v[0] == 0) {
                    pendingRow = row; // the text follows in a STRING record
                    pendingCol = col;
                } else if (v[0] == 1) {
                    addBoolean(row, col, v[2] != 0);
                } else if (v[0] == 2) {
                    addError(row, col, biffErrorText(quint8(v[2])));
                }
                break;
            }
            case 0x0207: { // STRING: the text result of the formula before it
                if (pendingRow < 0)
                    break;
                qsizetype next = at;
                ContinuedReader in = continued(&next);
                QString text;
                bool ok = false;
                if (m_biff8) {
                    ok = readUnicodeString(in, false, &text);
                } else if (r.size >= 2 && 2 + u16(r, 0) <= r.size) {
                    text = m_codec->toUnicode(r.data + 2, int(u16(r, 0)));
                    ok = true;
                }
                if (!ok)
                    return damaged();
                addText(pendingRow, pendingCol, text);
                pendingRow = -1;
                nextAt = next; // past its CONTINUE records
                break;
            }
            default:
                break;
            }
        }
    }

    static constexpr qint64 kWindow = 256 * 1024;
    CompoundFile* m_cfb = nullptr;
    QByteArray m_window;
    qint64 m_windowStart = 0;
    bool m_biff8 = true;
    QTextCodec* m_codec = nullptr;
    std::vector<FormatClass> m_xfFormat;
};

} // namespace

std::unique_ptr<ReadSheet> loadXlsFirstSheet(const QString& path, QString* error) {
    return loadSheet<XlsSheet>(path, error);
}

} // namespace velmora::files::backend
