// SPDX-License-Identifier: GPL-3.0-or-later
// Macros in the mouse's flash: the device operations and commands that list, read, write,
// delete and erase them. The records and the function stream codec are in macro_codec.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/macro_codec.h"
#include "codecs/result.h"

namespace tavrik {

// Device operations (the caller holds the device lock).
Result<std::vector<uint16_t>> get_macro_list(ConnectedDevice& device);
// Erases the macro flash and waits for the device to finish, polling up to 20 times.
Status erase_macro_flash(ConnectedDevice& device);

// Commands.
Result<std::vector<uint16_t>> list_macros(AppState& state);
Result<MacroDefinition> get_macro_definition(AppState& state, uint16_t macro_id);
Result<std::vector<uint16_t>> set_macro_definition(AppState& state, uint16_t macro_id,
                                                   MacroDefinition definition);
Result<std::vector<uint16_t>> delete_macro(AppState& state, uint16_t macro_id);
Result<std::vector<uint16_t>> reset_macro_flash(AppState& state);
Result<InfoState> reset_flash(AppState& state);

}  // namespace tavrik
