// SPDX-License-Identifier: MIT
#pragma once
// The goods table as the window uses it (control 1002): the grid of widgets/.

#include "widgets/list_ctrl_ex.h"

namespace velmora {

using GoodsGrid = ::CMFCListCtrlEx;

// The width of a column a read from the scale brings.
constexpr int kReadColumnWidth = 80; // pixels

} // namespace velmora
