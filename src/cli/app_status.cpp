// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_status.h"

#include <algorithm>
#include <string_view>

#include "codecs/json_read.h"

namespace tavrik::cli {

namespace {

// At or below this level a discharging mouse is shown as low.
constexpr int kLowPercent = 20;

// Equal axes collapse to one number: 800 and 800 give "800", while 800 and 1600 give both with
// `between` in the middle.
std::string dpi_text(const std::array<uint16_t, 2>& dpi, std::string_view between) {
  if (dpi[0] == dpi[1]) return std::to_string(dpi[0]);
  return std::to_string(dpi[0]) + std::string(between) + std::to_string(dpi[1]);
}

// Stages count from 1. An active stage of 0 or past the end of the list is unknown, as is any
// stage when the list is empty, and callers then leave the stage out.
bool stage_known(const MouseStatus& s) {
  return s.active_dpi_stage >= 1 && s.active_dpi_stage <= s.dpi_stages.size();
}

// The order decides: a model without a battery is "wired" before any reading is looked at, and
// charging outranks low, so 5 % on the cable is "charging". Off the cable, 20 is "low" and 21
// "discharging".
std::string class_of(const MouseStatus& s) {
  if (!s.connected) return "disconnected";
  if (!model_has_battery(s.product_id)) return "wired";
  if (!s.battery_percent) return "unknown";
  if (s.charging) return "charging";
  return *s.battery_percent <= kLowPercent ? "low" : "discharging";
}

}  // namespace

// Tries the evidence in turn: product, serial numbers, node path, then what discovery knows of the
// app's node.
bool app_holds_mouse(const MouseStatus& app, const DeviceSummary& chosen,
                     const std::vector<DeviceSummary>& discovered) {
  if (!app.connected || app.product_id != chosen.productId) return false;
  // A node name says little on its own (another namespace's /dev/hidraw0 is another
  // mouse): two serials that are known must agree.
  const bool serials_known = !app.serial.empty() && chosen.serial && !chosen.serial->empty();
  // Must precede the path test, so that equal paths cannot outweigh serial numbers that differ.
  if (serials_known && *chosen.serial != app.serial) return false;
  if (app.device_path == chosen.path) return true;
  const auto node = std::find_if(discovered.begin(), discovered.end(),
                                 [&](const DeviceSummary& d) { return d.path == app.device_path; });
  if (node != discovered.end()) return same_mouse(*node, chosen);
  // A node discovery does not list (its number changed as the mouse came back): the
  // serial number still tells the mouse.
  return serials_known;
}

// Reads status.product_id, so that has to be set first. An answer that is not an object, or a
// model without a battery, leaves the status untouched.
void take_battery(MouseStatus& status, const Json& battery) {
  if (!battery.is_object() || !model_has_battery(status.product_id)) return;
  const auto percent = battery.find("percent");
  // Cleared first, so an answer without a whole-number percent drops an earlier reading instead of
  // keeping it. Values outside the range are clamped: 120 becomes 100.
  status.battery_percent.reset();
  if (percent != battery.end() && percent->is_number_integer()) {
    status.battery_percent = std::clamp(percent->get<int>(), 0, 100);
  }
  const auto charging = battery.find("charging");
  // Anything but a boolean true, a missing member included, counts as not charging.
  status.charging = charging != battery.end() && charging->is_boolean() && charging->get<bool>();
}

// Returns a default status, not connected, when the state or its device is not an object. Optional
// members that cannot be read keep their defaults.
MouseStatus status_from_answers(const Json& device_state, const Json& battery) {
  MouseStatus s;
  if (!device_state.is_object()) return s;
  const Json device = device_state.value("device", Json::object());
  if (!device.is_object()) return s;
  s.connected = true;
  s.model = device.value("supportedName", std::string());
  s.device_path = device.value("path", std::string());
  if (const auto id = device.find("productId"); id != device.end() && id->is_number_unsigned()) {
    s.product_id = static_cast<uint16_t>(id->get<uint64_t>());
  }
  if (const auto serial = device_state.find("serial");
      serial != device_state.end() && serial->is_string()) {
    s.serial = serial->get<std::string>();
  }
  const Json basic = device_state.value("basic", Json::object());
  if (basic.is_object()) {
    if (auto dpi = json_read::uint_tuple<uint16_t, 2>(basic.value("dpiXy", Json()))) s.dpi = *dpi;
    if (const auto stages = basic.find("dpiStages"); stages != basic.end() && stages->is_array()) {
      for (const auto& stage : *stages) {
        if (auto pair = json_read::uint_tuple<uint16_t, 2>(stage)) s.dpi_stages.push_back(*pair);
      }
    }
    if (auto active = json_read::member_integer<uint8_t>(basic, "activeDpiStage")) {
      s.active_dpi_stage = *active;
    }
  }
  // Comes last because take_battery checks the product ID filled in above; called earlier, it
  // would judge the battery by the default ID.
  take_battery(s, battery);
  return s;
}

// Parts are joined in a fixed order, and those that do not apply are left out: a wired model has
// no battery part, and an unknown stage drops the brackets. With all of them it reads like "NAME ·
// 80 % discharging · 800 DPI (stage 2 of 5)".
std::string status_text(const MouseStatus& s) {
  if (!s.connected) return "No mouse connected";
  std::string text = short_model_name(s.model);
  if (model_has_battery(s.product_id)) {
    text += " · ";
    text += s.battery_percent ? std::to_string(*s.battery_percent) + " % " +
                                    (s.charging ? "charging" : "discharging")
                              : std::string("battery unknown");
  }
  text += " · " + dpi_text(s.dpi, "×") + " DPI";
  if (stage_known(s)) {
    text += " (stage " + std::to_string(s.active_dpi_stage) + " of " +
            std::to_string(s.dpi_stages.size()) + ")";
  }
  return text;
}

Json status_json(const MouseStatus& s) {
  std::string tooltip;
  if (!s.connected) {
    // The recorded problem, if there is one, takes the place of the general sentence, while the
    // short text stays "No mouse connected".
    tooltip = s.problem.empty() ? "tavrik sees no supported mouse" : s.problem;
  } else {
    tooltip = s.model + (s.device_path.empty() ? "" : " on " + s.device_path);
    if (model_has_battery(s.product_id)) {
      tooltip += s.battery_percent ? "\nBattery: " + std::to_string(*s.battery_percent) + " %, " +
                                         (s.charging ? "charging" : "discharging")
                                   : std::string("\nBattery: not read yet");
    }
    tooltip += "\nDPI: " + dpi_text(s.dpi, " × ");
    if (stage_known(s)) {
      tooltip += ", stage " + std::to_string(s.active_dpi_stage) + " of " +
                 std::to_string(s.dpi_stages.size()) + ":";
      for (size_t i = 0; i < s.dpi_stages.size(); ++i) {
        // The first stage follows the colon after a space, later ones after a comma: "stage 2 of
        // 3: 400, 800, 1600".
        tooltip += (i ? ", " : " ") + dpi_text(s.dpi_stages[i], "×");
      }
    }
  }
  Json json{{"text", status_text(s)}, {"tooltip", tooltip}, {"class", class_of(s)}};
  // The key is left out when there is no reading, so an unknown level cannot be taken for 0 %.
  if (s.connected && s.battery_percent && model_has_battery(s.product_id)) {
    json["percentage"] = *s.battery_percent;
  }
  return json;
}

}  // namespace tavrik::cli
