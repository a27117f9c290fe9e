// SPDX-License-Identifier: MIT
// Diagnostics of the link subsystem: category "velmora.link", quiet unless
// switched on (QT_LOGGING_RULES="velmora.link.debug=true", or velmora-cli
// --verbose for every Velmora category).
#pragma once

#include <QLoggingCategory>

namespace velmora {
Q_DECLARE_LOGGING_CATEGORY(lcLink)
} // namespace velmora
