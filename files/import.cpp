#include "files/import.h"

#include "files/stdio_file_ex.h"
#include "files/workbook.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora::files {
namespace {

constexpr int kMaxCsvTitles = 20;

int columnWidth(const ImportOptions& options) {
    return int(options.scaleFactor * 80.0);
}

// A text without its CR and LF characters; a text without any stays the
// same QString, shared with every other cell that shows it.
QString withoutLineBreaks(QString text) {
    if (text.contains(u'\r') || text.contains(u'\n')) {
        text.remove(u'\r');
        text.remove(u'\n');
    }
    return text;
}

FileProblem tooLarge(qint64 rows, qint64 columns) {
    return {FileReason::TooLarge, QStringLiteral("%1 x %2").arg(rows).arg(columns)};
}

// Field i of a CSV line: the text between the i-th and the (i+1)-th comma.
// Nothing is unquoted, trimmed or unescaped. The line itself is field 0 when
// it has no comma.
class CsvFields {
public:
    explicit CsvFields(const QString& line) : m_line(line) {}
    // The next field, false when the line has no more.
    bool next(QStringView* field) {
        if (m_pos > m_line.size())
            return false;
        qsizetype comma = m_line.indexOf(u',', m_pos);
        if (comma < 0)
            comma = m_line.size();
        *field = QStringView(m_line).mid(m_pos, comma - m_pos);
        m_pos = comma + 1;
        return true;
    }

private:
    const QString& m_line;
    qsizetype m_pos = 0;
};

} // namespace

ImportFileType importFileType(const QString& path) {
    const QString tail = path.right(4);
    if (tail.compare(u".csv", Qt::CaseInsensitive) == 0)
        return ImportFileType::Csv;
    if (tail.compare(u".xls", Qt::CaseInsensitive) == 0)
        return ImportFileType::Xls;
    return ImportFileType::Xlsx;
}

TableKind tableKindForColumnCount(int columnCount) {
    return columnCount < 4 ? TableVariables : TableGoods;
}

QString FormatCellNumber(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[400]; // the longest fixed-point double with six decimals fits
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e56) {
        // Too wide for a fixed-point text in a cell: the shortest form that
        // reads back as the same number.
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    // Rounding to six decimals first decides how many are worth showing,
    // so 0.9999996 shows as 1 and 2.0000004 as 2.
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, 6);
    const char* point = std::find(buf, r.ptr, '.');
    const char* end = r.ptr;
    while (end > point + 1 && end[-1] == '0')
        --end;
    const int decimals = int(end - point - 1);
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buf, r.ptr - buf);
    // A tiny negative number rounds to nothing; a price column shows 0, not -0.
    if (text.startsWith(u'-') && text.count(u'0') == text.size() - 1 - (decimals ? 1 : 0))
        text.remove(0, 1);
    return text;
}

ImportOutcome importCsv(CStdioFileEx& file, const ImportOptions& options, ImportSink& sink) {
    ImportOutcome outcome;
    QString line;
    const bool titled = file.ReadString(line);
    if (titled) {
        CsvFields fields(line);
        QStringView field;
        int taken = 0;
        while (taken < kMaxCsvTitles && fields.next(&field)) {
            sink.insertColumn(taken, field.toString(), columnWidth(options));
            ++taken;
        }
        outcome.columnCount = taken + 1;
        int row = 0;
        // Each line is a grid row of every column (the title row's, plus the
        // blank row): past the budget the file is refused, not half shown.
        const qint64 maxRows = kMaxImportCells / std::max(taken, 1) - 1;
        while (file.ReadString(line)) {
            if (row >= maxRows) {
                outcome.result = ImportResult::Failed;
                outcome.problem = tooLarge(qint64(row) + 1, taken);
                return outcome;
            }
            CsvFields cells(line);
            // A line's fields past the grid's columns are not shown.
            for (int j = 0; j < taken && cells.next(&field); ++j) {
                if (j == 0)
                    sink.insertRow(row, field.toString());
                else
                    sink.setCellText(row, j, field.toString());
                sink.setCellEditable(row, j);
            }
            ++row;
        }
    }
    if (file.hasReadError()) {
        outcome.result = ImportResult::Failed;
        outcome.problem = {file.isNotText() ? FileReason::NotText : FileReason::Unreadable,
                           file.errorString()};
        return outcome;
    }
    if (!titled) {
        // Nothing to show: an empty file must not pass for an empty table.
        outcome.result = ImportResult::Failed;
        outcome.problem = {FileReason::EmptyFile, {}};
        return outcome;
    }
    sink.appendBlankRow();
    outcome.result = ImportResult::Success;
    return outcome;
}

