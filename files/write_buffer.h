// SPDX-License-Identifier: MIT
#pragma once
// Helpers the two workbook writers share: the cells of a sheet wait in memory
// until save() knows the file, so they are kept compactly in chunks (no
// doubling reallocations, no copy of the whole buffer while it grows), and
// written out through one buffered, error-checked stream.

#include <QFile>
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <vector>

namespace velmora::files {

// Bytes appended in pieces of at most kChunkSize; a piece never straddles two
// chunks, so it can be read back in place.
class ChunkBuffer {
public:
    static constexpr qsizetype kChunkSize = 1 << 20;

    // Room for n contiguous bytes (n <= kChunkSize) at the end.
    char* append(qsizetype n) {
        Q_ASSERT(n <= kChunkSize);
        if (m_chunks.empty() || m_sizes.back() + n > kChunkSize) {
            m_chunks.emplace_back(new char[kChunkSize]); // pages become resident only when written
            m_sizes.push_back(0);
        }
        char* p = m_chunks.back().get() + m_sizes.back();
        m_sizes.back() += n;
        return p;
    }
    void append(const char* bytes, qsizetype n) { std::memcpy(append(n), bytes, size_t(n)); }

    // Where the next piece of n bytes will start, as a position for at().
    quint64 nextPosition(qsizetype n) const {
        if (m_chunks.empty() || m_sizes.back() + n > kChunkSize)
            return quint64(m_chunks.size()) * kChunkSize;
        return quint64(m_chunks.size() - 1) * kChunkSize + quint64(m_sizes.back());
    }
    const char* at(quint64 position) const {
        return m_chunks[size_t(position / kChunkSize)].get() + position % kChunkSize;
    }

    size_t chunkCount() const { return m_chunks.size(); }
    const char* chunk(size_t i) const { return m_chunks[i].get(); }
    qsizetype chunkSize(size_t i) const { return m_sizes[i]; }

private:
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<qsizetype> m_sizes;
};

// A sheet's cells in the order they were written, in chunks: a row mark
// ('R', u32 row) where a row begins, then per cell its kind and column (u16)
// followed by a double, or by the UTF-8 length (one byte, or 0xFF and a u32),
// the bytes and a terminating NUL so a library can read the text in place.
class CellBuffer {
public:
    void addNumber(int row, int col, double value) { std::memcpy(cell(row, col, kNumber, 8), &value, 8); }
    void addText(int row, int col, const char* utf8, quint32 n) {
        const bool shortText = n < 0xFF;
        char* p = cell(row, col, kText, (shortText ? 1 : 5) + qsizetype(n) + 1);
        if (shortText) {
            *p++ = char(quint8(n));
        } else {
            *p++ = char(0xFF);
            std::memcpy(p, &n, 4);
            p += 4;
        }
        std::memcpy(p, utf8, n);
        p[n] = '\0';
    }
    bool isEmpty() const { return m_row < 0; }

    // One cell as it comes back: a number, or a text of `length` UTF-8 bytes
    // (NUL-terminated) that lives in the buffer.
    struct Cell {
        quint32 row = 0;
        quint16 col = 0;
        bool isNumber = false;
        double number = 0;
        const char* text = nullptr;
        quint32 length = 0;
    };
    // A position in the buffer, from the first cell on.
    struct Cursor {
        size_t chunk = 0;
        qsizetype offset = 0;
        quint32 row = 0;
    };
    // The cell at the cursor, moving it on; false after the last cell.
    bool next(Cursor& at, Cell& out) const {
        for (;;) {
            if (at.chunk >= m_bytes.chunkCount())
                return false;
            if (at.offset >= m_bytes.chunkSize(at.chunk)) {
                ++at.chunk;
                at.offset = 0;
                continue;
            }
            const char* p = m_bytes.chunk(at.chunk) + at.offset;
            if (*p == kRow) {
                std::memcpy(&at.row, p + 1, 4);
                at.offset += 5;
                continue;
            }
            out.row = at.row;
            std::memcpy(&out.col, p + 1, 2);
            if (*p == kNumber) {
                out.isNumber = true;
                std::memcpy(&out.number, p + 3, 8);
                at.offset += 11;
                return true;
            }
            out.isNumber = false;
            quint32 n = quint8(p[3]);
            qsizetype head = 4;
            if (n == 0xFF) {
                std::memcpy(&n, p + 4, 4);
                head += 4;
            }
            out.text = p + head;
            out.length = n;
            at.offset += head + qsizetype(n) + 1;
            return true;
        }
    }

    // Calls number(row, col, value) or text(row, col, const char*, length) per cell.
    template <typename Number, typename Text> void replay(Number number, Text text) const {
        Cursor at;
        Cell c;
        while (next(at, c)) {
            if (c.isNumber)
                number(c.row, c.col, c.number);
            else
                text(c.row, c.col, c.text, c.length);
        }
    }

private:
    enum : char { kRow = 'R', kNumber = 'n', kText = 's' };

    char* cell(int row, int col, char kind, qsizetype payload) {
        if (row != m_row) {
            char* r = m_bytes.append(5);
            r[0] = kRow;
            const quint32 r32 = quint32(row);
            std::memcpy(r + 1, &r32, 4);
            m_row = row;
        }
        char* p = m_bytes.append(3 + payload);
        p[0] = kind;
        const quint16 c16 = quint16(col);
        std::memcpy(p + 1, &c16, 2);
        return p + 3;
    }

    ChunkBuffer m_bytes;
    int m_row = -1;
};

// A buffered writer to a file that remembers the first failure; without a
// file it only counts, which sizes what will be written.
class OutputStream {
public:
    explicit OutputStream(QFile* file = nullptr) : m_file(file) {
        if (m_file)
            m_buffer.reserve(kBufferSize);
    }
    ~OutputStream() { flush(); }

    void write(const char* bytes, qsizetype n) {
        m_count += quint64(n);
        if (!m_file || !m_ok)
            return;
        if (m_buffer.size() + n > kBufferSize)
            flush();
        if (n >= kBufferSize)
            m_ok = m_file->write(bytes, n) == n;
        else
            m_buffer.append(bytes, n);
    }
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    bool flush() {
        if (m_file && m_ok && !m_buffer.isEmpty())
            m_ok = m_file->write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        return m_ok;
    }
    bool ok() const { return m_ok; }
    quint64 count() const { return m_count; }

private:
    static constexpr qsizetype kBufferSize = 1 << 16;
    QFile* m_file;
    QByteArray m_buffer;
    quint64 m_count = 0;
    bool m_ok = true;
};

} // namespace velmora::files
