/*
 * Moves a CliTable to and from files on disk, with the format of a written file chosen by the
 * ending of its name. CSV is built in memory as UTF-8 text and saved here, while the two workbook
 * formats go through the export in files/ and are then renamed to the exact path asked for.
 * Reading hands any path to the import in files/ and turns its result into a message. Both
 * directions return false with a text in *error that starts with the path.
 */
#include "cli/table_files.h"

#include "files/export.h"
#include "files/import.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmora::cli {
namespace {

// Quotes only a field that holds a comma, a quote or a line break, and doubles the quotes inside:
// 5" plate becomes "5"" plate".
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

// Only the last suffix counts, in any letter case: A.XLSX is accepted, goods.csv.bak is not. On
// false *format is left unset.
bool tableFormatForPath(const QString& path, TableFormat* format) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        *format = TableFormat::Csv;
    else if (suffix == QLatin1String("xls"))
        *format = TableFormat::Xls;
    else if (suffix == QLatin1String("xlsx"))
        *format = TableFormat::Xlsx;
    else
        return false;
    return true;
}

QByteArray csvText(const CliTable& table, bool withMark, const char* lineEnd, int* cellsWithComma) {
    QByteArray out;
    if (withMark)
        out += "\xEF\xBB\xBF";
    int commas = 0;
    auto line = [&](const QStringList& cells) {
        QStringList fields;
        fields.reserve(cells.size());
        for (const QString& c : cells) {
            // Counts cells, not commas: a cell with three commas adds one, and titles count too.
            if (c.contains(u','))
                ++commas;
            fields << csvField(c);
        }
        out += fields.join(u',').toUtf8();
        out += lineEnd;
    };
    line(table.titles);
    for (int r = 0; r < table.dataRows(); ++r)
        line(table.rows[r]);
    if (cellsWithComma)
        *cellsWithComma = commas;
    return out;
}

bool writeTableFile(const CliTable& table, const QString& path, QString* error) {
    TableFormat format;
    if (!tableFormatForPath(path, &format)) {
        *error = QStringLiteral("%1: the name must end in .csv, .xls or .xlsx").arg(path);
        return false;
    }
    if (format == TableFormat::Csv) {
        // QSaveFile replaces the file at `path` only in commit(), so a failed write leaves an
        // earlier file as it was.
        QSaveFile file(path);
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
        files::ExportGridToFile(table, path, false, false, [](const QString&) { return true; });
    if (outcome.status != files::ExportOutcome::Status::Written) {
        *error = QStringLiteral("%1: %2").arg(path, outcome.message);
        return false;
    }
    // The export names a workbook the window's way ("A.XLS" becomes
    // "A.XLS.xls"); here the name given is the name written.
    if (outcome.path != path) {
        // QFile::rename refuses a target that exists, so the earlier file has to go first; there
        // may be none, hence the unchecked result.
        QFile::remove(path);
        if (!QFile::rename(outcome.path, path)) {
            *error = QStringLiteral("%1: cannot be replaced").arg(path);
            QFile::remove(outcome.path);
            return false;
        }
    }
    return true;
}

bool readTableFile(const QString& path, int codePage, CliTable* table, QString* error) {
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
        *error =
            QStringLiteral("%1: cannot be read%2")
                .arg(path, outcome.error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(outcome.error));
        break;
    }
    // Drops rows read before the failure, so the caller does not take part of a file for the
    // whole.
    table->clear();
    return false;
}

} // namespace velmora::cli
