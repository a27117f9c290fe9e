// SPDX-License-Identifier: MIT
#pragma once
// Why a goods file could not be read or written, as a reason the window can
// put into its own language, plus the detail (a system message, a number, a
// reader's own words) that goes with it.

#include <QString>

namespace velmora::files {

enum class FileReason {
    None = 0,
    // Reading.
    EmptyFile = 1,  // the file holds nothing (no title row)
    NotText = 2,    // a CSV file that holds binary data
    Unreadable = 3, // a damaged or foreign file; detail: the reader's words
    TooLarge = 4,   // the table would not fit the import's budget; detail: its size
    // Writing.
    DiskFull = 11,       // no space left on the disk
    NoPermission = 12,   // the folder or file may not be written
    WriteProtected = 13, // the file to replace is read-only
    FileTooLarge = 14,   // larger than the system lets a file grow
    NoFolder = 15,       // the folder does not exist
    WriteFailed = 16,    // anything else; detail: the system's or writer's words
};

struct FileProblem {
    FileReason reason = FileReason::None;
    QString detail;
    bool isNone() const { return reason == FileReason::None; }
};

// The reason of a failed system call, by its errno value.
FileReason reasonForErrno(int error);

// The reason in simplified Chinese, for the export's message boxes, which
// speak simplified Chinese in every language.
QString chineseReasonText(const FileProblem& problem);

} // namespace velmora::files
