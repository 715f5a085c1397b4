// SPDX-License-Identifier: GPL-3.0-or-later
// What the session-bus interface tells about the connected mouse, kept from the commands'
// answers (no exchange with the mouse answers a property read), and the checks a bus call
// passes before it runs.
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

namespace tavrik::app {

struct DeviceProperties {
  bool connected = false;
  std::string model;
  uint16_t product_id = 0;
  // The connected node and the mouse's serial number (empty when it has none): what a
  // client compares with the mouse it would choose.
  std::string device_path;
  std::string serial;
  // -1 while unknown, and always for a model without a battery.
  int32_t battery_percent = -1;
  bool charging = false;
  std::array<uint16_t, 2> dpi{};
  uint8_t active_dpi_stage = 0;
  std::vector<std::array<uint16_t, 2>> dpi_stages;

  bool operator==(const DeviceProperties&) const = default;
};

// The bus names of the properties, in the order the interface lists them.
inline constexpr std::array<std::string_view, 10> kPropertyNames = {
    "Connected",      "Model",    "ProductId", "DevicePath",     "Serial",
    "BatteryPercent", "Charging", "Dpi",       "ActiveDpiStage", "DpiStages"};

// The names of the properties whose values differ, in kPropertyNames' order.
std::vector<std::string_view> changed_properties(const DeviceProperties& before,
                                                 const DeviceProperties& after);

// Folds one command's answer into `properties`. `connected` is the mouse in the device slot
// once the command has run, or nothing; a new mouse starts with nothing known of its
// battery and settings. Only the live settings (profile "direct") are the mouse's DPI; an
// error answer changes nothing but the connection.
void fold_answer(DeviceProperties& properties, std::string_view command, const Result<Json>& answer,
                 const std::optional<DeviceSummary>& connected);

// The arguments of a bus call: a JSON object, or the empty text for none. An error for
// anything else, which refuses the call before it runs.
Result<Json> bus_call_arguments(std::string_view arguments);

// Whether a command only reads: the page need not hear that a bus client ran it.
bool is_read_only_command(std::string_view command);

}  // namespace tavrik::app
