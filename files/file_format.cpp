// SPDX-License-Identifier: MIT
#include "files/file_format.h"

#include <QStringList>

namespace velmora::files {

// Keeps one table of file kinds and answers questions from it: the row for a kind, the kind for a
// path, and the wording for messages and dialog filters. The table is built on the first call and
// stays constant, so references into it remain valid while the program runs.
const QList<FileFormatInfo>& fileFormats() {
    // "*.CSV" in capitals is how the import's filter has always read; the
    // dialogs match without regard to case, so it offers price.csv as well.
    static const QList<FileFormatInfo> formats{
        {FileFormat::Csv, QLatin1StringView(".csv"), QLatin1StringView("*.CSV"), false, 0, 0},
        {FileFormat::Xls, QLatin1StringView(".xls"), QLatin1StringView("*.xls"), true, kXlsMaxRows,
         kXlsMaxColumns},
        {FileFormat::Xlsx, QLatin1StringView(".xlsx"), QLatin1StringView("*.xlsx"), true, kXlsxMaxRows,
         kXlsxMaxColumns},
    };
    return formats;
}

const FileFormatInfo& formatInfo(FileFormat format) {
    for (const FileFormatInfo& info : fileFormats())
        if (info.format == format)
            return info;
    // Reaching this point is undefined behaviour, so every FileFormat value must have a row in the
    // table.
    Q_UNREACHABLE();
}

std::optional<FileFormat> formatForPath(const QString& path) {
    // Row order does not matter here: "a.xlsx" does not end in ".xls", so at most one extension
    // matches.
    for (const FileFormatInfo& info : fileFormats())
        if (path.endsWith(info.extension, Qt::CaseInsensitive))
            return info.format;
    return std::nullopt;
}

QString extensionList(const QList<FileFormat>& formats) {
    QStringList extensions;
    if (formats.isEmpty())
        for (const FileFormatInfo& info : fileFormats())
            extensions << info.extension;
    for (FileFormat format : formats)
        extensions << formatInfo(format).extension;
    // takeLast needs a non-empty list, which the fallback to the whole table ensures.
    const QString last = extensions.takeLast();
    return extensions.isEmpty() ? last
                                : extensions.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString dialogFilter(const QString& title, const QList<FileFormat>& formats) {
    QStringList patterns;
    for (FileFormat format : formats)
        patterns << formatInfo(format).dialogPattern;
    // Both places are filled in one call, so a "%2" inside the title stays literal.
    return QStringLiteral("%1 (%2)").arg(title, patterns.join(u' '));
}

} // namespace velmora::files
