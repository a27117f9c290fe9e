// SPDX-License-Identifier: MIT
// What the goods table holds. It decides which write commands a read gives
// back, and which read Continue resumes.
#pragma once

namespace velmora {

enum TableKind : int { TableSalesData = -1, TableGoods = 0, TableVariables = 1 };

} // namespace velmora
