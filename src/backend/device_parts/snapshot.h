// SPDX-License-Identifier: GPL-3.0-or-later
// The device state snapshot: identity, stored profiles and the basic settings of one
// profile (composed from the reads of the DPI, polling and scroll parts), plus the
// information (storage, macros, battery) and battery reads.
#pragma once

#include <string>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "backend/device_parts/write_frame.h"
#include "codecs/result.h"

namespace tavrik {

// The serial number the mouse reports: one harmless read.
Result<std::string> read_serial(ConnectedDevice& device);

// snapshot(device, profile), the full DeviceState of one profile, is declared with the
// write frame (write_frame.h) and implemented here.
Result<InfoState> info_snapshot(ConnectedDevice& device);
BatteryState battery_snapshot(ConnectedDevice& device);

// Commands.
Result<InfoState> get_info_state(AppState& state);
Result<BatteryState> get_battery_state(AppState& state);

}  // namespace tavrik
