// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the node the user picked: its sibling interfaces are tried in a fixed order and a
// node is only kept once it has answered a full state read.
#pragma once

#include <string>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/result.h"

namespace tavrik {

// The nodes of the same mouse interface group as `selected`, selected node first, then its
// siblings by interface preference and path.
std::vector<DeviceSummary> connection_candidates(const std::vector<DeviceSummary>& discovered,
                                                 const DeviceSummary& selected);

// Commands.
Result<DeviceState> connect_device(AppState& state, const std::string& path);
Result<DeviceState> refresh_device_state(AppState& state, const std::string& profile);
// Any command code with any argument bytes; answers the 80 response bytes as they are.
Result<Response> send_raw_command(AppState& state, uint16_t command,
                                  const std::vector<uint8_t>& args);

}  // namespace tavrik
