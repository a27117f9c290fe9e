// SPDX-License-Identifier: MIT
#include "files/export.h"
#include "files/biff8_writer.h"
#include "files/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace velmora::files {

namespace {

// Column titles are read into a buffer of 40 characters.
constexpr int kMaxTitleLength = 39;

// Narrower than isCSpace: a tab is not accepted here, so "\t5" stays text although
// numericTextValue alone would read it as 5.
bool isSignOrSpace(char16_t c) {
    return c == u' ' || c == u'+' || c == u'-';
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isCSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A title cut at 39 characters; a character outside the Basic Multilingual
// Plane is never cut in half (a lone surrogate is not valid text in .xlsx).
QString cutTitle(const QString& title) {
    if (title.size() <= kMaxTitleLength)
        return title;
    // When the 39th unit is the first half of a surrogate pair, its partner would be the 40th, so
    // both go and the title ends at 38 units.
    int n = kMaxTitleLength;
    if (title.at(n - 1).isHighSurrogate())
        --n;
    return title.left(n);
}

QString failure(const QString& reason) {
    return QStringLiteral("导出失败：") + reason;
}

// Sheet rows the export fills: the title row and every grid row up to the
// last one that is written.
qint64 sheetRowsNeeded(const GridSource& grid, bool skipKeylessRows) {
    if (grid.columnCount() <= 0)
        return 0;
    // Trailing rows without a key are not counted, but those in between are, because they keep
    // their place in the sheet. With 10 grid rows and the last two keyless, last ends at 7 and the
    // result is 9; if no row has a key, last is -1 and only the title row counts.
    int last = grid.rowCount() - 1;
    if (skipKeylessRows)
        while (last >= 0 && grid.cellText(last, 0).isEmpty())
            --last;
    return 1 + qint64(last) + 1;
}

} // namespace

bool IsNumericText(const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end && isSignOrSpace(*p))
        ++p;
    while (p < end && (isDigit(*p) || *p == u'.'))
        ++p;
    return p == end;
}

bool isExportedAsNumber(const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end && *p == u' ')
        ++p;
    if (p < end && (*p == u'+' || *p == u'-'))
        ++p;
    int digits = 0;
    int points = 0;
    for (; p < end; ++p) {
        if (isDigit(*p))
            ++digits;
        else if (*p == u'.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

// Copies the accepted characters into a plain ASCII string for std::from_chars, which takes
// neither leading white space nor a plus sign; the sign is therefore removed first and applied at
// the end.
double numericTextValue(const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end && isCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == u'+' || *p == u'-'))
        negative = *p++ == u'-';
    std::string digits;
    bool point = false;
    bool anyDigit = false;
    // Kept only to tell overflow from underflow further down.
    bool nonZeroBeforePoint = false;
    for (; p < end; ++p) {
        if (isDigit(*p)) {
            anyDigit = true;
            if (!point && *p != u'0')
                nonZeroBeforePoint = true;
            digits.push_back(char(*p));
        } else if (*p == u'.' && !point) {
            point = true;
            digits.push_back('.');
        } else {
            break;
        }
    }
    // Covers "", "-" and ".", where there is nothing to convert.
    if (!anyDigit)
        return 0.0;
    double value = 0.0;
    const auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    (void)ptr;
    // from_chars leaves value unchanged when out of range, so the digits decide: a 1 followed by
    // 400 zeros has a non-zero digit before the point and becomes infinite, while "0." with 400
    // zeros and a 1 becomes 0.
    if (ec == std::errc::result_out_of_range)
        value = nonZeroBeforePoint ? HUGE_VAL : 0.0; // as strtod: overflow to infinity, underflow to 0
    return negative ? -value : value;
}

ExportTarget exportTargetForName(const QString& chosenPath) {
    const QLatin1StringView xls = formatInfo(FileFormat::Xls).extension;
    QString path = chosenPath;
    if (!path.contains(xls, Qt::CaseSensitive))
        path += xls;
    const std::optional<FileFormat> named = formatForPath(path);
    if (named && formatInfo(*named).workbook)
        return {path, *named};
    return {path + xls, FileFormat::Xls};
}

