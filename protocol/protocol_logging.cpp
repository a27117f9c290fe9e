// SPDX-License-Identifier: MIT
#include "protocol/protocol_logging.h"

namespace velmora {
// Warnings and worse are on by default; debug lines only when asked for.
Q_LOGGING_CATEGORY(lcProtocol, "velmora.protocol", QtWarningMsg)
} // namespace velmora
