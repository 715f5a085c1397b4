// SPDX-License-Identifier: GPL-3.0-or-later
// What tavrikctl knows of the mouse, whoever read it: the running app's properties on the
// session bus or its own answers. Which mouse the app holds (so that tavrikctl asks the app
// instead of opening the mouse itself), and the status line and record that `tavrikctl
// status` prints for a person and for status bars. Pure: no bus, no device.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "codecs/json.h"

namespace tavrik::cli {

// The mouse as status shows it.
struct MouseStatus {
  bool connected = false;
  std::string model;  // as discovery names it: "Razer Basilisk V3 Pro (wireless)"
  std::string device_path;
  uint16_t product_id = 0;
  std::string serial;  // empty when the mouse has none
  // Nothing while unknown, and always for a model without a battery.
  std::optional<int> battery_percent;
  bool charging = false;
  std::array<uint16_t, 2> dpi{};
  uint8_t active_dpi_stage = 0;  // counted from 1
  std::vector<std::array<uint16_t, 2>> dpi_stages;
  // Why nothing is connected, when it is known.
  std::string problem;

  bool operator==(const MouseStatus&) const = default;
};

// Whether the app's mouse is the one tavrikctl chose: the same model, with the same serial
// where both are known, on the same node, another node of the same mouse (by discovery's
// grouping), or, by a node discovery does not list, with that serial.
bool app_holds_mouse(const MouseStatus& app, const DeviceSummary& chosen,
                     const std::vector<DeviceSummary>& discovered);

// The status from tavrikctl's own answers: a DeviceState (of profile "direct") and a
// BatteryState, null when the battery was not read.
MouseStatus status_from_answers(const Json& device_state, const Json& battery);
// A BatteryState answer folded into `status` (a model without a battery keeps none).
void take_battery(MouseStatus& status, const Json& battery);

// One line for a person: "Basilisk V3 Pro · 78 % discharging · 1600 DPI (stage 2 of 3)".
std::string status_text(const MouseStatus& status);
// The record status bars read (waybar's custom module with "return-type": "json"):
// `text` (the line), `tooltip`, `class` and, when the battery's level is known,
// `percentage`.
Json status_json(const MouseStatus& status);

}  // namespace tavrik::cli
