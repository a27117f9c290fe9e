// SPDX-License-Identifier: MIT
#include "files/xlsx_writer.h"
#include "files/biff8_writer.h"
#include "files/workbook_backends.h"

#include <QFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace velmora::files {
namespace {

// The name of an XML part's root element, from the part's first bytes.
QByteArray rootElement(const QByteArray& head) {
    // Markup starting with <? or <! is stepped over until a '<' opens a real element. For <?xml
    // version="1.0"?> followed by <worksheet xmlns="..."> the first '<' is skipped, the second is
    // taken, and the name ends at the space, giving "worksheet". The result is empty when no
    // element starts within the given bytes, which verifyPackage counts as a failure.
    qsizetype at = 0;
    for (;;) {
        at = head.indexOf('<', at);
        if (at < 0 || at + 1 >= head.size())
            return {};
        const char next = head.at(at + 1);
        if (next != '?' && next != '!')
            break;
        ++at;
    }
    qsizetype end = at + 1;
    while (end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head.at(end)))
        ++end;
    return head.mid(at + 1, end - at - 1);
}

// libxlsxwriter does not check its writes to the temporary files it keeps
// the sheet in (constant-memory mode), so a full disk gives a "successful"
// workbook whose sheet is cut off. Read the package back: every entry must
// inflate whole with a good checksum, and every XML part must end with the
// closing tag of its root element.
bool verifyPackage(const QString& path, QString* reason) {
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's headers with its central directory while
    // opening, so a damaged structure already fails here.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        *reason = QStringLiteral("the written workbook does not open again (zip error %1)").arg(code);
        return false;
    }
    bool ok = true;
    bool sheetSeen = false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < entries; ++i) {
        zip_stat_t st;
        zip_file_t* entry = nullptr;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 ||
            !(entry = zip_fopen_index(archive, zip_uint64_t(i), 0))) {
            ok = false;
            break;
        }
        const QByteArray name(st.name);
        QByteArray head, tail;
        zip_uint64_t total = 0;
        // The entry is read until zip_fread returns 0, because libzip compares the checksum only
        // on reaching the end of the data. Only the first 512 and the last 256 bytes are kept,
        // enough for the root's name and its closing tag, so memory use does not grow with the
        // sheet.
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            total += zip_uint64_t(n);
            if (head.size() < 512)
                head.append(buffer.constData(), std::min<qsizetype>(n, 512 - head.size()));
            tail.append(buffer.constData(), n);
            if (tail.size() > 256)
                tail = tail.right(256);
        }
        // zip_fclose stands first in the condition so that the entry is closed even when reading
        // it has failed.
        ok = zip_fclose(entry) == 0 && ok && total == st.size;
        if (ok && (name.endsWith(".xml") || name.endsWith(".rels"))) {
            const QByteArray root = rootElement(head);
            // Trimming lets a part end with a line break after its closing tag.
            ok = !root.isEmpty() && tail.trimmed().endsWith("</" + root + ">");
        }
        if (name == "xl/worksheets/sheet1.xml")
            sheetSeen = true;
    }
    zip_discard(archive);
    if (ok && !sheetSeen)
        ok = false;
    if (!ok)
        *reason = QStringLiteral("the written workbook is incomplete (a full disk or temporary folder?)");
    return ok;
}

