// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/dpi.h"
#include "codecs/hex_text.h"
#include "codecs/text.h"
#include "commands/selftest_plan.h"

namespace tavrik::selftest {

namespace {

// A key on no keyboard (F13): what the test assignments and the test macro press.
constexpr int kHarmlessKey = 0x68;
// The button whose assignment the write pass changes: the tilt wheel's right push, whose
// brief loss harms least.
constexpr const char* kTestButton = "wheel_right";

Json basic_of(const Json& answer) { return answer["basic"]; }

Json field(const Json& record, const char* key) { return record[key]; }

Json toggled_bool(const Json& part) { return !part.get<bool>(); }

// Strings appear without their JSON quotes, anything else as compact JSON.
std::string show_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : compact(value);
}
std::string show_switch(const Json& on) { return on == true ? "on" : "off"; }
std::string show_stages(const Json& part) {
  std::vector<std::string> stages;
  for (const auto& st : part["dpiStages"]) {
    // A stage is a pair of X and Y, shown as one number when they are equal: [800,800] and
    // [1600,1500] with stage 2 active give "800/1600x1500 (stage 2)".
    stages.push_back(st[0] == st[1] ? compact(st[0]) : compact(st[0]) + "x" + compact(st[1]));
  }
  return join(stages, "/") + " (stage " + compact(part["activeStage"]) + ")";
}
std::string show_effect(const Json& part) {
  std::string text = show_text(part["effect"]);
  for (const auto& c : part["colors"]) {
    text += " #";
    for (const auto& v : c) text += hex_number(v.get<uint8_t>(), 2);
  }
  // Mode and speed are shown as a pair once either is not 0, so the plain effects that the test
  // writes stay short.
  if (part["mode"] != 0 || part["speed"] != 0) {
    text += " mode " + compact(part["mode"]) + " speed " + compact(part["speed"]);
  }
  return text;
}
// An empty payload, such as that of a disabled button, leaves just the category.
std::string show_mapping(const Json& part) {
  return show_text(part["category"]) +
         (part["payload"].empty() ? std::string() : " " + compact(part["payload"]));
}

}  // namespace

// Builds five settings that share one read call and pick their own part from its "basic" record.
// Each brings the functions to take out its part, derive a different value, build the writing call
// and show the value. The writers capture the profile by value because they are run after this
// function has returned.
std::vector<Setting> basic_settings(const std::string& profile) {
  const Json p = profile;
  const Call read{"refresh_device_state", {{"profile", p}}};
  std::vector<Setting> settings;
  settings.push_back(Setting{
      "DPI stages (" + profile + ")", read, basic_of,
      [](const Json& b) {
        // Stages and active stage form one part because set_dpi_stages writes them together. The
        // state calls the number activeDpiStage, the command activeStage.
        return Json{{"dpiStages", b["dpiStages"]}, {"activeStage", b["activeDpiStage"]}};
      },
      [](const Json& part) -> Result<Json> {
        const size_t count = part["dpiStages"].size();
        const int active = part["activeStage"].get<int>();
        // Stages are numbered from 1, so 0 is as wrong as a number above the count. The old value
        // must be writable too, or the test could not put it back.
        if (count == 0 || count > kMaxStages || active < 1 || static_cast<size_t>(active) > count) {
          return fail("The mouse reports " + std::to_string(count) + " stages with stage " +
                      std::to_string(active) + " active, which cannot be written back as they are");
        }
        Json changed = part;
        for (size_t i = 0; i < count; ++i) {
          for (auto& v : changed["dpiStages"][i]) {
            const int dpi = v.get<int>();
            // The active stage is checked as well, though its value may stay: it is part of the
            // list that gets written.
            if (dpi < kMinDpi || dpi > kMaxDpi) {
              return fail("A stage of " + std::to_string(dpi) +
                          " DPI cannot be written back (100 to 25600)");
            }
            // The active stage keeps its value, so that the sensitivity in use does not
            // change, unless it is the only one.
            if (i + 1 != static_cast<size_t>(active) || count == 1) {
              // Both axes move by 100, up where there is room and otherwise down: 800 becomes 900,
              // and 25600 becomes 25500. Stages 400, 800 and 1600 with the second active become
              // 500, 800 and 1700.
              v = dpi + 100 <= kMaxDpi ? dpi + 100 : dpi - 100;
            }
          }
        }
        return changed;
      },
      [p](const Json& part) {
        return Call{"set_dpi_stages",
                    {{"profile", p},
                     {"dpiStages", part["dpiStages"]},
                     {"activeStage", part["activeStage"]}}};
      },
      show_stages});
  settings.push_back(Setting{
      "Polling rate (" + profile + ")", read, basic_of,
      [](const Json& b) { return field(b, "pollingRateMs"); },
      [](const Json& ms) -> Result<Json> {
        if (ms == 0)
          return fail("The mouse reports a polling interval of 0 ms, which cannot be written back");
        // The result differs from the old value in each case: 1 becomes 2, and anything else, such
        // as 8, becomes 1.
        return Json(ms == 1 ? 2 : 1);
      },
      [p](const Json& ms) {
        return Call{"set_polling_rate", {{"profile", p}, {"pollingRateMs", ms}}};
      },
      [](const Json& ms) { return compact(ms) + " ms"; }});
  settings.push_back(Setting{"Scroll mode (" + profile + ")", read, basic_of,
                             [](const Json& b) { return field(b, "scrollMode"); },
                             [](const Json& mode) -> Result<Json> {
                               // Any mode other than "tactile" is changed to "tactile", so the new
                               // value differs whatever the mouse reported.
                               return Json(mode == "tactile" ? "freespin" : "tactile");
                             },
                             [p](const Json& mode) {
                               return Call{"set_scroll_mode", {{"profile", p}, {"mode", mode}}};
                             },
                             show_text});
  settings.push_back(
      Setting{"Scroll acceleration (" + profile + ")", read, basic_of,
              [](const Json& b) { return field(b, "scrollAcceleration"); },
              [](const Json& on) -> Result<Json> { return toggled_bool(on); },
              [p](const Json& on) {
                return Call{"set_scroll_acceleration", {{"profile", p}, {"enabled", on}}};
              },
              show_switch});
  settings.push_back(
      Setting{"Smart Reel (" + profile + ")", read, basic_of,
              [](const Json& b) { return field(b, "scrollSmartReel"); },
              [](const Json& on) -> Result<Json> { return toggled_bool(on); },
              [p](const Json& on) {
                return Call{"set_scroll_smart_reel", {{"profile", p}, {"enabled", on}}};
              },
              show_switch});
  return settings;
}

