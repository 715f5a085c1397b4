// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/demo.h"

#include <cctype>
#include <utility>
#include <vector>

#include "backend/clock.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/sensor.h"
#include "codecs/hex_text.h"
#include "codecs/value_maps.h"

namespace tavrik::demo {

namespace {

// Both seed_demo_mouse and demo_platform build their listing here, so the two agree on path and
// ids. Every model other than 0x0099 gets the V3 Pro name, so 0x00AA and 0x00AB differ only in
// product id, path and supportedName.
DeviceSummary demo_summary(uint16_t model) {
  DeviceSummary s;
  s.path = demo_path(model);
  s.vendorId = kRazerVendorId;
  s.productId = model;
  s.productName = model == 0x0099 ? "Razer Basilisk V3 (demo)" : "Razer Basilisk V3 Pro (demo)";
  s.manufacturer = "Razer";
  s.serial = std::nullopt;  // filled from the mouse
  s.interfaceNumber = 0;
  s.supportedName = supported_model_name(model).value_or("");
  s.probeGroup = "demo";
  return s;
}

// HID keyboard usages the configuration below uses.
constexpr int kKeyA = 0x04, kKeyC = 0x06, kKeyG = 0x0A, kKeyT = 0x17, kKeyV = 0x19,
              kKeyEnter = 0x28, kKeyTab = 0x2B, kKeyLeftControl = 0xE0;
// Consumer usages.
constexpr int kVolumeUp = 0xE9, kVolumeDown = 0xEA, kPlayPause = 0xCD, kNextTrack = 0xB5,
              kPreviousTrack = 0xB6;

// One macro operation is half a keystroke: `up` false presses the key and true releases it. A full
// Ctrl+C therefore takes four operations, with the modifier pressed first and released last.
Json key(int usage, bool up) {
  return {{"category", "keyboard"}, {"payload", {{"is_up", up}, {"key", usage}}}};
}
// `flags` names what is held from this point on, so a click is "LEFT" followed by "NONE"; without
// the second operation the button would stay down.
Json button(const char* flags) {
  return {{"category", "mouse_button"}, {"payload", {{"button", flags}}}};
}
Json delay(int ms) { return {{"category", "delay"}, {"payload", {{"value", ms}}}}; }
// The id appears both beside the definition and inside it; filling both from one parameter keeps
// them equal.
Json macro(int id, std::vector<Json> operations) {
  return {{"macroId", id}, {"definition", {{"macroId", id}, {"operations", operations}}}};
}

// The payload's shape depends on `category`, and nothing here checks that they match. "consumer"
// goes with consumer(), "keyboard" with keyboard() and "macro" with play_macro(); a mismatch can
// only surface when the step is dispatched.
Json mapping(const char* profile, const char* which, bool hypershift, const char* category,
             Json payload) {
  return {{"mapping",
           {{"profile", profile},
            {"button", which},
            {"hypershift", hypershift},
            {"category", category},
            {"payload", std::move(payload)}}}};
}
Json keyboard(std::vector<const char*> modifiers, int usage) {
  return {{"key", usage}, {"modifier", modifiers}};
}
Json consumer(int usage) { return {{"fn", usage}}; }
Json play_macro(int id) { return {{"macro_id", id}, {"mode", "macro_fixed"}, {"times", 1}}; }

// Each value is written as a pair of equal numbers, so {800, 1600} becomes [[800, 800], [1600,
// 1600]]. Starting from an explicit array makes an empty input give [] instead of null.
Json stages(const std::vector<int>& dpis) {
  Json list = Json::array();
  for (int dpi : dpis) list.push_back({dpi, dpi});
  return list;
}
Json dpi_stages(const char* profile, const std::vector<int>& dpis, int active) {
  return {{"profile", profile}, {"dpiStages", stages(dpis)}, {"activeStage", active}};
}
// The defaults of 0 serve the effects that need no mode or speed; the wave steps pass both.
// `colors` is a list of colours, empty for an effect that is given none.
Json led(const char* profile, const char* region, const char* effect, Json colors, int mode = 0,
         int speed = 0) {
  return {{"profile", profile}, {"region", region}, {"effect", effect},
          {"mode", mode},       {"speed", speed},   {"colors", std::move(colors)}};
}
// The outer array is deliberate: the result is a list holding one colour, [[r, g, b]], which is
// the form led() and the regionState argument use.
Json rgb(int r, int g, int b) { return Json::array({Json::array({r, g, b})}); }

// `command` is a bare pointer, so it must point to text that outlives the step, as the string
// literals below do.
struct Step {
  const char* command;
  Json args;
};

// What a user might have set up: a profile per use, each with its own sensitivity and
// colours, macros for the shortcuts they type often and a media layer under Hypershift.
std::vector<Step> demo_configuration() {
  // A default-constructed Json is null, so the empty colour list has to be made as an array.
  const Json none = Json::array();
  // The steps run in this order. Blue is created before the steps that write to it, and macros 1
  // to 3 are defined before the assignments that play them. A new step belongs after whatever it
  // refers to.
  return {
      {"create_profile", {{"profile", "blue"}, {"currentProfile", "direct"}}},

      // direct: everyday use.
      {"set_dpi_stages", dpi_stages("direct", {800, 1600, 3200}, 2)},
      {"set_led_effect", led("direct", "wheel", "static", rgb(0, 200, 170))},
      {"set_led_effect", led("direct", "logo", "spectrum", none)},
      {"set_led_effect", led("direct", "strip", "wave", none, 1, 120)},
      {"set_led_brightness", {{"profile", "direct"}, {"region", "strip"}, {"brightness", 160}}},
      {"set_scroll_smart_reel", {{"profile", "direct"}, {"enabled", true}}},

      // white: office, quiet colours and a slower polling rate.
      {"set_polling_rate", {{"profile", "white"}, {"pollingRateMs", 2}}},
      {"apply_led_to_all_regions",
       {{"profile", "white"},
        {"regionState",
         {{"region", "all"},
          {"effect", "static"},
          {"mode", 0},
          {"speed", 0},
          {"colors", rgb(255, 244, 229)},
          {"brightness", 110}}}}},

      // red: shooters, low sensitivity, no scroll acceleration.
      {"set_dpi_stages", dpi_stages("red", {450, 900, 1800, 3600}, 1)},
      {"set_led_effect", led("red", "all", "static", rgb(230, 20, 30))},
      {"set_scroll_acceleration", {{"profile", "red"}, {"enabled", false}}},

      // green: long documents, a free-spinning wheel with acceleration.
      {"set_dpi_stages", dpi_stages("green", {1200, 2400}, 1)},
      {"set_led_effect", led("green", "wheel", "off", none)},
      {"set_led_effect", led("green", "logo", "static", rgb(40, 220, 90))},
      {"set_led_effect", led("green", "strip", "wave", none, 2, 60)},
      {"set_scroll_mode", {{"profile", "green"}, {"mode", "freespin"}}},
      {"set_scroll_acceleration", {{"profile", "green"}, {"enabled", true}}},

      // blue: drawing, fine steps.
      {"set_dpi_stages", dpi_stages("blue", {600, 1000, 1400, 2000, 2600}, 3)},
      {"set_led_effect", led("blue", "all", "static", rgb(40, 90, 255))},

      // Macros.
      {"set_macro_definition",
       macro(1, {key(kKeyLeftControl, false), key(kKeyC, false), key(kKeyC, true),
                 key(kKeyLeftControl, true), delay(50), key(kKeyLeftControl, false),
                 key(kKeyV, false), key(kKeyV, true), key(kKeyLeftControl, true)})},
      {"set_macro_definition", macro(2, {button("LEFT"), delay(30), button("NONE"), delay(30),
                                         button("LEFT"), delay(30), button("NONE")})},
      {"set_macro_definition",
       macro(3, {key(kKeyG, false), key(kKeyG, true), key(kKeyG, false), key(kKeyG, true),
                 delay(20), key(kKeyEnter, false), key(kKeyEnter, true)})},

      // Assignments, normal layer.
      {"set_button_mapping", mapping("direct", "bottom", false, "hypershift_toggle", {{"fn", 1}})},
      {"set_button_mapping",
       mapping("direct", "forward", false, "keyboard", keyboard({"left_control"}, kKeyT))},
      {"set_button_mapping", mapping("direct", "backward", false, "macro", play_macro(1))},
      {"set_button_mapping",
       mapping("red", "forward", false, "mouse", {{"fn", "left"}, {"turbo", 60}})},
      {"set_button_mapping", mapping("red", "backward", false, "macro", play_macro(2))},
      {"set_button_mapping",
       mapping("green", "forward", false, "keyboard", keyboard({"left_control"}, kKeyA))},

      // Assignments, Hypershift layer: media keys and window switching.
      {"set_button_mapping", mapping("direct", "wheel_up", true, "consumer", consumer(kVolumeUp))},
      {"set_button_mapping",
       mapping("direct", "wheel_down", true, "consumer", consumer(kVolumeDown))},
      {"set_button_mapping", mapping("direct", "middle", true, "consumer", consumer(kPlayPause))},
      {"set_button_mapping", mapping("direct", "forward", true, "consumer", consumer(kNextTrack))},
      {"set_button_mapping",
       mapping("direct", "backward", true, "consumer", consumer(kPreviousTrack))},
      {"set_button_mapping",
       mapping("direct", "right", true, "keyboard", keyboard({"left_alt"}, kKeyTab))},
      {"set_button_mapping", mapping("direct", "left", true, "macro", play_macro(3))},
      {"set_button_mapping", mapping("red", "wheel_up", true, "dpi_switch", {{"fn", "next"}})},
      {"set_button_mapping", mapping("red", "wheel_down", true, "dpi_switch", {{"fn", "prev"}})},

      {"set_sensor_lift_mode", {{"liftMode", "asym_12"}}},
  };
}

}  // namespace

// There are three outcomes: nullopt means the argument is not this option, an error means it is
// but names an unknown model, and a value is the model to simulate. "--demo" gives kDefaultModel,
// "--demo=00AA" gives 0x00AA, and "--demo=" ends in the error.
std::optional<Result<uint16_t>> read_demo_option(std::string_view arg) {
  constexpr std::string_view kOption = "--demo";
  // substr shortens its count for an argument of fewer than six characters, which then simply
  // fails the comparison. Past this line the argument has at least that length, so the next substr
  // cannot throw.
  if (arg.substr(0, kOption.size()) != kOption) return std::nullopt;
  std::string_view rest = arg.substr(kOption.size());
  if (rest.empty()) return Result<uint16_t>(kDefaultModel);
  if (rest.front() != '=') return std::nullopt;  // another option, such as --demonstrate
  std::string model(rest.substr(1));
  // Lowering the case lets "00AA" match as well as "00aa". The cast to unsigned char is needed
  // because tolower is undefined for negative char values.
  for (char& c : model) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (uint16_t id : {uint16_t{0x0099}, uint16_t{0x00AA}, uint16_t{0x00AB}}) {
    if (model == hex_number(id, 4)) return Result<uint16_t>(id);
  }
  // The message quotes the text as typed, not the lowercased copy.
  return Result<uint16_t>(
      fail("Unknown demo model '" + std::string(rest.substr(1)) + "': use 0099, 00aa or 00ab"));
}

std::string demo_path(uint16_t model) { return "demo:" + hex_number(model, 4); }

// Sets the mouse up through the ordinary command table, using a temporary AppState. The settings
// outlast that state because they live in the shared mouse. The first failing step ends the run
// and leaves the earlier ones applied, so a caller should discard the mouse on error.
Status seed_demo_mouse(const std::shared_ptr<sim::SimulatedMouse>& mouse) {
  // The seeding talks to a mouse in memory that answers at once: no poll needs to wait.
  NoSleepClock clock;
  Platform platform;
  const DeviceSummary summary = demo_summary(mouse->state().product_id);
  platform.discover = [summary] {
    return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{summary});
  };
  // The path is ignored: every open gives a new channel to the same mouse, so closing and
  // reopening loses no settings.
  platform.open_node = [mouse](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
    return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
  };
  // The platform holds only the address. The clock is declared before `state`, so it is destroyed
  // after it.
  platform.clock = &clock;
  platform.simulated = true;
  AppState state(std::move(platform));

