// The .xls reader behind the workbook seam: FreeXL reads the first sheet of a
// BIFF5/BIFF8 workbook (entry point backend::loadXlsFirstSheet).
//
// FreeXL keeps every cell of the sheet in a dense rows x columns table and
// refuses sheets whose table would pass 256 MB; such a workbook fails to load.
// Its sheet dimensions are counts, not last indexes. Date cells come back
// from it as their date text. FreeXL passes over formula cells, so the
// results the file stores for them are read here from the sheet's FORMULA
// records (a small walk over the compound file and the BIFF records).
#include "files/workbook_backends.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <freexl.h>

#include <cstring>
#include <vector>

namespace velmora::files::backend {
namespace {

// What a formula cell last computed, as the file stores it.
struct FormulaResult {
    CellKind kind = CellKind::Empty;
    double number = 0.0;
    QString text;
};

quint64 cellKey(unsigned row, unsigned col) {
    return (quint64(row) << 16) | col;
}

// The streams of a compound file (the container of .xls), read from memory.
// Every sector number and chain is checked, so a damaged file gives an empty
// result instead of a read past the end.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& bytes) : m_bytes(bytes) {}

    // Reads the header, the sector table and the directory. False for a
    // damaged container, which is then not handed to FreeXL at all: FreeXL
    // 1.0.6 trusts the directory's name lengths and reads past its buffers.
    bool open() {
        if (m_bytes.size() < 512 ||
            std::memcmp(m_bytes.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return false;
        const unsigned shift = u16(0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = 1u << shift;
        if (!readFat())
            return false;
        bool complete = false;
        m_dir = chain(u32(0x30), m_fat, nullptr, 0, &complete);
        if (!complete || m_dir.size() < 128)
            return false;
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

    // The content of the named stream, empty when absent or damaged.
    QByteArray stream(const QString& name) const {
        const quint32 cutoff = u32(0x38);
        for (qsizetype at = 0; at + 128 <= m_dir.size(); at += 128) {
            const char* e = m_dir.constData() + at;
            const unsigned nameBytes = qFromLittleEndian<quint16>(e + 0x40);
            if (quint8(e[0x42]) != 2 || nameBytes < 2)
                continue;
            const QString entry =
                QString(reinterpret_cast<const QChar*>(e), int(nameBytes / 2 - 1)); // without its NUL
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = qFromLittleEndian<quint32>(e + 0x74);
            const quint32 size = qFromLittleEndian<quint32>(e + 0x78);
            QByteArray data;
            if (size < cutoff) {
                const QByteArray mini = chain(m_miniStart, m_fat).left(m_miniSize);
                const std::vector<quint32> miniFat = readMiniFat();
                data = chain(start, miniFat, &mini, 64);
            } else {
                data = chain(start, m_fat);
            }
            return data.size() >= qsizetype(size) ? data.left(size) : QByteArray();
        }
        return {};
    }

private:
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }

    qsizetype sectorOffset(quint32 sector) const { return (qsizetype(sector) + 1) * m_sectorSize; }
    bool sectorInside(quint32 sector) const {
        return sector < 0xFFFFFFFAu && sectorOffset(sector) + m_sectorSize <= m_bytes.size();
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
        for (unsigned guard = 0; difat < 0xFFFFFFFAu && guard < 1u << 16; ++guard) {
            if (!sectorInside(difat))
                return false;
            const qsizetype at = sectorOffset(difat);
            for (unsigned i = 0; i + 1 < perSector; ++i) {
                const quint32 s = u32(at + 4 * i);
                if (s < 0xFFFFFFFAu)
                    fatSectors.push_back(s);
            }
            difat = u32(at + 4 * (perSector - 1));
        }
        for (quint32 s : fatSectors) {
            if (!sectorInside(s))
                return false;
            const qsizetype at = sectorOffset(s);
            for (unsigned i = 0; i < perSector; ++i)
                m_fat.push_back(u32(at + 4 * i));
        }
        return !m_fat.empty();
    }

    std::vector<quint32> readMiniFat() const {
        const QByteArray bytes = chain(u32(0x3C), m_fat);
        std::vector<quint32> fat(size_t(bytes.size() / 4));
        for (size_t i = 0; i < fat.size(); ++i)
            fat[i] = qFromLittleEndian<quint32>(bytes.constData() + 4 * i);
        return fat;
    }

    // Follows a chain of sectors (of the file, or of the mini stream when
    // `mini` is given); stops at its end, at a loop or at a bad sector.
    QByteArray chain(quint32 start, const std::vector<quint32>& fat, const QByteArray* mini = nullptr,
                     unsigned size = 0, bool* complete = nullptr) const {
        QByteArray out;
        if (complete)
            *complete = false;
        const unsigned sectorSize = mini ? size : m_sectorSize;
        size_t steps = 0;
        for (quint32 s = start; s < 0xFFFFFFFAu && s < fat.size() && steps <= fat.size();
             s = fat[s], ++steps) {
            const qsizetype at = mini ? qsizetype(s) * sectorSize : sectorOffset(s);
            const QByteArray& from = mini ? *mini : m_bytes;
            if (at + sectorSize > from.size())
                return out;
            out.append(from.constData() + at, sectorSize);
            if (complete && fat[s] == 0xFFFFFFFEu)
                *complete = true;
        }
        return out;
    }

    const QByteArray& m_bytes;
    QByteArray m_dir;
    unsigned m_sectorSize = 512;
    std::vector<quint32> m_fat;
    quint32 m_miniStart = 0xFFFFFFFEu;
    quint32 m_miniSize = 0;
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

// The stored results of the formula cells of the workbook's first sheet.
QHash<quint64, FormulaResult> readFormulaResults(const CompoundFile& cfb) {
    QHash<quint64, FormulaResult> results;
    QByteArray wb = cfb.stream(QStringLiteral("Workbook"));
    if (wb.isEmpty())
        wb = cfb.stream(QStringLiteral("Book"));
    struct Record {
        unsigned type = 0;
        const char* data = nullptr;
        unsigned size = 0;
    };
    const auto recordAt = [&wb](qsizetype at, Record* r) {
        if (at < 0 || at + 4 > wb.size())
            return false;
        r->type = qFromLittleEndian<quint16>(wb.constData() + at);
        r->size = qFromLittleEndian<quint16>(wb.constData() + at + 2);
        r->data = wb.constData() + at + 4;
        return at + 4 + r->size <= wb.size();
    };
    // Globals: the version, and where the first worksheet starts.
    Record r;
    qsizetype at = 0;
    if (!recordAt(0, &r) || r.type != 0x0809 || r.size < 2)
        return results;
    const bool biff8 = qFromLittleEndian<quint16>(r.data) == 0x0600;
    qsizetype sheetAt = -1;
    for (; recordAt(at, &r) && r.type != 0x000A; at += 4 + r.size) {
        if (r.type == 0x002F)
            return results; // encrypted
        if (r.type == 0x0085 && r.size >= 6 && sheetAt < 0 && quint8(r.data[5]) == 0)
            sheetAt = qFromLittleEndian<quint32>(r.data);
    }
    if (sheetAt <= 0)
        return results;
    quint64 pendingString = ~quint64(0);
    for (at = sheetAt; recordAt(at, &r); at += 4 + r.size) {
        if (r.type == 0x000A)
            break;
        if (r.type == 0x0006 && r.size >= 14) {
            const unsigned row = qFromLittleEndian<quint16>(r.data);
            const unsigned col = qFromLittleEndian<quint16>(r.data + 2);
            const char* v = r.data + 6;
            FormulaResult result;
            pendingString = ~quint64(0);
            if (quint8(v[6]) == 0xFF && quint8(v[7]) == 0xFF) {
                switch (quint8(v[0])) {
                case 0:
                    pendingString = cellKey(row, col); // the text follows in a STRING record
                    continue;
                case 1:
                    result.kind = CellKind::Boolean;
                    result.number = v[2] ? 1.0 : 0.0;
                    result.text = v[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    break;
                case 2:
                    result.kind = CellKind::Error;
                    result.text = biffErrorText(quint8(v[2]));
                    break;
                default:
                    continue; // an empty text
                }
            } else {
                result.kind = CellKind::Number;
                result.number = qFromLittleEndian<double>(v);
            }
            results.insert(cellKey(row, col), result);
        } else if (r.type == 0x0207 && pendingString != ~quint64(0) && r.size >= 2) {
            // The text result; in BIFF8 it may go on in CONTINUE records,
            // each with its own option byte.
            unsigned count = qFromLittleEndian<quint16>(r.data);
            QString text;
            const char* p = r.data + 2;
            const char* end = r.data + r.size;
            qsizetype next = at + 4 + r.size;
            bool wide = false;
            if (biff8) {
                if (p >= end)
                    continue;
                wide = *p++ & 1;
            }
            while (count > 0) {
                if (p >= end) {
                    Record c;
                    if (!biff8 || !recordAt(next, &c) || c.type != 0x003C || c.size < 1)
                        break;
                    p = c.data;
                    end = c.data + c.size;
                    wide = *p++ & 1;
                    next += 4 + c.size;
                    continue;
                }
                if (wide) {
                    if (end - p < 2)
                        break;
                    text.append(QChar(qFromLittleEndian<quint16>(p)));
                    p += 2;
                } else {
                    text.append(QChar(quint8(*p++)));
                }
                --count;
            }
            FormulaResult result;
            result.kind = CellKind::Text;
            result.text = text;
            results.insert(pendingString, result);
            pendingString = ~quint64(0);
        }
    }
    return results;
}

QString freexlError(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("the file cannot be opened");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("the sheet is too large");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("the file is damaged or crafted");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("the file holds no workbook");
    default:
        return QStringLiteral("not a readable .xls file (FreeXL error %1)").arg(code);
    }
}

// The handle stays open while the sheet lives: FreeXL already holds the
// cells, so the sheet answers from it instead of keeping a second copy.
class XlsSheet final : public ReadSheet {
public:
    // A full .xls sheet (65,536 rows of 256 columns of numbers) stays far
    // below this; FreeXL holds every cell, so a larger file is refused.
    static constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

    ~XlsSheet() override {
        if (m_handle)
            freexl_close(m_handle);
    }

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
        const QByteArray bytes = file.readAll();
        file.close();
        CompoundFile cfb(bytes);
        if (!cfb.open()) {
            *error = QStringLiteral("not a readable .xls file (damaged container)");
            return false;
        }
        int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            *error = freexlError(rc);
            return false; // the handle, if any, is closed by the destructor
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
            info == FREEXL_BIFF_OBFUSCATED) {
            *error = QStringLiteral("the workbook is protected by a password");
            return false;
        }
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) {
            *error = QStringLiteral("the workbook has no sheet");
            return false;
        }
        rc = freexl_select_active_worksheet(m_handle, 0);
        if (rc != FREEXL_OK) {
            *error = freexlError(rc);
            return false;
        }
        unsigned int rows = 0;
        unsigned short cols = 0;
        rc = freexl_worksheet_dimensions(m_handle, &rows, &cols);
        if (rc != FREEXL_OK) {
            *error = freexlError(rc);
            return false;
        }
        m_rows = rows > 65536 ? 65536 : int(rows);
        m_cols = cols;
        m_formulas = readFormulaResults(cfb);
        return true;
    }

    int rows() const override { return m_rows; }
    int cols() const override { return m_cols; }

    CellKind kind(int row, int col) const override {
        FreeXL_CellValue v;
        if (!cell(row, col, &v))
            return CellKind::Empty;
        if (const FormulaResult* f = formula(row, col, v))
            return f->kind;
        switch (v.type) {
        case FREEXL_CELL_INT:
        case FREEXL_CELL_DOUBLE:
            return CellKind::Number;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return CellKind::Text;
        default:
            return CellKind::Empty;
        }
    }

    QString text(int row, int col) const override {
        FreeXL_CellValue v;
        if (!cell(row, col, &v))
            return QString();
        if (const FormulaResult* f = formula(row, col, v))
            return f->text;
        switch (v.type) {
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
        default:
            return QString();
        }
    }

    double number(int row, int col) const override {
        FreeXL_CellValue v;
        if (!cell(row, col, &v))
            return 0.0;
        if (const FormulaResult* f = formula(row, col, v))
            return f->number;
        if (v.type == FREEXL_CELL_INT)
            return v.value.int_value;
        if (v.type == FREEXL_CELL_DOUBLE)
            return v.value.double_value;
        return 0.0;
    }

private:
    bool cell(int row, int col, FreeXL_CellValue* v) const {
        if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
            return false;
        return freexl_get_cell_value(m_handle, unsigned(row), static_cast<unsigned short>(col), v) ==
               FREEXL_OK;
    }

    // The stored result of a formula cell, which FreeXL shows as empty.
    const FormulaResult* formula(int row, int col, const FreeXL_CellValue& v) const {
        if (v.type != FREEXL_CELL_NULL || m_formulas.isEmpty())
            return nullptr;
        const auto it = m_formulas.constFind(cellKey(unsigned(row), unsigned(col)));
        return it == m_formulas.constEnd() ? nullptr : &*it;
    }

    const void* m_handle = nullptr;
    QHash<quint64, FormulaResult> m_formulas;
    int m_rows = 0;
    int m_cols = 0;
};

} // namespace

std::unique_ptr<ReadSheet> loadXlsFirstSheet(const QString& path, QString* error) {
    QString scratch;
    QString* err = error ? error : &scratch;
    err->clear();
    auto sheet = std::make_unique<XlsSheet>();
    if (!sheet->load(path, err))
        return nullptr;
    return sheet;
}

} // namespace velmora::files::backend
