// SPDX-License-Identifier: MIT
// Fuzzes workbook loading through the seam: the input is written to a file
// and loaded as .xls (the BIFF reader) or .xlsx (libzip + the XML scanner),
// then every cell of the used area is read.
#include "files/workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace velmora::files;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path =
        QDir::tempPath() +
        QStringLiteral("/velmora-fuzz-workbook-%1").arg(QCoreApplication::applicationPid());
    if (size == 0)
        return 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    // Zip archives begin with "PK"; anything else goes to the .xls reader.
    const bool zip = size >= 2 && data[0] == 'P' && data[1] == 'K';
    auto book = createBook(zip ? FileFormat::Xlsx : FileFormat::Xls);
    if (book->load(path)) {
        Sheet* sheet = book->sheet(0);
        const int rows = std::min(sheet->lastRow(), 2000);
        const int cols = std::min(sheet->lastCol(), 300);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (sheet->cellKind(r, c) == CellKind::Number)
                    (void)sheet->readNumber(r, c);
                else
                    (void)sheet->readText(r, c);
            }
        }
    }
    QFile::remove(path);
    return 0;
}