  const auto& table = command_table();
  // The connection comes first because the steps that follow act on the connected mouse. The path
  // is the one `discover` reports above.
  TAVRIK_RETURN_IF_ERROR(table.dispatch(state, "connect_device", Json{{"path", summary.path}}));
  for (const auto& step : demo_configuration()) {
    auto done = table.dispatch(state, step.command, step.args);
    if (!done)
      return fail("Seeding the demo mouse failed at " + std::string(step.command) + ": " +
                  done.error());
  }
  return ok_status();
}

Result<Platform> demo_platform(uint16_t model) {
  if (!supported_model_name(model)) {
    return fail("The demo cannot simulate product id " + hex_number(model, 4));
  }
  auto state = sim::default_state(model);
  // For model 0x00AA the serial becomes "DEMO00AA0000001" once the loop below has raised the hex
  // letters to capitals.
  state.serial = "DEMO" + hex_number(model, 4) + "0000001";
  for (char& c : state.serial) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto mouse = std::make_shared<sim::SimulatedMouse>(std::move(state));
  TAVRIK_RETURN_IF_ERROR(seed_demo_mouse(mouse));
  // This has to follow the seeding, so that the requests made by the setup are not kept along with
  // those of the demo itself.
  mouse->clear_requests();

  DeviceSummary summary = demo_summary(model);
  summary.serial = mouse->state().serial;
  Platform platform;
  // The summary is captured by value because the platform outlives this function's locals.
  platform.discover = [summary] {
    return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{summary});
  };
  // This capture shares ownership of the mouse, which keeps it and its seeded settings alive after
  // the function returns.
  platform.open_node = [mouse](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
    return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
  };
  platform.clock = &system_clock();
  // start_demo tests this flag to tell that a demo is already running.
  platform.simulated = true;
  return platform;
}

