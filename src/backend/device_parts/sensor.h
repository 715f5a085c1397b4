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
#include "backend/json.h"
#include "backend/result.h"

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
Status set_device_mode(ConnectedDevice& device, std::string_view mode);

// Commands.
Result<SensorState> get_sensor_state(AppState& state);
Result<SensorState> set_sensor_lift_mode(AppState& state, const std::string& lift_mode);
Result<SensorState> start_sensor_calibration(AppState& state);
Result<SensorState> stop_sensor_calibration(AppState& state);
// The stop of a calibration the app started and did not stop (stop report, sensor off,
// normal mode), for the app to send before it exits; nothing when none is running.
Status leave_driver_mode(AppState& state);
Result<SensorState> set_sensor_params(AppState& state, const std::vector<uint8_t>& param_a,
                                      const std::vector<uint8_t>& param_b);

}  // namespace tavrik
