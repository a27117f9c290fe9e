// SPDX-License-Identifier: MIT
// Diagnostics of the files subsystem: category "velmora.files", quiet unless
// switched on (QT_LOGGING_RULES="velmora.files.debug=true", or velmora-cli
// --verbose for every Velmora category).
#pragma once

#include <QLoggingCategory>

namespace velmora {
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
} // namespace velmora
