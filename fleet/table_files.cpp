// SPDX-License-Identifier: MIT
#include "fleet/table_files.h"

#include "files/export.h"
#include "files/file_format.h"
#include "files/import.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmora::fleet {
namespace {

// Moves a goods table between memory and disk. For writing, the path's extension picks the format:
// CSV is built here as bytes, each cell passing through the quoting below, and saved directly,
// while the other formats go to the grid export, whose result is renamed when its name differs.
// Reading hands the caller's table to the goods import. Both directions return false with an
// *error that starts with the path, and share one helper to word import and export problems.
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    // Inner quotes are doubled before the outer pair is added, so the outer pair stays single: 5"
    // pipe, long becomes "5"" pipe, long".
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The reason a goods file was refused, in the words of a script's log.
QString problemText(const files::FileProblem& problem) {
    QString text;
    switch (problem.reason) {
    case files::FileReason::EmptyFile:
        text = QStringLiteral("the file is empty");
        break;
    case files::FileReason::NotText:
        text = QStringLiteral("not a text file");
        break;
    case files::FileReason::TooLarge:
        text = QStringLiteral("the table is too large");
        break;
    case files::FileReason::DiskFull:
        text = QStringLiteral("the disk is full");
        break;
    case files::FileReason::NoPermission:
        text = QStringLiteral("no permission to write");
        break;
    case files::FileReason::WriteProtected:
        text = QStringLiteral("the file is write-protected");
        break;
    case files::FileReason::FileTooLarge:
        text = QStringLiteral("larger than the system lets a file grow");
        break;
    case files::FileReason::NoFolder:
        text = QStringLiteral("the folder does not exist");
        break;
    case files::FileReason::WriteFailed:
        text = QStringLiteral("cannot be written");
        break;
    // Reasons without a case of their own read as a failed read, so a new write-side reason needs
    // its own case above.
    default:
        text = QStringLiteral("cannot be read");
        break;
    }
    // The detail is added in brackets, unless it would only repeat the text.
    if (!problem.detail.isEmpty() && problem.detail != text)
        text += QStringLiteral(" (%1)").arg(problem.detail);
    return text;
}

} // namespace

QByteArray csvText(const FleetTable& table, bool withMark, const char* lineEnd) {
    QByteArray out;
    if (withMark)
        out += "\xEF\xBB\xBF";
    // The line end follows the last line too, and a table with no data rows still gives its title
    // line.
    auto line = [&](const QStringList& cells) {
        QStringList fields;
        fields.reserve(cells.size());
        for (const QString& c : cells)
            fields << csvField(c);
        out += fields.join(u',').toUtf8();
        out += lineEnd;
    };
    line(table.titles);
    // Bounded by dataRows(), not the size of rows, which keeps the closing blank row out.
    for (int r = 0; r < table.dataRows(); ++r)
        line(table.rows[r]);
    return out;
}

bool writeTableFile(const FleetTable& table, const QString& path, QString* error) {
    const std::optional<files::FileFormat> format = files::formatForPath(path);
    if (!format) {
        *error = QStringLiteral("%1: the name must end in %2").arg(path, files::extensionList());
        return false;
    }
    if (*format == files::FileFormat::Csv) {
        // A write-protected file stays, as the window's export keeps it.
        const QFileInfo target(path);
        if (target.exists() && !target.isWritable()) {
            *error = QStringLiteral("%1: the file is write-protected").arg(path);
            return false;
        }
        QSaveFile file(path);
        // The bytes go to a temporary file that commit() puts in place of the target; returning
        // before that drops it and leaves the old file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(csvText(table, true, "\r\n")) < 0 ||
            !file.commit()) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    // The window's export, with the table's texts as text cells, so a
    // file written here reads back cell for cell.
    const files::ExportOutcome outcome =
        files::exportGridToFile(table, path, false, false, [](const QString&) { return true; });
    // An export can fail without giving a problem, so a general text stands in for it.
    if (outcome.status != files::ExportOutcome::Status::Written) {
        *error =
            QStringLiteral("%1: %2").arg(path, outcome.problem.isNone() ? QStringLiteral("cannot be written")
                                                                        : problemText(outcome.problem));
        return false;
    }
    // The export names a workbook the window's way ("A.XLS" becomes
    // "A.XLS.xls"); here the name given is the name written.
    if (outcome.path != path) {
        // QFile::rename does not overwrite an existing file, so the path must be free first.
        QFile::remove(path);
        if (!QFile::rename(outcome.path, path)) {
            *error = QStringLiteral("%1: cannot be replaced").arg(path);
            QFile::remove(outcome.path);
            return false;
        }
    }
    return true;
}

bool readTableFile(const QString& path, int codePage, FleetTable* table, QString* error) {
    table->clear();
    files::ImportOptions options;
    options.ansiCodePage = codePage;
    const files::ImportOutcome outcome = files::importGoodsFile(path, options, *table);
    switch (outcome.result) {
    case files::ImportResult::Success:
        return true;
    case files::ImportResult::NoFile:
        *error = QStringLiteral("%1: no such file").arg(path);
        break;
    case files::ImportResult::OpenFileFail:
    case files::ImportResult::Failed:
    case files::ImportResult::Cancelled: // never without a progress
        *error = QStringLiteral("%1: %2").arg(path, problemText(outcome.problem));
        break;
    }
    // Every result but Success ends here. The import works on the caller's table directly, so
    // anything a failed run left in it is cleared.
    table->clear();
    return false;
}

} // namespace velmora::fleet
