// SPDX-License-Identifier: MIT
// The window's commands, the one list of them: the toolbar's buttons, the
// entries of their drop-down menus and the About item. The toolbar and the
// menus carry a command as its number. The transfer controller holds off the
// nine transfer commands while a transfer runs and gives them back, as the
// actions of its own (TransferAction) that commandForAction names.
#pragma once

#include "protocol/transfer_window.h"

#include <optional>

namespace velmora {

enum class Command : int {
    About = 16, // the About item of the window menu
    ImportFile = 20001,
    WriteGoods = 20002,
    ReadGoods = 20003,
    WriteVariables = 20004,
    ReadVariables = 20005,
    ReadData = 20006,
    Export = 20007,
    Language = 20008,
    DeleteRow = 20009,
    ScaleDelete = 20010,
    GoodsFormat = 20011,
    ExportNumbers = 20013, // "Export(Number)", in the Export button's menu
    Scales = 20014,        // opens the Scales window (the list of scales, many at once)
    SimplifiedChinese = 20101,
    TraditionalChinese = 20102,
    English = 20103,
};

// The toolbar command of an action a transfer holds off.
Command commandForAction(TransferAction action);

// The command whose number a toolbar button or a menu entry carries;
// nothing for a number that is no command.
std::optional<Command> commandFromId(int id);

} // namespace velmora
