// SPDX-License-Identifier: MIT
#include "app/commands.h"

namespace velmora {

// Checks command numbers from buttons and menus against the known commands, and turns a transfer's
// actions into commands. The cast is valid for any int, so the switch alone decides; a new command
// must be added to it, or its number is taken for no command.
std::optional<Command> commandFromId(int id) {
    switch (static_cast<Command>(id)) {
    case Command::About:
    case Command::ImportFile:
    case Command::WriteGoods:
    case Command::ReadGoods:
    case Command::WriteVariables:
    case Command::ReadVariables:
    case Command::ReadData:
    case Command::Export:
    case Command::Language:
    case Command::DeleteRow:
    case Command::ScaleDelete:
    case Command::GoodsFormat:
    case Command::ExportNumbers:
    case Command::Scales:
    case Command::SimplifiedChinese:
    case Command::TraditionalChinese:
    case Command::English:
        return static_cast<Command>(id);
    }
    // Gaps in the numbering end here too: 20012 matches no case and gives nothing.
    return std::nullopt;
}

Command commandForAction(TransferAction action) {
    switch (action) {
    case TransferAction::ImportFile:
        return Command::ImportFile;
    case TransferAction::WriteGoods:
        return Command::WriteGoods;
    case TransferAction::ReadGoods:
        return Command::ReadGoods;
    case TransferAction::WriteVariables:
        return Command::WriteVariables;
    case TransferAction::ReadVariables:
        return Command::ReadVariables;
    case TransferAction::ReadData:
        return Command::ReadData;
    case TransferAction::DeleteRow:
        return Command::DeleteRow;
    case TransferAction::ScaleDelete:
        return Command::ScaleDelete;
    case TransferAction::GoodsFormat:
        break;
    }
    // GoodsFormat leaves the switch to end here, so there is a result on every path.
    return Command::GoodsFormat;
}

} // namespace velmora
