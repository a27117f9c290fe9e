// SPDX-License-Identifier: MIT
#include "files/import.h"

#include "files/stdio_file_ex.h"
#include "files/workbook.h"

#include <QFileInfo>
#include <QHash>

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

// withoutLineBreaks once per distinct long text: a shared string shows in
// every cell that uses it as the same characters, so a long one in
// thousands of cells is looked through once, and a copy without its line
// breaks is made once and shared by all of them (one copy per cell could
// take gigabytes).
class LineBreakRemover {
public:
    QString operator()(const QString& text) {
        if (text.size() < kLongText)
            return withoutLineBreaks(text);
        const Key key{text.constData(), text.size()};
        const auto found = m_done.constFind(key);
        if (found != m_done.cend())
            return *found;
        QString result = withoutLineBreaks(text);
        m_done.insert(key, result);
        return result;
    }

private:
    static constexpr qsizetype kLongText = 256;
    // By the characters of the book's own text, which the book keeps for the
    // whole import, so an address is never reused for another text meanwhile.
    using Key = std::pair<const QChar*, qsizetype>;
    QHash<Key, QString> m_done;
};

ImportOutcome cancelled(int columnCount) {
    ImportOutcome outcome;
    outcome.result = ImportResult::Cancelled;
    outcome.columnCount = columnCount;
    return outcome;
}

FileProblem tooLarge(qint64 rows, qint64 columns) {
    return {FileReason::TooLarge, QStringLiteral("%1 x %2").arg(rows).arg(columns)};
}

// CSV records as spreadsheets write them (RFC 4180). Fields are separated by
// commas. A field that starts with a double quote runs to the closing quote
// and may hold commas, line breaks (the file's own, CR LF or LF) and quotes
// doubled; text after the closing quote up to the next comma is kept as it
// stands. Any other field is the text up to the next comma, quotes and all,
// nothing trimmed or unescaped. An empty line is one empty field.
class CsvRecords {
public:
    explicit CsvRecords(CStdioFileEx& file) : m_file(file) {}

    // Reads the next record, keeping at most maxFields of its fields (the
    // rest are read past). False at the end of the file, on a read error
    // (the file's) and on a quote that is never closed (problem()).
    bool next(int maxFields) {
        m_count = 0;
        m_kept = maxFields;
        if (!m_file.ReadString(m_line))
            return false;
        ++m_lineNumber;
        m_recordChars = m_line.size();
        qsizetype pos = 0;
        for (;;) {
            const bool keep = m_count < maxFields;
            if (keep && size_t(m_count) == m_fields.size())
                m_fields.emplace_back();
            QString* field = keep ? &m_fields[size_t(m_count)] : nullptr;
            if (pos < m_line.size() && m_line.at(pos) == u'"') {
                if (field)
                    field->clear();
                if (!readQuoted(pos + 1, field, &pos))
                    return false;
                // Text after the closing quote belongs to the field as it is.
                const qsizetype comma = commaFrom(pos);
                if (field)
                    field->append(QStringView(m_line).mid(pos, comma - pos));
                pos = comma;
            } else {
                const qsizetype comma = commaFrom(pos);
                if (field)
                    *field = m_line.mid(pos, comma - pos);
                pos = comma;
            }
            ++m_count;
            if (pos >= m_line.size())
                break;
            ++pos; // past the comma
        }
        return true;
    }

    // The fields kept of the last record.
    int count() const { return std::min(m_count, m_kept); }
    const QString& field(int i) const { return m_fields[size_t(i)]; }
    const FileProblem& problem() const { return m_problem; }

private:
    qsizetype commaFrom(qsizetype pos) const {
        const qsizetype comma = m_line.indexOf(u',', pos);
        return comma < 0 ? m_line.size() : comma;
    }

    // Reads a quoted field from just after its opening quote, over as many
    // lines as it takes, into *field (when kept); *end is just after the
    // closing quote in the line that holds it. A record is held to what one
    // line may hold, however many lines its quotes span, so its fields never
    // take more memory than a long line would.
    bool readQuoted(qsizetype pos, QString* field, qsizetype* end) {
        const qint64 openedOn = m_lineNumber;
        for (;;) {
            const qsizetype quote = m_line.indexOf(u'"', pos);
            const qsizetype stop = quote < 0 ? m_line.size() : quote;
            if (field)
                field->append(QStringView(m_line).mid(pos, stop - pos));
            if (quote >= 0 && quote + 1 < m_line.size() && m_line.at(quote + 1) == u'"') {
                if (field)
                    field->append(u'"');
                pos = quote + 2;
                continue;
            }
            if (quote >= 0) {
                *end = quote + 1;
                return true;
            }
            // The line ends inside the quotes: the field goes on after the
            // line break on the next line.
            const QStringView lineEnd = m_file.lineEnd();
            if (field)
                field->append(lineEnd);
            if (lineEnd.isEmpty() || !m_file.ReadString(m_line)) {
                if (!m_file.hasReadError())
                    m_problem = {FileReason::Unreadable,
                                 QStringLiteral("line %1: a quoted field is not closed").arg(openedOn)};
                return false;
            }
            ++m_lineNumber;
            m_recordChars += lineEnd.size() + m_line.size();
            if (m_recordChars > CStdioFileEx::kMaxLineBytes) {
                m_problem = {FileReason::Unreadable,
                             QStringLiteral("line %1: a quoted field runs past %2 characters")
                                 .arg(openedOn)
                                 .arg(CStdioFileEx::kMaxLineBytes)};
                return false;
            }
            pos = 0;
        }
    }

