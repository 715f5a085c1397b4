// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/command_table.h"

#include <exception>

#include "backend/device_parts/buttons.h"
#include "backend/device_parts/connection.h"
#include "backend/device_parts/dpi.h"
#include "backend/device_parts/lighting.h"
#include "backend/device_parts/profiles.h"
#include "backend/device_parts/scroll.h"
#include "backend/device_parts/sensor.h"
#include "backend/device_parts/snapshot.h"
#include "backend/host/setup_check.h"
#include "backend/macro_ops.h"
#include "backend/profile_bundle.h"
#include "backend/trace/trace.h"
#include "commands/diagnostics.h"
#include "commands/selftest.h"

namespace tavrik {

namespace {

// Maps command names to typed handlers and runs them on the app state. Calls enter through
// dispatch on one shared table, which records them while a trace is active and leaves the work to
// run. That finds the entry, checks that the arguments come as an object or null, and calls the
// entry's closure, which decodes each argument and then invokes the handler. An unknown name, a
// bad argument or an exception from the handler comes back as a failed result.
Result<std::vector<DeviceSummary>> list_devices(AppState& state) {
  return state.platform().discover();
}

// The strings after each handler are the JSON keys of its parameters, matched by position. The
// compiler checks only their number, so swapping two keys whose parameters share a type still
// builds but crosses the values. Names and keys also matter outside this list: arg_values compares
// against texts such as "liftMode" and "set_scroll_mode", so a rename here alone would silently
// drop that check. An entry counts as needing a device unless it is wrapped in without_device.
std::vector<CommandEntry> all_commands() {
  return {
      // Device access
      without_device(command("list_supported_devices", &list_devices)),
      without_device(command("connect_device", &connect_device, "path")),
      command("refresh_device_state", &refresh_device_state, "profile"),
      command("get_info_state", &get_info_state),
      command("get_battery_state", &get_battery_state),
      command("send_raw_command", &send_raw_command, "command", "args"),
      without_device(command("get_debug_logs", &get_debug_logs)),
      without_device(command("clear_debug_logs", &clear_debug_logs)),

      // DPI and polling rate
      command("set_polling_rate", &set_polling_rate, "profile", "pollingRateMs"),
      command("set_dpi_xy", &set_dpi_xy, "profile", "x", "y"),
      command("set_dpi_stages", &set_dpi_stages, "profile", "dpiStages", "activeStage"),

      // Lighting
      command("get_led_state", &get_led_state, "profile"),
      command("set_led_effect", &set_led_effect, "profile", "region", "effect", "mode", "speed",
              "colors"),
      command("set_led_brightness", &set_led_brightness, "profile", "region", "brightness"),
      command("apply_led_to_all_regions", &apply_led_to_all_regions, "profile", "regionState"),

      // Scroll and sensor
      command("set_scroll_mode", &set_scroll_mode, "profile", "mode"),
      command("set_scroll_acceleration", &set_scroll_acceleration, "profile", "enabled"),
      command("set_scroll_smart_reel", &set_scroll_smart_reel, "profile", "enabled"),
      command("get_sensor_state", &get_sensor_state),
      command("set_sensor_lift_mode", &set_sensor_lift_mode, "liftMode"),
      command("start_sensor_calibration", &start_sensor_calibration),
      command("stop_sensor_calibration", &stop_sensor_calibration),
      command("set_sensor_params", &set_sensor_params, "paramA", "paramB"),

      // On-board profiles
      command("create_profile", &create_profile, "profile", "currentProfile"),
      command("delete_profile", &delete_profile, "profile", "nextProfile"),

      // Buttons
      command("get_button_mapping", &get_button_mapping, "profile", "button", "hypershift"),
      command("set_button_mapping", &set_button_mapping, "mapping"),

      // Macros
      command("list_macros", &list_macros),
      command("get_macro_definition", &get_macro_definition, "macroId"),
      command("set_macro_definition", &set_macro_definition, "macroId", "definition"),
      command("delete_macro", &delete_macro, "macroId"),
      command("reset_macro_flash", &reset_macro_flash),
      command("reset_flash", &reset_flash),

      // Profile configuration bundles
      command("export_profile_config", &export_profile_config, "profile"),
      command("import_profile_config", &import_profile_config, "profile", "bundle"),

      // Setup checks, self-test and diagnostics
      without_device(command("check_setup", &check_setup)),
      command("run_self_test", &run_self_test_command, "write"),
      command("restore_self_test_backup", &restore_self_test_backup_command, "path"),
      without_device(command("get_diagnostics", &get_diagnostics, "keepSerial", "extraLines")),
  };
}

}  // namespace

CommandTable::CommandTable(std::vector<CommandEntry> entries) : entries_(std::move(entries)) {}

// Searches in table order, so the first of two entries with the same name would win. The pointer
// refers into entries_ and is valid only as long as the table is.
const CommandEntry* CommandTable::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

Result<Json> CommandTable::dispatch(AppState& state, std::string_view name, const Json& args,
                                    std::stop_token stop) const {
  // With a trace being recorded, each command run becomes a line of it (name, arguments,
  // result), so that the trace replays through this table.
  const std::shared_ptr<TraceRecorder> trace = state.platform().trace;
  // The shared pointer taken above keeps the recorder alive through the command, even if the
  // command replaces the platform that held it. Without a recorder the call goes straight to run.
  if (!trace) return run(state, name, args, std::move(stop));
  const uint64_t started = trace->now_us();
  const auto id = trace->begin_command();
  auto result = run(state, name, args, std::move(stop));
  // Compares recorder identity, because the command itself may have exchanged the platform while
  // it ran.
  if (state.platform().trace != trace) {
    // The platform was swapped (the app's switch to the demo): the trace ends here.
    trace->end_command(std::nullopt, name, args, result, started);
    // Comes after end_command, so the command that caused the swap is handed to the recorder
    // before the trace is closed.
    trace->finish("The app switched to the demo; nothing after this was recorded");
  } else {
    trace->end_command(id, name, args, result, started);
  }
  return result;
}

// Does the actual call for dispatch, with or without a trace. Because handler exceptions are
// turned into results here, dispatch still gets to its end_command call when a handler throws.
Result<Json> CommandTable::run(AppState& state, std::string_view name, const Json& args,
                               std::stop_token stop) const {
  const CommandEntry* entry = find(name);
  if (!entry) return fail("Unknown command '" + std::string(name) + "'");
  // Null is let through and stands for "no arguments"; arrays, strings and numbers are refused
  // before any key is looked up.
  if (!args.is_object() && !args.is_null()) {
    return fail("Arguments for command '" + std::string(name) + "' must be a JSON object");
  }
  // Static, so that both branches of the choice below are existing objects and the handler's
  // closure gets a reference without copying the arguments.
  static const Json kNoArgs = Json::object();
  // A named local, so it lives until this function returns and thus covers the whole handler call.
  // It is also declared outside the try block, so it still exists while a catch clause builds its
  // message.
  const StopTokenScope scope(state, std::move(stop));
  try {
    // A missing or badly typed argument is no exception: the closure returns it as a failed
    // result, whose message includes the name passed here.
    return entry->run(state, args.is_null() ? kNoArgs : args, entry->name);
  } catch (const std::exception& e) {
    return fail("Internal error in command '" + std::string(name) + "': " + e.what());
  } catch (...) {
    // Reached by thrown values not derived from std::exception, which carry no text to add.
    return fail("Internal error in command '" + std::string(name) + "'");
  }
}

// The table is built on the first call, and C++ guarantees that this happens once even when
// threads race for it. Later calls share the same constant object, so pointers from find on it
// stay usable while the program runs.
const CommandTable& command_table() {
  static const CommandTable kTable(all_commands());
  return kTable;
}

}  // namespace tavrik
