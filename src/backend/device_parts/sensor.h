// SPDX-License-Identifier: GPL-3.0-or-later
// The device-wide sensor settings: lift mode, sensor-enable flag, the two configuration
// sets, calibration and device mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/transport.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct SensorState {
  std::string liftMode;
  bool sensorEnabled = false;
  std::string deviceMode;
  std::array<uint8_t, 8> retrievedCalib{};
  std::array<uint8_t, 8> paramA{};
  std::vector<uint8_t> paramB;  // five values for the second configuration set, else empty

  bool operator==(const SensorState&) const = default;
};
void to_json(Json& json, const SensorState& sensor);

// Reads lift mode, sensor flag, device mode and the configuration blocks of the active set.
Result<SensorState> sensor_snapshot(ConnectedDevice& device);
// Writes the mode's sensor-enable flag, then its code; an unknown name sends nothing.
Status write_lift_mode(ConnectedDevice& device, std::string_view lift_mode);
// Only "normal" and "driver" are written; any other name sends nothing.
Status write_device_mode(ConnectedDevice& device, std::string_view mode);

// Commands.
Result<SensorState> get_sensor_state(AppState& state);
Result<SensorState> set_sensor_lift_mode(AppState& state, const std::string& lift_mode);
Result<SensorState> start_sensor_calibration(AppState& state);
Result<SensorState> stop_sensor_calibration(AppState& state);
// A calibration the app started is remembered per mouse (AppState::driver_mode_mouse) until
// it is stopped. These two stop it (stop report, sensor off, normal mode) where the app
// would otherwise leave the mouse in driver mode, its buttons dead outside the app.
//
// Before the connection is replaced by one to `next` (nullptr: to no mouse of this platform,
// the demo), with the device lock held: stops the calibration on the connected mouse unless
// `next` is that same mouse. A failed stop is logged and the mouse stays remembered.
void stop_calibration_before_switch(AppState& state, const DeviceSummary* next);
// Before the app exits: stops the calibration on whichever mouse has it, the connected one or
// another found again; nothing when none is running.
Status leave_driver_mode(AppState& state);
Result<SensorState> set_sensor_params(AppState& state, const std::vector<uint8_t>& param_a,
                                      const std::vector<uint8_t>& param_b);

}  // namespace tavrik
