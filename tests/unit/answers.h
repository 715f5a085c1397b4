// SPDX-License-Identifier: GPL-3.0-or-later
// The commands' answers as the code that reads them back gets them (the bus interface's
// properties, tavrikctl's status): a mouse as discovery lists it, a DeviceState and a
// BatteryState.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "backend/device_parts/state_records.h"
#include "codecs/json.h"

namespace tavrik::testing {

// A supported mouse on `path`: its model's name, `serial` (nothing for a mouse without
// one) and the probe group its nodes share.
inline DeviceSummary listed_mouse(const std::string& path, uint16_t product_id,
                                  std::optional<std::string> serial = "PM2246H0",
                                  std::string group = "") {
  DeviceSummary summary;
  summary.path = path;
  summary.vendorId = kRazerVendorId;
  summary.productId = product_id;
  summary.serial = std::move(serial);
  summary.supportedName = supported_model_name(product_id).value_or("?");
  summary.probeGroup = std::move(group);
  return summary;
}

// A DeviceState answer of `profile`'s settings; `serial` is the mouse's as the answer gives
// it (empty: none read).
inline Json device_state_answer(const DeviceSummary& device, const std::string& profile,
                                DpiPair dpi, std::vector<DpiPair> stages, uint8_t active,
                                std::string serial = "") {
  DeviceState state;
  state.device = device;
  state.serial = std::move(serial);
  state.basic.profile = profile;
  state.basic.dpiXy = dpi;
  state.basic.dpiStages = std::move(stages);
  state.basic.activeDpiStage = active;
  return Json(state);
}

inline Json battery_answer(std::optional<uint8_t> percent, std::optional<bool> charging) {
  return Json(BatteryState{percent, charging});
}

}  // namespace tavrik::testing
