// SPDX-License-Identifier: MIT
#include "files/files_logging.h"

namespace velmora {
// Warnings and worse are on by default; debug lines only when asked for.
Q_LOGGING_CATEGORY(lcFiles, "velmora.files", QtWarningMsg)
} // namespace velmora