bool WriteGridToSheet(Book& book, const GridSource& grid, bool skipKeylessRows, bool numbersAsNumbers,
                      QString* error, FileProblem* problem, FileProgress* progress) {
    auto fail = [error, problem](const QString& reason, const FileProblem& why) {
        if (error)
            *error = reason;
        if (problem)
            *problem = why;
        return false;
    };
    Sheet* sheet = book.addSheet(QStringLiteral("Sheet1"));
    if (!sheet)
        return fail(QStringLiteral("无法新建工作表"), {FileReason::WriteFailed, book.errorText()});
    const int columns = grid.columnCount();
    const int rows = grid.rowCount();
    auto cellFailure = [&](int sheetRow, int col, const QString& text) {
        // Rows and columns as the spreadsheet program shows them, from 1; the
        // detail names the cell the way every spreadsheet program reads it.
        const QString cell = QStringLiteral("R%1C%2").arg(sheetRow + 1).arg(col + 1);
        if (text.size() > kMaxCellTextLength)
            return fail(QStringLiteral("第 %1 行第 %2 列的文字超过 %3 个字符")
                            .arg(sheetRow + 1)
                            .arg(col + 1)
                            .arg(kMaxCellTextLength),
                        {FileReason::TooLarge,
                         QStringLiteral("%1: %2 > %3").arg(cell).arg(text.size()).arg(kMaxCellTextLength)});
        return fail(QStringLiteral("第 %1 行第 %2 列无法写入").arg(sheetRow + 1).arg(col + 1),
                    {FileReason::WriteFailed, cell});
    };
    for (int c = 0; c < columns; ++c) {
        const QString title = cutTitle(grid.columnTitle(c));
        if (!sheet->writeText(0, c, title))
            return cellFailure(0, c, title);
    }
    for (int n = 0; n < rows; ++n) {
        if (progress && n % kProgressRows == 0 && !progress->advance(0.5 * n / rows))
            return false;
        for (int c = 0; c < columns; ++c) {
            const QString text = grid.cellText(n, c);
            if (skipKeylessRows && c == 0 && text.isEmpty())
                break;
            bool written;
            // Only a text that is one number whole becomes a number: an empty
            // cell stays empty, and "-" or "1.2.3" are not 0 or 1.2.
            const double value = numbersAsNumbers && isExportedAsNumber(text) ? numericTextValue(text) : NAN;
            // A run of digits too long for a double stays text rather than
            // becoming an infinity no workbook can hold.
            if (std::isfinite(value))
                written = sheet->writeNumber(n + 1, c, value);
            else
                written = sheet->writeText(n + 1, c, text);
            if (!written)
                return cellFailure(n + 1, c, text);
        }
    }
    return true;
}

QString exportReplaceQuestion(const QString& path) {
    return QStringLiteral("%1 已经存在，要替换它吗？").arg(QDir::toNativeSeparators(path));
}

QString exportOpenQuestion(const QString& path) {
    return QStringLiteral("导出报表保存于") + QDir::toNativeSeparators(path) + QStringLiteral("是否打开?");
}

