// SPDX-License-Identifier: MIT
#pragma once
// Saving a file so that a failed or killed save never tears the file it
// replaces and leaves nothing behind for long: the content goes to a hidden
// partial file beside the target, is flushed to the disk, and is renamed over
// the target; then the folder is flushed too, so the new name survives a power
// cut. Any writer can be put behind it: it is given the partial file's path.
//
// A save that was killed (kill -9, the file-size limit) leaves its partial
// file; every later save into the same folder removes such leftovers. A
// partial file is locked while its save runs, so a save in progress in another
// Velmora is never disturbed.

#include "files/file_problem.h"

#include <QString>
#include <functional>

namespace velmora::files {

// Creates the file at `partialPath` with the content; false with *error (the
// writer's own words) when it could not.
using FileWriter = std::function<bool(const QString& partialPath, QString* error)>;

// Writes `target` through `write`. A link is replaced at what it points to.
// False with *problem when nothing was saved; the old file is then as it was.
bool saveFileSafely(const QString& target, const FileWriter& write, FileProblem* problem);

// True for an existing file that must not be replaced: its read-only
// attribute is set (no write permission for anyone), or this user may not
// write it.
bool isWriteProtected(const QString& path);

// The partial files of killed saves in `folder` (of any target), removed
// unless a save still holds them.
void removeStalePartialFiles(const QString& folder);

// Whether a file name is one of the partial files saveFileSafely uses.
bool isPartialFileName(const QString& fileName);

} // namespace velmora::files
