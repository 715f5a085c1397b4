// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_properties.h"

#include <algorithm>
#include <array>

#include "codecs/json_read.h"
#include "desktop/battery_alerts.h"

namespace tavrik::app {

namespace {

// The live settings of a DeviceState answer, when it is one.
void fold_basic(DeviceProperties& properties, const Json& basic) {
  if (!basic.is_object()) return;
  const auto profile = basic.find("profile");
  // An answer that names no profile is treated like one for another profile: nothing is taken from
  // it, and the live values read earlier stay.
  if (profile == basic.end() || *profile != "direct") return;
  // Each of the three values is taken on its own: one that is missing or does not read leaves what
  // properties held before.
  if (auto dpi = basic.find("dpiXy"); dpi != basic.end()) {
    if (auto pair = json_read::uint_tuple<uint16_t, 2>(*dpi)) properties.dpi = *pair;
  }
  if (auto stages = basic.find("dpiStages"); stages != basic.end() && stages->is_array()) {
    // The list is built aside and stored only after the loop has read it to the end, so properties
    // never holds half a list.
    std::vector<std::array<uint16_t, 2>> read;
    for (const auto& stage : *stages) {
      auto pair = json_read::uint_tuple<uint16_t, 2>(stage);
      // One stage that does not read as a pair ends the whole fold: the earlier list and active
      // stage stay, while a DPI read above is already stored.
      if (!pair) return;
      read.push_back(*pair);
    }
    properties.dpi_stages = std::move(read);
  }
  if (auto active = json_read::member_integer<uint8_t>(basic, "activeDpiStage")) {
    properties.active_dpi_stage = *active;
  }
}

}  // namespace

std::vector<std::string_view> changed_properties(const DeviceProperties& before,
                                                 const DeviceProperties& after) {
  // The order must be that of kPropertyNames, since the loop below pairs the two by index: when
  // only the DPI differs, differs[7] is true and the result is "Dpi" alone. A comparison too many
  // does not compile; one too few leaves a false at the end, and that property's changes go
  // unreported.
  const std::array<bool, kPropertyNames.size()> differs = {
      before.connected != after.connected,
      before.model != after.model,
      before.product_id != after.product_id,
      before.device_path != after.device_path,
      before.serial != after.serial,
      before.battery_percent != after.battery_percent,
      before.charging != after.charging,
      before.dpi != after.dpi,
      before.active_dpi_stage != after.active_dpi_stage,
      before.dpi_stages != after.dpi_stages,
  };
  std::vector<std::string_view> names;
  for (size_t i = 0; i < differs.size(); ++i) {
    if (differs[i]) names.push_back(kPropertyNames[i]);
  }
  return names;
}

void fold_answer(DeviceProperties& properties, std::string_view command, const Result<Json>& answer,
                 const std::optional<DeviceSummary>& connected) {
  if (!connected) {
    properties = DeviceProperties{};
    return;
  }
  // The same path and product id count as the same mouse and keep what earlier answers told; a
  // change in either starts over, so one mouse's battery or DPI is not shown for another.
  if (!properties.connected || properties.device_path != connected->path ||
      properties.product_id != connected->productId) {
    properties = DeviceProperties{};
    properties.connected = true;
    properties.model = connected->supportedName;
    properties.product_id = connected->productId;
    properties.device_path = connected->path;
    properties.serial = connected->serial.value_or("");
  }
  // Checked only after the connection is settled, so a command that failed because the mouse went
  // away still clears the properties.
  if (!answer || !answer->is_object()) return;
  const Json& value = *answer;
  // A DeviceState: the answer of connecting, of a refresh and of every setting's write.
  if (auto basic = value.find("basic"); basic != value.end() && value.contains("device")) {
    fold_basic(properties, *basic);
  }
  // The same reading the battery's notifications take (desktop/battery_alerts.h).
  if (auto reading = desktop::battery_reading(command, value);
      reading && model_has_battery(properties.product_id)) {
    // Both fields follow the new reading: one without a percentage puts back -1 instead of keeping
    // an older charge.
    properties.battery_percent = reading->percent.value_or(-1);
    properties.charging = reading->charging.value_or(false);
  }
}

Result<Json> bus_call_arguments(std::string_view arguments) {
  if (arguments.empty()) return Json::object();
  return parse_json_object(arguments, {.not_an_object = "The arguments must be a JSON object",
                                       .refused = "The arguments "});
}

bool is_read_only_command(std::string_view command) {
  // A command not listed counts as one that changes something. The array's size has to grow with
  // the list: a size larger than the number of names would leave an empty entry, which an empty
  // command would match.
  static constexpr std::array<std::string_view, 14> kReadOnly = {"list_supported_devices",
                                                                 "refresh_device_state",
                                                                 "get_info_state",
                                                                 "get_battery_state",
                                                                 "get_debug_logs",
                                                                 "clear_debug_logs",
                                                                 "get_led_state",
                                                                 "get_sensor_state",
                                                                 "get_button_mapping",
                                                                 "list_macros",
                                                                 "get_macro_definition",
                                                                 "export_profile_config",
                                                                 "check_setup",
                                                                 "get_diagnostics"};
  return std::find(kReadOnly.begin(), kReadOnly.end(), command) != kReadOnly.end();
}

}  // namespace tavrik::app
