// SPDX-License-Identifier: GPL-3.0-or-later
// The device state snapshot: identity, stored profiles and the basic settings of one
// profile (composed from the reads of the DPI, polling and scroll parts), plus the
// information (storage, macros, battery) and battery reads.
#pragma once

#include <cstdint>
#include <string>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/result.h"
#include "codecs/value_maps.h"

namespace tavrik {

// The serial number the mouse reports: one harmless read.
Result<std::string> read_serial(ConnectedDevice& device);

// The full DeviceState of one profile, named as the caller passed it.
Result<DeviceState> snapshot(ConnectedDevice& device, const std::string& profile);
Result<InfoState> info_snapshot(ConnectedDevice& device);
BatteryState battery_snapshot(ConnectedDevice& device);

// The frame of a command that changes one setting of a profile: under the device lock,
// looks up the profile number, runs `write(device, number)` and answers with the snapshot
// of the profile as the caller named it.
template <class Write>
Result<DeviceState> write_then_snapshot(AppState& state, const std::string& profile,
                                        Write&& write) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<DeviceState> {
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
    TAVRIK_RETURN_IF_ERROR(write(d, n));
    return snapshot(d, profile);
  });
}

// Commands.
Result<InfoState> get_info_state(AppState& state);
Result<BatteryState> get_battery_state(AppState& state);

}  // namespace tavrik