// Gives three settings for each region: effect, colour and brightness. The regions passed in
// supply just the names; the values come from the answer to the read call when a setting is used.
std::vector<Setting> lighting_settings(const std::string& profile, const Json& regions) {
  const Json p = profile;
  const Call read{"get_led_state", {{"profile", p}}};
  std::vector<Setting> settings;
  for (const auto& r : regions) {
    const std::string region = r["region"].get<std::string>();
    // Finds the region by name and not by position in the answer. The name is captured by value,
    // as the loop variable is gone when this runs. A region that is missing from the answer gives
    // null.
    auto record = [region](const Json& led) {
      for (const auto& candidate : led["regions"]) {
        if (candidate["region"] == region) return candidate;
      }
      return Json();
    };
    // Effect, mode, speed and colours are written by one command, so they are kept as one part;
    // otherwise putting back the effect would lose the others. The effect and the colour setting
    // both use it.
    auto effect_part = [](const Json& rec) {
      return Json{{"effect", rec["effect"]},
                  {"mode", rec["mode"]},
                  {"speed", rec["speed"]},
                  {"colors", rec["colors"]}};
    };
    auto write_effect = [p, region](const Json& part) {
      return Call{"set_led_effect",
                  {{"profile", p},
                   {"region", region},
                   {"effect", part["effect"]},
                   {"mode", part["mode"]},
                   {"speed", part["speed"]},
                   {"colors", part["colors"]}}};
    };
    settings.push_back(
        Setting{"Lighting effect, " + region + " (" + profile + ")", read, record, effect_part,
                [](const Json& part) -> Result<Json> {
                  // Spectrum turns into static red, and any other effect into spectrum, which is
                  // sent with an empty colour list.
                  const bool spectrum = part["effect"] == "spectrum";
                  return Json{{"effect", spectrum ? "static" : "spectrum"},
                              {"mode", 0},
                              {"speed", 0},
                              {"colors", spectrum ? Json{{255, 0, 0}} : Json::array()}};
                },
                write_effect, show_effect});
    settings.push_back(Setting{
        "Lighting colour, " + region + " (" + profile + ")", read, record, effect_part,
        [](const Json& part) -> Result<Json> {
          Json colour = {255, 0, 0};
          // Only a static effect that has a colour gives one to invert; in all other cases red is
          // used, and the change to static is itself the difference.
          if (part["effect"] == "static" && !part["colors"].empty()) {
            colour = part["colors"][0];
            // Inverting gives a different colour for every input, since no whole number equals 255
            // minus itself: 255, 0, 0 becomes 0, 255, 255.
            for (auto& c : colour) c = 255 - c.get<int>();
          }
          return Json{{"effect", "static"}, {"mode", 0}, {"speed", 0}, {"colors", Json{colour}}};
        },
        write_effect, show_effect});
    settings.push_back(Setting{"Lighting brightness, " + region + " (" + profile + ")", read,
                               record, [](const Json& rec) { return rec["brightness"]; },
                               [](const Json& level) -> Result<Json> {
                                 const int b = level.get<int>();
                                 // Moves by 64 towards the middle: 200 becomes 136 and 100 becomes
                                 // 164. From a level of 0 to 255 the result lies between 64 and
                                 // 191, so it neither leaves the range nor turns the light off.
                                 return Json(b >= 128 ? b - 64 : b + 64);
                               },
                               [p, region](const Json& level) {
                                 return Call{
                                     "set_led_brightness",
                                     {{"profile", p}, {"region", region}, {"brightness", level}}};
                               }});
  }
  return settings;
}