    CStdioFileEx& m_file;
    QString m_line;
    std::vector<QString> m_fields;
    int m_count = 0; // fields in the record
    int m_kept = 0;  // the most that were kept
    qint64 m_lineNumber = 0;
    qint64 m_recordChars = 0; // of the record being read, over all its lines
    FileProblem m_problem;
};

} // namespace

FileFormat importedFormat(const QString& path) {
    return formatForPath(path).value_or(FileFormat::Xlsx);
}

TableKind tableKindForColumnCount(int columnCount) {
    return columnCount < 4 ? TableVariables : TableGoods;
}

QString FormatCellNumber(double value) {
    // Whole numbers (codes, counts, most prices of a goods table) print as
    // their digits: what the six-decimal rule below gives them anyway.
    if (value > -1e15 && value < 1e15 && value == std::trunc(value)) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        return QString::fromLatin1(digits, r.ptr - digits);
    }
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
    if (end == point + 1)
        end = point; // no decimals left: no point either
    // The digits kept are those of the value rounded to as many decimals: it
    // lies within half a millionth of them. A tiny negative number rounds
    // to nothing; a price column shows 0, not -0.
    const bool negative = value < 0 && std::any_of(static_cast<const char*>(buf), end,
                                                   [](char c) { return c >= '1' && c <= '9'; });
    QString text(qsizetype(end - buf) + (negative ? 1 : 0), Qt::Uninitialized);
    QChar* out = text.data();
    if (negative)
        *out++ = u'-';
    for (const char* p = buf; p < end; ++p)
        *out++ = QLatin1Char(*p);
    return text;
}

ImportOutcome importCsv(CStdioFileEx& file, const ImportOptions& options, ImportSink& sink,
                        FileProgress* progress) {
    ImportOutcome outcome;
    const double bytes = double(std::max<qint64>(file.size(), 1));
    CsvRecords records(file);
    const bool titled = records.next(kMaxCsvTitles);
    if (titled) {
        const int taken = records.count();
        for (int c = 0; c < taken; ++c)
            sink.insertColumn(c, records.field(c), columnWidth(options));
        outcome.columnCount = taken + 1;
        int row = 0;
        // Each record is a grid row of every column (the title row's, plus
        // the blank row): past the budget the file is refused, not half shown.
        const qint64 maxRows = kMaxImportCells / std::max(taken, 1) - 1;
        // A record's fields past the grid's columns are not shown.
        while (records.next(taken)) {
            if (row >= maxRows) {
                outcome.result = ImportResult::Failed;
                outcome.problem = tooLarge(qint64(row) + 1, taken);
                return outcome;
            }
            if (progress && row % kProgressRows == 0 &&
                !progress->advance(std::min(1.0, double(file.position()) / bytes)))
                return cancelled(outcome.columnCount);
            for (int j = 0; j < records.count(); ++j) {
                if (j == 0)
                    sink.insertRow(row, records.field(j));
                else
                    sink.setCellText(row, j, records.field(j));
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
    if (!records.problem().isNone()) {
        outcome.result = ImportResult::Failed;
        outcome.problem = records.problem();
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

ImportOutcome importWorkbook(Book& book, const QString& path, const ImportOptions& options, ImportSink& sink,
                             FileProgress* progress) {
    ImportOutcome outcome;
    bool loaded = false;
    if (progress)
        progress->runStep([&] { loaded = book.load(path); });
    else
        loaded = book.load(path);
    if (progress && !progress->advance(0.0))
        return cancelled(-1);
    if (!loaded) {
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
        if (progress && s % kProgressRows == 0 && !progress->advance(0.1 * s / rows))
            return cancelled(-1);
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
    LineBreakRemover lineBreaksRemoved;
    int g = 0;
    for (int s = 1; s < rows; ++s) {
        if (progress && s % kProgressRows == 0 && !progress->advance(0.1 + 0.9 * s / rows))
            return cancelled(cols);
        bool inserted = false;
        for (int c = 0; c < cols; ++c) {
            const QString text = sheet->cellKind(s, c) == CellKind::Number
                                     ? FormatCellNumber(sheet->readNumber(s, c))
                                     : lineBreaksRemoved(sheet->readText(s, c));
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

ImportOutcome importGoodsFile(const QString& path, const ImportOptions& options, ImportSink& sink,
                              FileProgress* progress) {
    ImportOutcome outcome;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        outcome.result = ImportResult::NoFile;
        return outcome;
    }
    const FileFormat format = importedFormat(path);
    if (format == FileFormat::Csv) {
        CStdioFileEx file(options.ansiCodePage);
        if (!file.Open(path, QIODevice::ReadOnly | QIODevice::Text) || info.isDir()) {
            outcome.result = ImportResult::OpenFileFail;
            outcome.problem = {FileReason::Unreadable, file.errorString()};
            return outcome;
        }
        return importCsv(file, options, sink, progress);
    }
    auto book = createBook(format);
    return importWorkbook(*book, path, options, sink, progress);
}

} // namespace velmora::files
