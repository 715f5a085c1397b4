// SPDX-License-Identifier: GPL-3.0-or-later
// The device state snapshot: identity, stored profiles and the basic settings of one
// profile, plus the information (storage, macros, battery) and battery reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/transport.h"
#include "codecs/json.h"
#include "codecs/result.h"
#include "codecs/value_maps.h"
#include "codecs/wire.h"

namespace tavrik {

using DpiPair = std::array<uint16_t, 2>;

struct BasicSettings {
  std::string profile;
  std::string scrollMode;
  bool scrollAcceleration = false;
  bool scrollSmartReel = false;
  uint8_t pollingRateMs = 0;
  DpiPair dpiXy{};
  std::vector<DpiPair> dpiStages;
  uint8_t activeDpiStage = 0;

  bool operator==(const BasicSettings&) const = default;
  // All eight keys required (object form), or an array of the eight values in key order.
  // `path` names the value in error messages.
  static Result<BasicSettings> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const BasicSettings& basic);

struct DeviceState {
  DeviceSummary device;
  std::string serial;
  std::string firmware;
  std::vector<std::string> profiles;
  BasicSettings basic;
};
void to_json(Json& json, const DeviceState& state);

struct InfoState {
  uint32_t flashTotal = 0;
  uint32_t flashFree = 0;
  uint32_t flashRecycled = 0;
  uint16_t macroCount = 0;
  std::optional<uint8_t> batteryPercent;
  std::optional<bool> batteryCharging;
};
void to_json(Json& json, const InfoState& info);

struct BatteryState {
  std::optional<uint8_t> percent;
  std::optional<bool> charging;
};
void to_json(Json& json, const BatteryState& battery);

// Reads of one profile number's basic settings.
Result<uint8_t> get_polling_rate(ConnectedDevice& device, uint8_t profile);
Result<DpiPair> get_dpi_xy(ConnectedDevice& device, uint8_t profile);
// The stages (at most five) and the active stage byte as reported.
Result<std::pair<std::vector<DpiPair>, uint8_t>> get_dpi_stages(ConnectedDevice& device,
                                                                uint8_t profile);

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
