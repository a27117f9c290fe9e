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