ImportOutcome importWorkbook(Book& book, const QString& path, const ImportOptions& options,
                             ImportSink& sink) {
    ImportOutcome outcome;
    if (!book.load(path)) {
        const QString error = book.errorText();
        if (error.startsWith(kTooLargeLoadError))
            outcome.problem = {FileReason::TooLarge, error.mid(kTooLargeLoadError.size())};
        else
            outcome.problem = {FileReason::Unreadable, error};
        return outcome;
    }
    Sheet* sheet = book.sheet(0);
    if (!sheet) {
        outcome.problem = {FileReason::Unreadable, QStringLiteral("the workbook has no sheet")};
        return outcome;
    }
    const int rows = sheet->lastRow();
    const int cols = sheet->lastCol();
    if (rows <= 0 || cols <= 0) {
        outcome.problem = {FileReason::EmptyFile, {}};
        return outcome;
    }
    // The grid keeps every cell of every row it gets, whatever the file
    // holds: one stray cell far to the right makes each row that wide. Count
    // the rows it would get before filling anything.
    qint64 gridRows = 1; // the blank row
    for (int s = 1; s < rows; ++s) {
        const CellKind first = sheet->cellKind(s, 0);
        if (first == CellKind::Number || (first != CellKind::Empty && !sheet->readText(s, 0).isEmpty()))
            ++gridRows;
    }
    if (gridRows * cols > kMaxImportCells) {
        outcome.problem = tooLarge(gridRows, cols);
        return outcome;
    }
    outcome.columnCount = cols;
    for (int c = 0; c < cols; ++c) {
        // A title typed as a number keeps its number rather than going blank.
        const QString title = sheet->cellKind(0, c) == CellKind::Number
                                  ? FormatCellNumber(sheet->readNumber(0, c))
                                  : sheet->readText(0, c);
        sink.insertColumn(c, title, columnWidth(options));
    }
    int g = 0;
    for (int s = 1; s < rows; ++s) {
        bool inserted = false;
        for (int c = 0; c < cols; ++c) {
            const QString text = sheet->cellKind(s, c) == CellKind::Number
                                     ? FormatCellNumber(sheet->readNumber(s, c))
                                     : withoutLineBreaks(sheet->readText(s, c));
            if (c == 0) {
                if (text.isEmpty())
                    break; // a row without its first cell is left out
                sink.insertRow(g, text);
                inserted = true;
            } else {
                sink.setCellText(g, c, text);
            }
            sink.setCellEditable(g, c);
        }
        if (inserted)
            ++g;
    }
    sink.appendBlankRow();
    outcome.result = ImportResult::Success;
    return outcome;
}

ImportOutcome importGoodsFile(const QString& path, const ImportOptions& options, ImportSink& sink) {
    ImportOutcome outcome;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        outcome.result = ImportResult::NoFile;
        return outcome;
    }
    const ImportFileType type = importFileType(path);
    if (type == ImportFileType::Csv) {
        CStdioFileEx file(options.ansiCodePage);
        if (!file.Open(path, QIODevice::ReadOnly | QIODevice::Text) || info.isDir()) {
            outcome.result = ImportResult::OpenFileFail;
            outcome.problem = {FileReason::Unreadable, file.errorString()};
            return outcome;
        }
        return importCsv(file, options, sink);
    }
    auto book = createBook(type == ImportFileType::Xls ? BookFormat::Xls : BookFormat::Xlsx);
    return importWorkbook(*book, path, options, sink);
}

} // namespace velmora::files
