// SPDX-License-Identifier: GPL-3.0-or-later
// The scroll wheel settings of one on-board profile: tactile or free-spin wheel,
// acceleration and Smart Reel.
#pragma once

#include <cstdint>
#include <string>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/result.h"

namespace tavrik {

// Raw scroll reads for profile number `profile`: the mode byte and the two switches.
Result<uint8_t> read_scroll_mode(ConnectedDevice& device, uint8_t profile);
Result<bool> read_scroll_acceleration(ConnectedDevice& device, uint8_t profile);
Result<bool> read_scroll_smart_reel(ConnectedDevice& device, uint8_t profile);

// Raw scroll writes for profile number `profile`.
Status write_scroll_mode(ConnectedDevice& device, uint8_t profile, uint8_t mode);
Status write_scroll_acceleration(ConnectedDevice& device, uint8_t profile, bool enabled);
Status write_scroll_smart_reel(ConnectedDevice& device, uint8_t profile, bool enabled);

// Commands: write, and answer with the snapshot of `profile` as passed.
Result<DeviceState> set_scroll_mode(AppState& state, const std::string& profile,
                                    const std::string& mode);
Result<DeviceState> set_scroll_acceleration(AppState& state, const std::string& profile,
                                            bool enabled);
Result<DeviceState> set_scroll_smart_reel(AppState& state, const std::string& profile,
                                          bool enabled);

}  // namespace tavrik
