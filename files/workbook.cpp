// SPDX-License-Identifier: MIT
#include "files/workbook.h"
#include "files/workbook_backends.h"

namespace velmora::files {
namespace {

// The back-ends of each workbook format: the reader of its first sheet and
// the writer of a new book.
struct Backends {
    // Key that backendsOf() searches by; each format has one row in kBackends.
    FileFormat format;
    std::unique_ptr<backend::ReadSheet> (*load)(const QString& path, QString* error);
    std::unique_ptr<backend::WriteBook> (*createWriter)();
};

constexpr Backends kBackends[] = {
    {FileFormat::Xls, backend::loadXlsFirstSheet, backend::createXlsWriteBook},
    {FileFormat::Xlsx, backend::loadXlsxFirstSheet, backend::createXlsxWriteBook},
};

// Null for a format that has no row in kBackends, which createBook() and createBookWriting() pass
// on as a null book.
const Backends* backendsOf(FileFormat format) {
    for (const Backends& b : kBackends)
        if (b.format == format)
            return &b;
    return nullptr;
}

// A sheet that answers reads from a loaded back-end sheet and writes to a
// back-end writer sheet; a book only ever has one of the two.
class SeamSheet final : public Sheet {
public:
    // m_format stays at its default here, as only writeText() looks at it and that fails without
    // m_write.
    explicit SeamSheet(std::unique_ptr<backend::ReadSheet> read) : m_read(std::move(read)) {}
    SeamSheet(backend::WriteSheet* write, FileFormat format) : m_write(write), m_format(format) {}

    int lastRow() const override { return m_read ? m_read->rows() : 0; }
    int lastCol() const override { return m_read ? m_read->cols() : 0; }
    // The test of m_read must come first because inside() dereferences it. A sheet being written,
    // or a position outside the loaded range, reads as empty.
    CellKind cellKind(int row, int col) const override {
        return m_read && inside(row, col) ? m_read->kind(row, col) : CellKind::Empty;
    }
    QString readText(int row, int col) const override {
        return m_read && inside(row, col) ? m_read->text(row, col) : QString();
    }
    double readNumber(int row, int col) const override {
        return m_read && inside(row, col) ? m_read->number(row, col) : 0.0;
    }
    // Only negative positions are refused here; the upper limits and the order of cells are left
    // to the back-end, whose result is returned.
    bool writeText(int row, int col, const QString& text) override {
        if (!m_write || row < 0 || col < 0)
            return false;
        return m_write->writeText(row, col, m_format == FileFormat::Xlsx ? xmlCarriableText(text) : text);
    }
    bool writeNumber(int row, int col, double value) override {
        return m_write && row >= 0 && col >= 0 && m_write->writeNumber(row, col, value);
    }

private:
    // Needs a non-null m_read. With 3 rows and 2 columns, (2, 1) is inside while (3, 0) and (0, 2)
    // are not.
    bool inside(int row, int col) const {
        return row >= 0 && col >= 0 && row < m_read->rows() && col < m_read->cols();
    }
    std::unique_ptr<backend::ReadSheet> m_read;
    backend::WriteSheet* m_write = nullptr; // owned by the writer book
    FileFormat m_format = FileFormat::Xls;
};

class SeamBook final : public Book {
public:
    SeamBook(const Backends& backends, std::unique_ptr<backend::WriteBook> writer = nullptr)
        : m_backends(backends), m_writer(std::move(writer)) {}

    FileFormat format() const override { return m_backends.format; }

    bool load(const QString& path) override {
        // Dropped before reading, so after a failed load sheet(0) is null instead of showing the
        // previous file. Pointers from earlier sheet() calls end here.
        m_sheet.reset();
        m_error.clear();
        auto read = m_backends.load(path, &m_error);
        if (!read)
            return false;
        m_sheet = std::make_unique<SeamSheet>(std::move(read));
        return true;
    }

    Sheet* sheet(int index) override { return index == 0 ? m_sheet.get() : nullptr; }

    Sheet* addSheet(const QString& name) override {
        if (m_sheet && !m_writer)
            return nullptr; // a loaded book is not written back
        // The writer is made on first use, so a book that is only loaded never has one; one given
        // to the constructor is used as it is.
        if (!m_writer)
            m_writer = m_backends.createWriter();
        backend::WriteSheet* ws = m_writer->addSheet(name);
        if (!ws)
            return nullptr;
        // Replaces the SeamSheet of an earlier addSheet(), so the pointer returned then must no
        // longer be used.
        m_sheet = std::make_unique<SeamSheet>(ws, m_backends.format);
        return m_sheet.get();
    }

    bool save(const QString& path) override {
        m_error.clear();
        if (!m_writer)
            m_writer = m_backends.createWriter();
        return m_writer->save(path, &m_error);
    }

    QString errorText() const override { return m_error; }

private:
    // Refers to a row of kBackends, which has static storage and outlives the book.
    const Backends& m_backends;
    std::unique_ptr<backend::WriteBook> m_writer; // declared before m_sheet: sheets point into it
    std::unique_ptr<SeamSheet> m_sheet;
    QString m_error;
};

} // namespace

QString xmlCarriableText(const QString& text) {
    QString out = text;
    const qsizetype n = out.size();
    char16_t* p = nullptr; // detached only when something is replaced
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        bool carriable = true;
        if (c < 0x20)
            carriable = c == u'\t' || c == u'\n' || c == u'\r';
        else if (c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c))
            carriable = false;
        else if (QChar::isHighSurrogate(c)) {
            // A high surrogate passes only with a low one right after it: D83D DE00 stays, while
            // D83D followed by "A" has its first unit replaced.
            carriable = i + 1 < n && text.at(i + 1).isLowSurrogate();
            // Without this step the low half would be tested alone on the next round and replaced.
            if (carriable)
                ++i; // the pair goes as it is
        }
        if (carriable)
            continue;
        // data() detaches out from text, so the caller's string is unchanged. One unit replaces
        // one unit, so the length and this pointer stay valid for the whole loop.
        if (!p)
            p = reinterpret_cast<char16_t*>(out.data());
        p[i] = 0xFFFD;
    }
    return out;
}

std::unique_ptr<Book> createBook(FileFormat format) {
    const Backends* backends = backendsOf(format);
    return backends ? std::make_unique<SeamBook>(*backends) : nullptr;
}

namespace backend {
// The format, not the writer, decides whether texts go through xmlCarriableText(), and the two are
// not compared. The book takes over the writer; for an unknown format it is destroyed on return.
std::unique_ptr<Book> createBookWriting(FileFormat format, std::unique_ptr<WriteBook> writer) {
    const Backends* backends = backendsOf(format);
    return backends ? std::make_unique<SeamBook>(*backends, std::move(writer)) : nullptr;
}
} // namespace backend

} // namespace velmora::files
