// SPDX-License-Identifier: MIT
// Diagnostics of the protocol subsystem: category "velmora.protocol", quiet unless
// switched on (QT_LOGGING_RULES="velmora.protocol.debug=true", or velmora-cli
// --verbose for every Velmora category).
#pragma once

#include <QLoggingCategory>

namespace velmora {
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)
} // namespace velmora
