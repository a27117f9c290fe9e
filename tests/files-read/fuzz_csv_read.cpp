// SPDX-License-Identifier: MIT
// Fuzzes the text file reader and the CSV import: any bytes, read in one of
// the three code pages, must give lines or a read error, never a crash.
#include "files/import.h"
#include "files/stdio_file_ex.h"

#include <QBuffer>

using namespace velmora::files;

namespace {

class CountingSink final : public ImportSink {
public:
    void insertColumn(int, const QString&, int) override { ++cells; }
    void insertRow(int, const QString&) override { ++cells; }
    void setCellText(int, int, const QString&) override { ++cells; }
    void setCellEditable(int, int) override {}
    void appendBlankRow() override {}
    long cells = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const int codePages[] = {936, 950, 1252};
    const int codePage = codePages[data[0] % 3];
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    buffer->open(QIODevice::ReadOnly);
    CStdioFileEx file(codePage);
    if (!file.Open(std::move(buffer)))
        return 0;
    CountingSink sink;
    importCsv(file, ImportOptions(), sink);
    return 0;
}
