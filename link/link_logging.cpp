// SPDX-License-Identifier: MIT
#include "link/link_logging.h"

namespace velmora {
// Warnings and worse are on by default; debug lines only when asked for.
Q_LOGGING_CATEGORY(lcLink, "velmora.link", QtWarningMsg)
} // namespace velmora
