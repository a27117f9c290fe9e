// SPDX-License-Identifier: MIT
#pragma once
// Back-ends behind the workbook seam (workbook.h). Each reader loads the first
// sheet of a file; each writer builds one book in memory or on the fly and
// writes it in save(). The Book of workbook.cpp joins one reader and one
// writer per format.

#include "files/workbook.h"

namespace velmora::files::backend {

class ReadSheet {
public:
    virtual ~ReadSheet() = default;
    virtual int rows() const = 0; // one past the last used row
    virtual int cols() const = 0; // one past the last used column
    virtual CellKind kind(int row, int col) const = 0;
    virtual QString text(int row, int col) const = 0;
    virtual double number(int row, int col) const = 0;
};

class WriteSheet {
public:
    virtual ~WriteSheet() = default;
    virtual bool writeText(int row, int col, const QString& text) = 0;
    virtual bool writeNumber(int row, int col, double value) = 0;
};

class WriteBook {
public:
    virtual ~WriteBook() = default;
    virtual WriteSheet* addSheet(const QString& name) = 0;
    virtual bool save(const QString& path, QString* error) = 0;
};

// Readers: null with *error set when the file cannot be read.
std::unique_ptr<ReadSheet> loadXlsFirstSheet(const QString& path,
                                             QString* error); // compound file + BIFF, our own
std::unique_ptr<ReadSheet> loadXlsxFirstSheet(const QString& path,
                                              QString* error); // libzip + an XML scanner, our own

// Writers.
std::unique_ptr<WriteBook> createXlsWriteBook();      // BIFF8 in a compound file, our own
std::unique_ptr<WriteBook> createXlsxWriteBook();     // sheet XML of our own over libzip
std::unique_ptr<WriteBook> createLibxlsxwriterBook(); // libxlsxwriter: the reference

// A book of the seam that writes through the given writer, for holding one
// writer against another with everything in front of them alike.
std::unique_ptr<Book> createBookWriting(FileFormat format, std::unique_ptr<WriteBook> writer);

} // namespace velmora::files::backend
