// SPDX-License-Identifier: MIT
#include "protocol/commands.h"

namespace velmora {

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
    return std::nullopt;
}

} // namespace velmora
