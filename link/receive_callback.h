// SPDX-License-Identifier: MIT
// The receive callback both scale links deliver to: the receive context the
// owner installed, a pointer to the bytes received and their count (never 0).
// The bytes belong to the link and are only valid during the call; the
// callback copies what it keeps.
#pragma once

namespace velmora {

using ReceiveCallback = void (*)(void* context, const char* bytes, int count);

} // namespace velmora