// The part carries the device mode next to the lift mode so that the change can be refused on it,
// but the writing call sends the lift mode alone.
Setting lift_mode_setting() {
  return Setting{
      "Lift-off mode",
      Call{"get_sensor_state", Json::object()},
      [](const Json& sensor) { return sensor; },
      [](const Json& sensor) {
        return Json{{"liftMode", sensor["liftMode"]}, {"deviceMode", sensor["deviceMode"]}};
      },
      [](const Json& part) -> Result<Json> {
        // In any mode but normal no new value is offered, and the error names the mode the mouse
        // is in.
        if (part["deviceMode"] != "normal") {
          return fail("The mouse is in " + part["deviceMode"].get<std::string>() +
                      " mode (a calibration is running)");
        }
        // "sym_1" becomes "sym_2", and every other lift mode becomes "sym_1".
        return Json{{"liftMode", part["liftMode"] == "sym_1" ? "sym_2" : "sym_1"},
                    {"deviceMode", "normal"}};
      },
      [](const Json& part) {
        return Call{"set_sensor_lift_mode", {{"liftMode", part["liftMode"]}}};
      },
      [](const Json& part) { return show_text(part["liftMode"]); }};
}

// Covers one layer of the test button, so the plain and the Hypershift assignment are two separate
// settings with a read call each.
Setting button_setting(const std::string& profile, bool hypershift) {
  const Json p = profile;
  return Setting{
      std::string("Button ") + kTestButton + (hypershift ? ", Hypershift (" : " (") + profile + ")",
      Call{"get_button_mapping",
           {{"profile", p}, {"button", kTestButton}, {"hypershift", hypershift}}},
      [](const Json& mapping) { return mapping; },
      [](const Json& mapping) {
        // Just the assignment itself is kept; profile, button and layer are added again from the
        // captured values when it is written.
        return Json{{"category", mapping["category"]}, {"payload", mapping["payload"]}};
      },
      [](const Json& part) -> Result<Json> {
        // An assignment that could not be read could not be put back either, so it is not changed.
        if (part["payload"].contains("read_error")) {
          return fail("It could not be read: " + part["payload"]["read_error"].get<std::string>());
        }
        // A disabled button gets the harmless key, and any other is disabled, so the new
        // assignment differs from the old one.
        if (part["category"] == "disabled") {
          return Json{{"category", "keyboard"},
                      {"payload", {{"key", kHarmlessKey}, {"modifier", Json::array()}}}};
        }
        return Json{{"category", "disabled"}, {"payload", Json::object()}};
      },
      [p, hypershift](const Json& part) {
        // set_button_mapping takes a single "mapping" argument that holds everything, unlike the
        // other writers here, which pass their fields side by side.
        return Call{"set_button_mapping",
                    {{"mapping",
                      {{"profile", p},
                       {"button", kTestButton},
                       {"hypershift", hypershift},
                       {"category", part["category"]},
                       {"payload", part["payload"]}}}}};
      },
      show_mapping};
}

// The macro is a key press, a delay and the release of the same key, so no key is left held down.
// macroInfoHex is null because the test brings no information block of its own.
Json test_macro(uint16_t id) {
  auto key = [](bool up) {
    return Json{{"category", "keyboard"}, {"payload", {{"is_up", up}, {"key", kHarmlessKey}}}};
  };
  return Json{{"macroId", id},
              {"macroInfoHex", nullptr},
              {"operations",
               {key(false), {{"category", "delay"}, {"payload", {{"value", 20}}}}, key(true)}}};
}

}  // namespace tavrik::selftest