class LibxlsxwriterBook final : public XlsxOneSheetBook {
public:
    bool save(const QString& path, QString* error) override {
        const XlsxCellSheet& cellSheet = sheetToSave();
        lxw_workbook_options options{};
        // In this mode the library writes out a row once a later one begins and cannot go back to
        // it. The order enforced by XlsxCellSheet::accept() is what makes the replay below fit.
        options.constant_memory = LXW_TRUE;
        const QByteArray fileName = QFile::encodeName(path);
        lxw_workbook* book = workbook_new_opt(fileName.constData(), &options);
        if (!book) {
            setError(error, QStringLiteral("no workbook could be made"));
            return false;
        }
        lxw_error failure = LXW_NO_ERROR;
        lxw_worksheet* sheet = workbook_add_worksheet(book, cellSheet.name().toUtf8().constData());
        if (!sheet) {
            failure = LXW_ERROR_MEMORY_MALLOC_FAILED;
        } else {
            // Only the first failure is kept. The replay still runs to its end, and a later
            // success or a different error does not hide the cause.
            auto keep = [&failure](lxw_error e) {
                if (failure == LXW_NO_ERROR)
                    failure = e;
            };
            cellSheet.cells().replay(
                [&](quint32 row, quint16 col, double v) {
                    keep(worksheet_write_number(sheet, row, col, v, nullptr));
                },
                [&](quint32 row, quint16 col, const char* text, quint32) {
                    keep(worksheet_write_string(sheet, row, col, text, nullptr));
                });
        }
        // workbook_close creates the file and frees the workbook in any case.
        const lxw_error closed = workbook_close(book);
        if (failure == LXW_NO_ERROR)
            failure = closed;
        QString reason;
        if (failure != LXW_NO_ERROR)
            reason = QString::fromUtf8(lxw_strerror(failure));
        else if (!verifyPackage(path, &reason))
            failure = LXW_ERROR_CREATING_XLSX_FILE;
        if (failure != LXW_NO_ERROR) {
            setError(error, reason);
            if (closed == LXW_NO_ERROR)
                QFile::remove(path); // the file is there but incomplete
            return false;
        }
        return true;
    }
};

} // namespace

// The book keeps ownership, so the returned pointer is valid only as long as the book. A second
// call gives null and leaves the first sheet untouched.
backend::WriteSheet* XlsxOneSheetBook::addSheet(const QString& name) {
    if (m_sheet || !isValidSheetName(name))
        return nullptr; // one sheet is all the export needs
    m_sheet = std::make_unique<XlsxCellSheet>(name);
    return m_sheet.get();
}

const XlsxCellSheet& XlsxOneSheetBook::sheetToSave() {
    if (!m_sheet)
        addSheet(QStringLiteral("Sheet1"));
    return *m_sheet;
}

// Positions must strictly increase, row first and then column. After a cell at (2, 3), both (2, 4)
// and (3, 0) pass, while (2, 3) again or (1, 9) is refused. The initial -1 values let any position
// within the limits come first.
bool XlsxCellSheet::accept(int row, int col) const {
    if (row < 0 || col < 0 || row >= kXlsxMaxRows || col >= kXlsxMaxColumns)
        return false;
    return row > m_lastRow || (row == m_lastRow && col > m_lastColInRow);
}

// Call this only after accept() has passed the position: m_firstRow is set once, which is right
// only because rows never go back. m_firstCol needs its start value here, since std::min would
// otherwise stay at -1. Cells (0, 2), (1, 0) and (1, 5) give rows 0 to 1 and columns 0 to 5.
void XlsxCellSheet::taken(int row, int col) {
    if (m_firstRow < 0) {
        m_firstRow = row;
        m_firstCol = col;
    }
    m_lastRow = row;
    m_lastColInRow = col;
    m_firstCol = std::min(m_firstCol, col);
    m_maxCol = std::max(m_maxCol, col);
}

// The limit counts UTF-16 units, not the UTF-8 bytes stored below: "é" counts as one but takes two
// bytes.
bool XlsxCellSheet::writeText(int row, int col, const QString& text) {
    if (text.size() > kMaxCellTextLength || !accept(row, col))
        return false;
    // Returning before taken() keeps blanks out of the used area and leaves the position free for
    // a later write.
    if (text.isEmpty())
        return true; // no empty text cells: the cell stays blank
    const QByteArray utf8 = text.toUtf8();
    m_cells.addText(row, col, utf8.constData(), quint32(utf8.size()));
    taken(row, col);
    return true;
}

bool XlsxCellSheet::writeNumber(int row, int col, double value) {
    if (!std::isfinite(value) || !accept(row, col))
        return false; // a workbook cannot hold infinities or not-a-number
    m_cells.addNumber(row, col, value);
    taken(row, col);
    return true;
}

namespace backend {
std::unique_ptr<WriteBook> createLibxlsxwriterBook() {
    return std::make_unique<LibxlsxwriterBook>();
}
} // namespace backend

} // namespace velmora::files
