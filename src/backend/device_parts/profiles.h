// SPDX-License-Identifier: GPL-3.0-or-later
// On-board profile slots: creating and deleting them, and writing a slot's opaque profile
// information block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/result.h"

namespace tavrik {

// Writes `block` (at most 65535 bytes) in chunks of 64 bytes with their offset and the total
// length. An empty block sends nothing. The caller holds the device lock. A failing chunk
// ends the write; earlier chunks stay written.
Status write_profile_info(ConnectedDevice& device, const std::string& profile,
                          std::span<const uint8_t> block);

// Reads the information block of profile number `profile` in chunks of up to 64 bytes.
Result<std::vector<uint8_t>> read_profile_info(ConnectedDevice& device, uint8_t profile);

// Commands: create or delete the slot `profile`, then answer with the snapshot of the
// profile to show afterwards.
Result<DeviceState> create_profile(AppState& state, const std::string& profile,
                                   const std::string& current_profile);
Result<DeviceState> delete_profile(AppState& state, const std::string& profile,
                                   const std::string& next_profile);

}  // namespace tavrik
