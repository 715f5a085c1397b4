// SPDX-License-Identifier: GPL-3.0-or-later
// The records the device parts answer with: the basic settings of one profile, the device
// state that every setting command returns, and the information and battery states, each
// with its JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

// A DPI value for the X and the Y axis.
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

}  // namespace tavrik
