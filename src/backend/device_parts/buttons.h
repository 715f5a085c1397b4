// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing one button assignment on the connected mouse.
#pragma once

#include <string>

#include "backend/app_state.h"
#include "backend/device_parts/transport.h"
#include "codecs/button_mapping.h"
#include "codecs/result.h"

namespace tavrik {

// Reads the assignment of one button on one layer; the state carries the names as given.
Result<ButtonMappingState> get_button_mapping_state(ConnectedDevice& device,
                                                    const std::string& profile,
                                                    const std::string& button, bool hypershift);

// Writes the assignment and gives what the device reports for it afterwards.
Result<ButtonMappingState> set_button_mapping_state(ConnectedDevice& device,
                                                    const ButtonMappingState& mapping);

// Commands.
Result<ButtonMappingState> get_button_mapping(AppState& state, std::string profile,
                                              std::string button, bool hypershift);
Result<ButtonMappingState> set_button_mapping(AppState& state, const ButtonMappingState& mapping);

}  // namespace tavrik