namespace {

// Notes whether the progress said to stop, so a stop is told apart from a
// failure.
class StopWatch final : public FileProgress {
public:
    explicit StopWatch(FileProgress* inner) : m_inner(inner) {}
    bool advance(double done) override {
        if (!m_stopped && m_inner && !m_inner->advance(done))
            m_stopped = true;
        return !m_stopped;
    }
    void runStep(const std::function<void()>& step) override {
        if (m_inner)
            m_inner->runStep(step);
        else
            step();
    }
    bool stopped() const { return m_stopped; }

private:
    FileProgress* m_inner;
    bool m_stopped = false;
};

// An export that failed, `reason` saying why in the message box's words; a
// problem not named yet is a failed write.
ExportOutcome failedExport(ExportOutcome out, const QString& reason) {
    out.status = ExportOutcome::Status::Failed;
    out.message = failure(reason);
    if (out.problem.isNone())
        out.problem = {FileReason::WriteFailed, reason};
    return out;
}

// An export the progress stopped: nothing went wrong, and nothing is written.
ExportOutcome cancelledExport(ExportOutcome out) {
    out.status = ExportOutcome::Status::Cancelled;
    out.problem = {};
    return out;
}

// The size is checked first: a table that does not fit the format is
// refused whole, never cut. The message saying so, or none when it fits.
std::optional<QString> tooLargeFor(const GridSource& grid, bool skipKeylessRows, FileFormat format,
                                   FileProblem* problem) {
    const qint64 rows = sheetRowsNeeded(grid, skipKeylessRows);
    const int columns = grid.columnCount();
    const FileFormatInfo& sheet = formatInfo(format);
    if (rows <= sheet.maxRows && columns <= sheet.maxColumns)
        return std::nullopt;
    // The problem's detail is in numbers (rows x columns against the
    // format's limit), so it reads the same in every language; the
    // message box keeps its own words.
    *problem = {
        FileReason::TooLarge,
        QStringLiteral("%1 × %2 > %3 × %4").arg(rows).arg(columns).arg(sheet.maxRows).arg(sheet.maxColumns)};
    QString text = QStringLiteral("表格有 %1 行、%2 列（含标题行），%3 文件最多只能保存 %4 行、%5 列。")
                       .arg(rows)
                       .arg(columns)
                       .arg(sheet.extension)
                       .arg(sheet.maxRows)
                       .arg(sheet.maxColumns);
    // The older format's limit is the one a large table meets; the
    // newer one holds it.
    if (format == FileFormat::Xls)
        text += QStringLiteral("请保存为 %1 文件。").arg(formatInfo(FileFormat::Xlsx).extension);
    return text;
}

// A path no answer of the operator's lets the export write: a folder, or a
// read-only file, which is never replaced. The message saying so, or none.
std::optional<QString> unwritablePath(const QFileInfo& existing, const QString& path, FileProblem* problem) {
    if (existing.isDir()) {
        // The system's own words for it, as for every other failed write.
        *problem = {FileReason::WriteFailed, qt_error_string(EISDIR)};
        return QStringLiteral("%1 是一个文件夹").arg(QDir::toNativeSeparators(path));
    }
    if (isWriteProtected(path)) {
        *problem = {FileReason::WriteProtected, QDir::toNativeSeparators(path)};
        return chineseReasonText(*problem);
    }
    return std::nullopt;
}

// Saves the book into a safe save's partial file, on the progress's step
// when there is a progress.
FileWriter bookWriter(Book& book, FileProgress* reports, const StopWatch& watch) {
    return [&book, reports, &watch](const QString& partial, QString* error) {
        bool saved = false;
        if (reports)
            reports->runStep([&] { saved = book.save(partial); });
        else
            saved = book.save(partial);
        *error = book.errorText();
        // A stop during the save leaves the partial file unused: the old
        // file stays as it was.
        if (saved && reports && !reports->advance(1.0))
            return false;
        return saved && !watch.stopped();
    };
}

} // namespace

ExportOutcome exportGridToFile(const GridSource& grid, const QString& chosenPath, bool skipKeylessRows,
                               bool numbersAsNumbers,
                               const std::function<bool(const QString& question)>& confirmReplace,
                               FileProgress* progress) {
    ExportOutcome out;
    const ExportTarget target = exportTargetForName(chosenPath);
    out.path = target.path;
    out.format = target.format;
    if (const std::optional<QString> text = tooLargeFor(grid, skipKeylessRows, target.format, &out.problem))
        return failedExport(out, *text);
    const QFileInfo existing(target.path);
    if (const std::optional<QString> text = unwritablePath(existing, target.path, &out.problem))
        return failedExport(out, *text);
    if (existing.exists() || existing.isSymLink()) {
        if (confirmReplace && !confirmReplace(exportReplaceQuestion(target.path))) {
            out.status = ExportOutcome::Status::Declined;
            return out;
        }
    }

    StopWatch watch(progress);
    FileProgress* const reports = progress ? &watch : nullptr;
    std::unique_ptr<Book> book = createBook(target.format);
    QString reason;
    if (!WriteGridToSheet(*book, grid, skipKeylessRows, numbersAsNumbers, &reason, &out.problem, reports))
        return watch.stopped() ? cancelledExport(out) : failedExport(out, reason);
    if (!saveFileSafely(target.path, bookWriter(*book, reports, watch), &out.problem))
        return watch.stopped() ? cancelledExport(out)
                               : failedExport(out, QStringLiteral("无法保存 %1：%2")
                                                       .arg(QDir::toNativeSeparators(target.path),
                                                            chineseReasonText(out.problem)));

    out.status = ExportOutcome::Status::Written;
    out.message = exportOpenQuestion(target.path);
    return out;
}

} // namespace velmora::files