Result<std::nullptr_t> start_demo(AppState& state) {
  // Commands run one at a time, so nothing else reads the platform meanwhile; the lock
  // guards the device slot.
  auto guard = state.device_mutex().lock();
  if (!guard) return fail("Device state lock was poisoned");
  // A repeated call succeeds without building a new mouse, so changes made during the running demo
  // are kept.
  if (state.platform().simulated) return nullptr;
  // The new platform is built before anything is torn down; if that fails, the function returns
  // with the current device and platform untouched.
  TAVRIK_ASSIGN_OR_RETURN(auto platform, demo_platform());
  // A calibration left running on the real mouse is stopped while the app can reach it.
  stop_calibration_before_switch(state, nullptr);
  // The device in the slot was opened through the old platform, so it must not stay there after
  // the switch. The demo mouse then has to be connected like any other.
  state.device_slot().reset();
  state.platform() = std::move(platform);
  return nullptr;
}

// Builds a new table from a copy of the entries and leaves `base` unchanged.
CommandTable with_demo_switch(const CommandTable& base) {
  std::vector<CommandEntry> entries(base.entries().begin(), base.entries().end());
  entries.push_back(without_device(command("start_demo", &start_demo)));
  return CommandTable(std::move(entries));
}

}  // namespace tavrik::demo
