#include "commands/command_table.h"

#include <exception>

#include "backend/device_parts/connection.h"
#include "backend/device_parts/core.h"

namespace tavrik {

namespace {

Result<std::vector<DeviceSummary>> list_devices(AppState& state) {
  return state.platform().discover();
}

std::vector<CommandEntry> all_commands() {
  return {
      // Device access
      command("list_supported_devices", &list_devices),
      command("connect_device", &connect_device, "path"),
      command("refresh_device_state", &refresh_device_state, "profile"),
      command("get_info_state", &get_info_state),
      command("get_battery_state", &get_battery_state),
      command("send_raw_command", &send_raw_command, "command", "args"),
      command("get_debug_logs", &get_debug_logs),
      command("clear_debug_logs", &clear_debug_logs),

      // DPI and polling rate
      not_built("set_polling_rate", "profile", "pollingRateMs"),
      not_built("set_dpi_xy", "profile", "x", "y"),
      not_built("set_dpi_stages", "profile", "dpiStages", "activeStage"),

      // Lighting
      not_built("get_led_state", "profile"),
      not_built("set_led_effect", "profile", "region", "effect", "mode", "speed", "colors"),
      not_built("set_led_brightness", "profile", "region", "brightness"),
      not_built("apply_led_to_all_regions", "profile", "regionState"),

      // Scroll and sensor
      not_built("set_scroll_mode", "profile", "mode"),
      not_built("set_scroll_acceleration", "profile", "enabled"),
      not_built("set_scroll_smart_reel", "profile", "enabled"),
      not_built("get_sensor_state"),
      not_built("set_sensor_lift_mode", "liftMode"),
      not_built("start_sensor_calibration"),
      not_built("stop_sensor_calibration"),
      not_built("set_sensor_params", "paramA", "paramB"),

      // On-board profiles
      not_built("create_profile", "profile", "currentProfile"),
      not_built("delete_profile", "profile", "nextProfile"),

      // Buttons
      not_built("get_button_mapping", "profile", "button", "hypershift"),
      not_built("set_button_mapping", "mapping"),

      // Macros
      not_built("list_macros"),
      not_built("get_macro_definition", "macroId"),
      not_built("set_macro_definition", "macroId", "definition"),
      not_built("delete_macro", "macroId"),
      not_built("reset_macro_flash"),
      not_built("reset_flash"),

      // Profile configuration bundles
      not_built("export_profile_config", "profile"),
      not_built("import_profile_config", "profile", "bundle"),
  };
}

}  // namespace

CommandTable::CommandTable(std::vector<CommandEntry> entries) : entries_(std::move(entries)) {}

const CommandEntry* CommandTable::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

Result<Json> CommandTable::dispatch(AppState& state, std::string_view name,
                                    const Json& args) const {
  const CommandEntry* entry = find(name);
  if (!entry) return fail("Unknown command '" + std::string(name) + "'");
  if (!entry->run) return fail("Command '" + std::string(name) + "' is not available yet");
  if (!args.is_object() && !args.is_null()) {
    return fail("Arguments for command '" + std::string(name) + "' must be a JSON object");
  }
  static const Json kNoArgs = Json::object();
  try {
    return entry->run(state, args.is_null() ? kNoArgs : args, entry->name);
  } catch (const std::exception& e) {
    return fail("Internal error in command '" + std::string(name) + "': " + e.what());
  } catch (...) {
    return fail("Internal error in command '" + std::string(name) + "'");
  }
}

const CommandTable& command_table() {
  static const CommandTable table(all_commands());
  return table;
}

}  // namespace tavrik
