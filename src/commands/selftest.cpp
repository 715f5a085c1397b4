// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/selftest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "commands/flash_figures.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <stop_token>

#include "backend/device_parts/dpi.h"
#include "backend/device_parts/transport.h"
#include "backend/posix_file.h"
#include "backend/profile_bundle.h"
#include "codecs/button_mapping.h"
#include "codecs/hex_text.h"
#include "codecs/macro_codec.h"
#include "codecs/value_maps.h"
#include "commands/arg_values.h"
#include "commands/command_table.h"
#include "commands/flash_figures.h"

#ifndef TAVRIK_VERSION
#define TAVRIK_VERSION "unknown"
#endif

namespace tavrik {

namespace {

// A key on no keyboard (F13): what the test assignments and the test macro press.
constexpr int kHarmlessKey = 0x68;
// The button whose assignment the write pass changes: the tilt wheel's right push, whose
// brief loss harms least.
constexpr const char* kTestButton = "wheel_right";
constexpr size_t kMaxBackupBytes = size_t{16} * 1024 * 1024;

// Objects compare by content, whatever the order of their keys.
bool same(const Json& a, const Json& b) {
  return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

std::string compact(const Json& value) { return dump_json(value); }

// By the transport's error the answer ends with: a macro write says first what it did
// about the macro that was there.
std::string verdict_of(const std::string& error) {
  if (error.ends_with(kUnsupportedCommandError)) return "unsupported";
  if (error.ends_with(kStoppedError)) return "stopped";
  return "fail";
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : std::string(separator)) + item;
  return out;
}

// The top-level fields in which `now` differs from `was`, as "key now (was before)".
std::string differences(const Json& now, const Json& was) {
  if (!now.is_object() || !was.is_object()) return compact(now) + " (was " + compact(was) + ")";
  std::vector<std::string> out;
  for (const auto& [key, value] : was.items()) {
    const Json current = now.contains(key) ? now[key] : Json();
    if (!same(current, value))
      out.push_back(key + " " + compact(current) + " (was " + compact(value) + ")");
  }
  return join(out, ", ");
}

struct Call {
  std::string name;
  Json args;
};

// Runs commands through the table, timed by the state's clock, and collects the report.
class Pass {
 public:
  Pass(AppState& state, SelfTestReport& report)
      : state_(state),
        stop_(state.stop_token()),
        clock_(*state.platform().clock),
        report_(report) {}

  // A step of the test: ends early once a stop is requested.
  Result<Json> run(const Call& call) {
    return command_table().dispatch(state_, call.name, call.args, stop_);
  }
  // A step that puts something back: runs to its end even when a stop was requested, so
  // that nothing is left changed.
  // A failed first try is tried once more (a reply lost in passing); `first_error` then
  // receives its error.
  Result<Json> restore(const Call& call, std::string* first_error = nullptr, bool retry = true) {
    auto answer = command_table().dispatch(state_, call.name, call.args, std::stop_token());
    if (!answer && retry && answer.error() != kUnsupportedCommandError) {
      if (first_error) *first_error = answer.error();
      answer = command_table().dispatch(state_, call.name, call.args, std::stop_token());
    }
    return answer;
  }
  bool stop_requested() const { return stop_.stop_requested(); }
  uint64_t now() { return clock_.wall_ms(); }

  void add(std::string capability, const Call& call, std::string verdict, uint64_t since,
           std::string detail) {
    report_.checks.push_back(SelfTestCheck{std::move(capability), call.name, call.args,
                                           std::move(verdict), now() - since, std::move(detail)});
  }
  void left(std::string what, std::string fix) {
    report_.leftChanged.push_back(LeftChanged{std::move(what), std::move(fix)});
  }
  // Notes that the pass stopped before `what`.
  void note_stop(const std::string& what) {
    report_.stopped = true;
    add("Stopped", Call{"", Json::object()}, "stopped", now(), "Asked to stop before " + what);
  }

 private:
  AppState& state_;
  std::stop_token stop_;
  Clock& clock_;
  SelfTestReport& report_;
};

// ---- The read pass ------------------------------------------------------------------------

// "1 macro", "3 macros".
std::string count_of(const Json& count, const std::string& noun) {
  return compact(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string describe_device_state(const Json& s) {
  const Json& b = s["basic"];
  std::vector<std::string> profiles;
  for (const auto& p : s["profiles"]) profiles.push_back(p.get<std::string>());
  return "firmware " + s["firmware"].get<std::string>() + "; profiles " + join(profiles, ", ") +
         "; DPI " + compact(b["dpiXy"]) + ", stage " + compact(b["activeDpiStage"]) + " of " +
         std::to_string(b["dpiStages"].size()) + "; polling every " + compact(b["pollingRateMs"]) +
         " ms; scroll " + b["scrollMode"].get<std::string>();
}

std::string describe_battery(const Json& percent, const Json& charging) {
  if (percent.is_null()) return "the mouse reports no battery";
  return "battery " + compact(percent) + " %" + (charging == true ? ", charging" : "");
}

std::string describe_led(const Json& led) {
  std::vector<std::string> regions;
  for (const auto& r : led["regions"]) {
    regions.push_back(r["region"].get<std::string>() + " " + r["effect"].get<std::string>() +
                      " at " + compact(r["brightness"]));
  }
  return join(regions, ", ");
}

// The verdict and detail of an export: assignments it could not read fail it.
std::pair<std::string, std::string> judge_export(const Json& bundle) {
  std::vector<std::string> unreadable;
  for (const auto& m : bundle["buttonMappings"]) {
    if (m["payload"].contains("read_error")) {
      unreadable.push_back(m["button"].get<std::string>() +
                           (m["hypershift"] == true ? " (Hypershift)" : "") + ": " +
                           m["payload"]["read_error"].get<std::string>());
    }
  }
  std::string detail = std::to_string(bundle["buttonMappings"].size()) + " assignments, " +
                       describe_led(bundle["led"]) + "; information block ";
  const Json& info = bundle["profileInfoHex"];
  detail +=
      info.is_null() ? "unreadable" : std::to_string(info.get<std::string>().size() / 2) + " bytes";
  if (!unreadable.empty()) {
    return {"fail", detail + "; unreadable assignments: " + join(unreadable, "; ")};
  }
  if (info.is_null()) return {"fail", detail};
  return {"ok", detail};
}

void read_once(Pass& pass, const std::string& capability, const Call& call,
               const std::function<std::pair<std::string, std::string>(const Json&)>& judge,
               Json* answer_out = nullptr) {
  const uint64_t started = pass.now();
  auto answer = pass.run(call);
  if (!answer) {
    pass.add(capability, call, verdict_of(answer.error()), started, answer.error());
    return;
  }
  auto [verdict, detail] = judge(*answer);
  pass.add(capability, call, verdict, started, detail);
  if (answer_out) *answer_out = std::move(answer).value();
}

auto ok_with(std::function<std::string(const Json&)> describe) {
  return [describe = std::move(describe)](const Json& answer) {
    return std::make_pair(std::string("ok"), describe(answer));
  };
}

// The read pass. Gives false when it was stopped.
bool read_pass(Pass& pass) {
  Json direct;
  read_once(pass, "Device state (direct)", Call{"refresh_device_state", {{"profile", "direct"}}},
            ok_with(describe_device_state), &direct);
  std::vector<std::string> profiles{"direct"};
  if (direct.is_object()) {
    profiles.clear();
    for (const auto& p : direct["profiles"]) profiles.push_back(p.get<std::string>());
  }
  const std::vector<std::pair<std::string, Call>> device_reads = {
      {"Device information", Call{"get_info_state", Json::object()}},
      {"Battery", Call{"get_battery_state", Json::object()}},
      {"Sensor settings", Call{"get_sensor_state", Json::object()}},
  };
  for (const auto& entry : device_reads) {
    const std::string& capability = entry.first;
    const Call& call = entry.second;
    if (pass.stop_requested()) return pass.note_stop(capability), false;
    read_once(pass, capability, call, ok_with([&](const Json& a) -> std::string {
                if (call.name == "get_info_state") {
                  return flash_text(flash_figures(a)) + "; " + count_of(a["macroCount"], "macro") +
                         "; " + describe_battery(a["batteryPercent"], a["batteryCharging"]);
                }
                if (call.name == "get_battery_state") {
                  return describe_battery(a["percent"], a["charging"]);
                }
                return "lift mode " + a["liftMode"].get<std::string>() + ", device mode " +
                       a["deviceMode"].get<std::string>();
              }));
  }

  if (pass.stop_requested()) return pass.note_stop("the macro list"), false;
  Json ids;
  read_once(pass, "Macro list", Call{"list_macros", Json::object()}, ok_with([](const Json& a) {
              return count_of(Json(a.size()), "macro") + (a.empty() ? "" : ": " + compact(a));
            }),
            &ids);
  for (const auto& id : ids.is_array() ? ids : Json::array()) {
    if (pass.stop_requested()) return pass.note_stop("macro " + compact(id)), false;
    read_once(
        pass, "Macro " + compact(id), Call{"get_macro_definition", {{"macroId", id}}},
        ok_with([](const Json& a) {
          return count_of(Json(a["operations"].size()), "operation") + ", information " +
                 (a["macroInfoHex"].is_null()
                      ? std::string("unreadable")
                      : std::to_string(a["macroInfoHex"].get<std::string>().size() / 2) + " bytes");
        }));
  }

  for (const auto& profile : profiles) {
    const Json p = profile;
    if (pass.stop_requested()) return pass.note_stop("profile " + profile), false;
    if (profile != "direct") {
      read_once(pass, "Device state (" + profile + ")",
                Call{"refresh_device_state", {{"profile", p}}}, ok_with(describe_device_state));
    }
    read_once(pass, "Lighting (" + profile + ")", Call{"get_led_state", {{"profile", p}}},
              ok_with(describe_led));
    for (bool hypershift : {false, true}) {
      read_once(
          pass,
          std::string(hypershift ? "Button left, Hypershift (" : "Button left (") + profile + ")",
          Call{"get_button_mapping",
               {{"profile", p}, {"button", "left"}, {"hypershift", hypershift}}},
          ok_with([](const Json& a) {
            return a["category"].get<std::string>() + " " + compact(a["payload"]);
          }));
    }
    read_once(pass, "Whole configuration (" + profile + ")",
              Call{"export_profile_config", {{"profile", p}}}, judge_export);
  }
  return true;
}

// ---- The write pass -----------------------------------------------------------------------

// One writable setting: how to read it, which part the test changes, a different valid value
// of that part, and the command that writes a value of it.
struct Setting {
  std::string capability;
  Call read;
  // The record the read and the write answer with that holds the setting.
  std::function<Json(const Json& answer)> record;
  std::function<Json(const Json& record)> part;
  // A different valid value of the part, or why there is none.
  std::function<Result<Json>(const Json& part)> changed;
  std::function<Call(const Json& part)> write;
  // A value of the part as the table shows it.
  std::function<std::string(const Json& part)> show = compact;
};

struct Context {
  std::string profile;
  std::string ctl;  // "tavrikctl --device PATH"
  std::string restore_command;
};

std::string call_command(const Context& context, const Call& call) {
  return context.ctl + " call " + call.name + " " + shell_quote(compact(call.args));
}

// Tests one setting: original, different value, read back, original again, read back.
void test_setting(Pass& pass, const Context& context, const Setting& s) {
  const uint64_t started = pass.now();
  auto read = pass.run(s.read);
  if (!read) {
    pass.add(s.capability, s.read, verdict_of(read.error()), started,
             "Reading it failed: " + read.error());
    return;
  }
  const Json original = s.record(*read);
  const Json was = s.part(original);
  auto value = s.changed(was);
  if (!value) {
    pass.add(s.capability, s.read, "skipped", started, value.error());
    return;
  }
  const Call test_write = s.write(*value);
  auto wrote = pass.run(test_write);
  std::string verdict = "ok";
  std::string detail;
  if (!wrote) {
    verdict = verdict_of(wrote.error());
    detail = "Writing " + s.show(*value) + " failed: " + wrote.error();
  } else if (const Json got = s.part(s.record(*wrote)); !same(got, *value)) {
    verdict = "fail";
    detail = "Wrote " + s.show(*value) + ", read back " + s.show(got);
  }

  // Put the original back whatever happened: a failed write may still have taken effect.
  const Call restore_write = s.write(was);
  std::string first_error;
  auto restored = pass.restore(restore_write, &first_error);
  std::optional<Json> now;
  if (restored) {
    now = s.record(*restored);
  } else if (auto again = pass.restore(s.read)) {
    now = s.record(*again);
  }
  const bool put_back = restored && now && same(*now, original);
  if (!put_back) {
    verdict = "fail";
    std::string state = now ? differences(*now, original) : "unknown (it cannot be read)";
    const std::string problem =
        restored ? ""
                 : "putting it back failed twice: " + first_error + "; " + restored.error() + "; ";
    detail += (detail.empty() ? "" : ". ") + problem + "left changed: " + state;
    pass.left(s.capability + " is left changed: " + state,
              call_command(context, restore_write) +
                  (context.restore_command.empty()
                       ? std::string()
                       : "\nor put back everything from the backup: " + context.restore_command));
  } else if (verdict == "ok") {
    detail = s.show(was) + " -> " + s.show(*value) + " -> " + s.show(was);
  } else {
    detail += "; put back as it was";
  }
  if (put_back && !first_error.empty()) {
    detail += " (put back at the second try; the first failed: " + first_error + ")";
  }
  pass.add(s.capability, test_write, verdict, started, detail);
}

Json basic_of(const Json& answer) { return answer["basic"]; }

Json field(const Json& record, const char* key) { return record[key]; }

Json toggled_bool(const Json& part) { return !part.get<bool>(); }

std::string show_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : compact(value);
}
std::string show_switch(const Json& on) { return on == true ? "on" : "off"; }
std::string show_stages(const Json& part) {
  std::vector<std::string> stages;
  for (const auto& st : part["dpiStages"]) {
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
  if (part["mode"] != 0 || part["speed"] != 0) {
    text += " mode " + compact(part["mode"]) + " speed " + compact(part["speed"]);
  }
  return text;
}
std::string show_mapping(const Json& part) {
  return show_text(part["category"]) +
         (part["payload"].empty() ? std::string() : " " + compact(part["payload"]));
}

std::vector<Setting> basic_settings(const std::string& profile) {
  const Json p = profile;
  const Call read{"refresh_device_state", {{"profile", p}}};
  std::vector<Setting> settings;
  settings.push_back(Setting{
      "DPI stages (" + profile + ")", read, basic_of,
      [](const Json& b) {
        return Json{{"dpiStages", b["dpiStages"]}, {"activeStage", b["activeDpiStage"]}};
      },
      [](const Json& part) -> Result<Json> {
        const size_t count = part["dpiStages"].size();
        const int active = part["activeStage"].get<int>();
        if (count == 0 || count > kMaxStages || active < 1 || static_cast<size_t>(active) > count) {
          return fail("The mouse reports " + std::to_string(count) + " stages with stage " +
                      std::to_string(active) + " active, which cannot be written back as they are");
        }
        Json changed = part;
        for (size_t i = 0; i < count; ++i) {
          for (auto& v : changed["dpiStages"][i]) {
            const int dpi = v.get<int>();
            if (dpi < kMinDpi || dpi > kMaxDpi) {
              return fail("A stage of " + std::to_string(dpi) +
                          " DPI cannot be written back (100 to 25600)");
            }
            // The active stage keeps its value, so that the sensitivity in use does not
            // change, unless it is the only one.
            if (i + 1 != static_cast<size_t>(active) || count == 1) {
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
        return Json(ms == 1 ? 2 : 1);
      },
      [p](const Json& ms) {
        return Call{"set_polling_rate", {{"profile", p}, {"pollingRateMs", ms}}};
      },
      [](const Json& ms) { return compact(ms) + " ms"; }});
  settings.push_back(Setting{"Scroll mode (" + profile + ")", read, basic_of,
                             [](const Json& b) { return field(b, "scrollMode"); },
                             [](const Json& mode) -> Result<Json> {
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

std::vector<Setting> lighting_settings(const std::string& profile, const Json& regions) {
  const Json p = profile;
  const Call read{"get_led_state", {{"profile", p}}};
  std::vector<Setting> settings;
  for (const auto& r : regions) {
    const std::string region = r["region"].get<std::string>();
    auto record = [region](const Json& led) {
      for (const auto& candidate : led["regions"]) {
        if (candidate["region"] == region) return candidate;
      }
      return Json();
    };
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
          if (part["effect"] == "static" && !part["colors"].empty()) {
            colour = part["colors"][0];
            for (auto& c : colour) c = 255 - c.get<int>();
          }
          return Json{{"effect", "static"}, {"mode", 0}, {"speed", 0}, {"colors", Json{colour}}};
        },
        write_effect, show_effect});
    settings.push_back(Setting{"Lighting brightness, " + region + " (" + profile + ")", read,
                               record, [](const Json& rec) { return rec["brightness"]; },
                               [](const Json& level) -> Result<Json> {
                                 const int b = level.get<int>();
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

Setting lift_mode_setting() {
  return Setting{
      "Lift-off mode",
      Call{"get_sensor_state", Json::object()},
      [](const Json& sensor) { return sensor; },
      [](const Json& sensor) {
        return Json{{"liftMode", sensor["liftMode"]}, {"deviceMode", sensor["deviceMode"]}};
      },
      [](const Json& part) -> Result<Json> {
        if (part["deviceMode"] != "normal") {
          return fail("The mouse is in " + part["deviceMode"].get<std::string>() +
                      " mode (a calibration is running)");
        }
        return Json{{"liftMode", part["liftMode"] == "sym_1" ? "sym_2" : "sym_1"},
                    {"deviceMode", "normal"}};
      },
      [](const Json& part) {
        return Call{"set_sensor_lift_mode", {{"liftMode", part["liftMode"]}}};
      },
      [](const Json& part) { return show_text(part["liftMode"]); }};
}

Setting button_setting(const std::string& profile, bool hypershift) {
  const Json p = profile;
  return Setting{
      std::string("Button ") + kTestButton + (hypershift ? ", Hypershift (" : " (") + profile + ")",
      Call{"get_button_mapping",
           {{"profile", p}, {"button", kTestButton}, {"hypershift", hypershift}}},
      [](const Json& mapping) { return mapping; },
      [](const Json& mapping) {
        return Json{{"category", mapping["category"]}, {"payload", mapping["payload"]}};
      },
      [](const Json& part) -> Result<Json> {
        if (part["payload"].contains("read_error")) {
          return fail("It could not be read: " + part["payload"]["read_error"].get<std::string>());
        }
        if (part["category"] == "disabled") {
          return Json{{"category", "keyboard"},
                      {"payload", {{"key", kHarmlessKey}, {"modifier", Json::array()}}}};
        }
        return Json{{"category", "disabled"}, {"payload", Json::object()}};
      },
      [p, hypershift](const Json& part) {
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

Json test_macro(uint16_t id) {
  auto key = [](bool up) {
    return Json{{"category", "keyboard"}, {"payload", {{"is_up", up}, {"key", kHarmlessKey}}}};
  };
  return Json{{"macroId", id},
              {"macroInfoHex", nullptr},
              {"operations",
               {key(false), {{"category", "delay"}, {"payload", {{"value", 20}}}}, key(true)}}};
}

// Writes a macro to an id nothing uses, reads it back, deletes it again.
void test_macro_slot(Pass& pass, const Context& context, uint16_t id, const Json& ids_before) {
  const uint64_t started = pass.now();
  const Json definition = test_macro(id);
  const Call write{"set_macro_definition", {{"macroId", id}, {"definition", definition}}};
  const std::string capability = "Macro at unused id " + std::to_string(id);
  std::string verdict = "ok";
  std::string detail;
  auto wrote = pass.run(write);
  if (!wrote) {
    verdict = verdict_of(wrote.error());
    detail = "Writing it failed: " + wrote.error();
  } else if (auto read = pass.run(Call{"get_macro_definition", {{"macroId", id}}}); !read) {
    verdict = verdict_of(read.error());
    detail = "Reading it back failed: " + read.error();
  } else if (!same((*read)["operations"], definition["operations"])) {
    verdict = "fail";
    detail = "Wrote " + compact(definition["operations"]) + ", read back " +
             compact((*read)["operations"]);
  }

  // Delete it whatever happened, unless it is certainly not there.
  const Call remove{"delete_macro", {{"macroId", id}}};
  auto listed = wrote ? Result<Json>(*wrote) : pass.restore(Call{"list_macros", Json::object()});
  bool stored = !listed || std::find(listed->begin(), listed->end(), Json(id)) != listed->end();
  Result<Json> after = listed;
  if (stored) after = pass.restore(remove);
  if (!after || !same(*after, ids_before)) {
    verdict = "fail";
    const std::string state =
        after ? "the macro ids are now " + compact(*after) + " (were " + compact(ids_before) + ")"
              : "deleting it failed: " + after.error();
    detail += (detail.empty() ? "" : ". ") + state;
    pass.left(
        "Macro " + std::to_string(id) + ", written by the self-test, may still be stored: " + state,
        call_command(context, remove));
  } else if (verdict == "ok") {
    detail = "Written, read back and deleted; the macro ids are as before";
  } else {
    detail += "; deleted again";
  }
  pass.add(capability, write, verdict, started, detail);
}

// The lowest macro id not in `ids`, from 1.
std::optional<uint16_t> unused_macro_id(const Json& ids) {
  std::set<int> used;
  for (const auto& id : ids) used.insert(id.get<int>());
  for (int id = 1; id <= 0xFFFF; ++id) {
    if (!used.contains(id)) return static_cast<uint16_t>(id);
  }
  return std::nullopt;
}

std::string utc_stamp(uint64_t ms) {
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::string iso_time(uint64_t ms) {
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

Status make_directories(const std::string& path) {
  std::string partial;
  size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    partial = path.substr(0, at);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("Could not create " + partial + ": " + system_error_text(errno));
    }
  }
  return ok_status();
}

// The backup folder, made (0700) where it is missing. One that another user owns or that
// others may write to is refused: they could read the backup, or put something else in
// its place before it is read back.
Result<UniqueFd> open_backup_dir(const std::string& dir) {
  TAVRIK_RETURN_IF_ERROR(make_directories(dir));
  auto fd = open_file(dir, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail("Could not open " + dir + ": " + fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) {
    return fail("Could not open " + dir + ": " + system_error_text(errno));
  }
  if (st.st_uid != ::geteuid()) {
    return fail("The backup folder " + dir + " belongs to another user");
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail("The backup folder " + dir +
                " may be written by other users; make it yours alone: chmod go-w " +
                shell_quote(dir));
  }
  return fd;
}

// Writes `text` to a new file in `dir` (0600, never over an existing one); gives its path.
// A file that could not be written whole is removed again.
Result<std::string> write_new_file(const std::string& dir, const std::string& stem,
                                   const std::string& text) {
  TAVRIK_ASSIGN_OR_RETURN(const UniqueFd folder, open_backup_dir(dir));
  for (int n = 1; n < 100; ++n) {
    const std::string name = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json";
    const std::string path = dir + "/" + name;
    const UniqueFd file(::openat(folder.get(), name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      if (errno == EEXIST) continue;
      return fail("Could not create " + path + ": " + system_error_text(errno));
    }
    Status written = write_all(file.get(), text);
    if (written && ::fsync(file.get()) != 0) written = fail(system_error_text(errno));
    if (!written) {
      ::unlinkat(folder.get(), name.c_str(), 0);
      return fail("Could not write " + path + ": " + written.error() + "; it was removed");
    }
    return path;
  }
  return fail("Could not create a backup file in " + dir);
}

// The connected node's summary, or the frame's error.
Result<DeviceSummary> connected_summary(AppState& state) {
  return with_device(state,
                     [](ConnectedDevice& d) -> Result<DeviceSummary> { return d.summary(); });
}

// Everything the write pass touches, gathered and written to the backup file.
// Moving it moves a JSON value and a string, neither of which throws.
struct Backup {  // NOLINT(bugprone-exception-escape)
  Json document;
  std::string path;  // empty: kept in memory only
};

// Writes the backup to `dir`, or keeps it in memory only when `dir` is empty.
Result<Backup> write_backup(Pass& pass, const SelfTestOptions& options, const DeviceSummary& device,
                            const std::string& dir, uint64_t now_ms,
                            std::optional<uint16_t>& test_macro_id) {
  const Json p = options.profile;
  TAVRIK_ASSIGN_OR_RETURN(Json bundle, pass.run(Call{"export_profile_config", {{"profile", p}}}));
  TAVRIK_ASSIGN_OR_RETURN(Json sensor, pass.run(Call{"get_sensor_state", Json::object()}));
  TAVRIK_ASSIGN_OR_RETURN(Json ids, pass.run(Call{"list_macros", Json::object()}));
  Json macros = Json::array();
  for (const auto& id : ids) {
    TAVRIK_ASSIGN_OR_RETURN(Json definition,
                            pass.run(Call{"get_macro_definition", {{"macroId", id}}}));
    macros.push_back(std::move(definition));
  }
  test_macro_id = unused_macro_id(ids);
  Backup backup;
  backup.document = Json{
      {"kind", "tavrik self-test backup"},
      {"tavrik", TAVRIK_VERSION},
      {"createdAt", iso_time(now_ms)},
      {"device",
       {{"path", device.path}, {"productId", device.productId}, {"model", device.supportedName}}},
      {"profile", options.profile},
      {"bundle", std::move(bundle)},
      {"sensor", std::move(sensor)},
      {"macroIds", std::move(ids)},
      {"macros", std::move(macros)},
      {"testMacroId", test_macro_id ? Json(*test_macro_id) : Json()}};
  if (dir.empty()) return backup;
  TAVRIK_ASSIGN_OR_RETURN(backup.path, write_new_file(dir, "selftest-backup-" + utc_stamp(now_ms),
                                                      backup.document.dump(2) + "\n"));
  return backup;
}

// Compares what the write pass touched with the backup.
void verify_restored(Pass& pass, const Context& context, const Json& backup) {
  const uint64_t started = pass.now();
  const Call export_call{"export_profile_config", {{"profile", context.profile}}};
  std::vector<std::string> differing;
  if (auto bundle = pass.run(export_call)) {
    for (const char* key : {"basic", "buttonMappings", "led", "profileInfoHex"}) {
      if (!same((*bundle)[key], backup["bundle"][key]))
        differing.push_back(std::string("profile ") + key);
    }
  } else {
    differing.push_back("the profile (unreadable: " + bundle.error() + ")");
  }
  if (auto sensor = pass.run(Call{"get_sensor_state", Json::object()})) {
    if (!same(*sensor, backup["sensor"])) differing.emplace_back("sensor settings");
  } else {
    differing.push_back("sensor settings (unreadable: " + sensor.error() + ")");
  }
  if (auto ids = pass.run(Call{"list_macros", Json::object()})) {
    if (!same(*ids, backup["macroIds"])) differing.push_back("macro ids " + compact(*ids));
  } else {
    differing.push_back("macro list (unreadable: " + ids.error() + ")");
  }
  if (differing.empty()) {
    pass.add(
        "Everything put back", export_call, "ok", started,
        "The profile, the sensor settings and the macro ids read back as the backup holds them");
    return;
  }
  const std::string what = join(differing, ", ");
  pass.add("Everything put back", export_call, "fail", started, "Differs from the backup: " + what);
  pass.left("Differs from the backup: " + what,
            context.restore_command.empty()
                ? "Set what differs again: the backup was kept in memory only"
                : context.restore_command);
}

void write_pass(Pass& pass, AppState& state, const SelfTestOptions& options,
                const DeviceSummary& device, SelfTestReport& report) {
  Context context;
  context.profile = options.profile;
  context.ctl = "tavrikctl --device " + shell_quote(device.path);
  report.profile = options.profile;

  const uint64_t started = pass.now();
  std::optional<uint16_t> macro_id;
  const Call backup_call{"export_profile_config", {{"profile", options.profile}}};
  // A mouse simulated inside this process (the demo) has no later to restore it in: its
  // platform has no state directory, the backup stays in memory, and no file is written.
  const std::string dir =
      !options.backup_dir.empty() ? options.backup_dir : state.platform().state_dir.value_or("");
  auto backup =
      write_backup(pass, options, device, dir, state.platform().clock->wall_ms(), macro_id);
  if (!backup) {
    pass.add("Backup before writing", backup_call, verdict_of(backup.error()), started,
             backup.error() + "; nothing was written");
    if (backup.error() == kStoppedError) report.stopped = true;
    return;
  }
  if (backup->path.empty()) {
    pass.add("Backup before writing", backup_call, "ok", started,
             "Kept in memory only: the mouse is simulated inside this process");
  } else {
    report.backupPath = backup->path;
    context.restore_command = context.ctl + " selftest --restore " + shell_quote(backup->path);
    report.restoreCommand = context.restore_command;
    pass.add("Backup before writing", backup_call, "ok", started, "Written to " + backup->path);
  }

  std::vector<Setting> settings = basic_settings(options.profile);
  for (auto& s : lighting_settings(options.profile, backup->document["bundle"]["led"]["regions"])) {
    settings.push_back(std::move(s));
  }
  settings.push_back(lift_mode_setting());
  settings.push_back(button_setting(options.profile, false));
  settings.push_back(button_setting(options.profile, true));
  for (const auto& s : settings) {
    if (pass.stop_requested()) return pass.note_stop(s.capability);
    test_setting(pass, context, s);
  }
  if (pass.stop_requested()) return pass.note_stop("the macro");
  if (macro_id) {
    test_macro_slot(pass, context, *macro_id, backup->document["macroIds"]);
  } else {
    pass.add("Macro at an unused id", Call{"list_macros", Json::object()}, "skipped", pass.now(),
             "Every macro id is in use");
  }
  if (pass.stop_requested()) return;
  verify_restored(pass, context, backup->document);
}

}  // namespace

void to_json(Json& json, const SelfTestCheck& c) {
  json = Json{{"capability", c.capability}, {"command", c.command}, {"args", c.args},
              {"verdict", c.verdict},       {"timeMs", c.timeMs},   {"detail", c.detail}};
}

void to_json(Json& json, const LeftChanged& l) { json = Json{{"what", l.what}, {"fix", l.fix}}; }

void to_json(Json& json, const SelfTestReport& r) {
  json = Json{{"passed", r.passed},
              {"write", r.write},
              {"stopped", r.stopped},
              {"profile", optional_json(r.profile)},
              {"backupPath", optional_json(r.backupPath)},
              {"restoreCommand", optional_json(r.restoreCommand)},
              {"checks", r.checks},
              {"leftChanged", r.leftChanged}};
}

std::string shell_quote(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./:=@%+,").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

namespace {

void settle(SelfTestReport& report) {
  report.passed = !report.stopped && report.leftChanged.empty() &&
                  std::all_of(report.checks.begin(), report.checks.end(), [](const auto& c) {
                    return c.verdict == "ok" || c.verdict == "skipped";
                  });
}

}  // namespace

Result<SelfTestReport> run_self_test(AppState& state, const SelfTestOptions& options) {
  TAVRIK_ASSIGN_OR_RETURN(const DeviceSummary device, connected_summary(state));
  SelfTestReport report;
  report.write = options.write;
  Pass pass(state, report);
  if (read_pass(pass) && options.write) {
    if (pass.stop_requested()) {
      pass.note_stop("the write pass");
    } else {
      write_pass(pass, state, options, device, report);
    }
  }
  settle(report);
  return report;
}

Status check_self_test_backup(const Json& backup) {
  const auto at = [](const std::string& field, const std::string& why) {
    return fail(field + ": " + why);
  };
  const Json* profile = json_read::member(backup, "profile");
  if (!profile || !profile->is_string()) return at("profile", "must be a profile name");
  if (auto n = profile_value(profile->get<std::string>()); !n) return at("profile", n.error());
  if (const Json* device = json_read::member(backup, "device"); device && !device->is_object()) {
    return at("device", "must be an object");
  }
  const Json* bundle_json = json_read::member(backup, "bundle");
  if (!bundle_json) return at("bundle", "missing");
  TAVRIK_ASSIGN_OR_RETURN(const ProfileConfigBundle bundle,
                          ProfileConfigBundle::from_json(*bundle_json, "bundle"));

  const BasicSettings& basic = bundle.basic;
  if (auto mode = scroll_mode_value(basic.scrollMode); !mode) {
    return at("bundle.basic.scrollMode", mode.error());
  }
  const ArgValues& polling = *arg_values("set_polling_rate", "pollingRateMs");
  const std::string interval = std::to_string(basic.pollingRateMs);
  if (std::find(polling.values.begin(), polling.values.end(), interval) == polling.values.end()) {
    return at("bundle.basic.pollingRateMs", not_one_of(polling.what, interval, polling.values));
  }
  const std::string dpi_range = "a DPI value is from 100 to 25600";
  if (!dpi_in_range(basic.dpiXy[0]) || !dpi_in_range(basic.dpiXy[1])) {
    return at("bundle.basic.dpiXy", dpi_range);
  }
  if (basic.dpiStages.empty() || basic.dpiStages.size() > kMaxStages) {
    return at("bundle.basic.dpiStages",
              "a profile has 1 to " + std::to_string(kMaxStages) + " DPI stages");
  }
  for (size_t i = 0; i < basic.dpiStages.size(); ++i) {
    if (!dpi_in_range(basic.dpiStages[i][0]) || !dpi_in_range(basic.dpiStages[i][1])) {
      return at(json_read::index("bundle.basic.dpiStages", i), dpi_range);
    }
  }
  if (basic.activeDpiStage == 0 || basic.activeDpiStage > basic.dpiStages.size()) {
    return at("bundle.basic.activeDpiStage", "must be one of the stages, counted from 1");
  }

  for (size_t i = 0; i < bundle.buttonMappings.size(); ++i) {
    ButtonMappingState mapping = bundle.buttonMappings[i];
    // Stand-ins for buttons the export could not read are skipped by the import.
    if (json_read::member(mapping.payload, "read_error")) continue;
    mapping.profile = profile->get<std::string>();
    if (auto record = encode_button_mapping(mapping); !record) {
      return at(json_read::index("bundle.buttonMappings", i), record.error());
    }
  }
  for (size_t i = 0; i < bundle.led.regions.size(); ++i) {
    const LedRegionState& region = bundle.led.regions[i];
    const std::string field = json_read::index("bundle.led.regions", i);
    if (auto zone = led_region_value(region.region); !zone)
      return at(field + ".region", zone.error());
    if (auto effect = led_effect_value(region.effect); !effect) {
      return at(field + ".effect", effect.error());
    }
    if (region.colors.size() > 2) return at(field + ".colors", "at most 2 colours");
  }
  if (bundle.profileInfoHex) {
    if (auto block = parse_hex_bytes(*bundle.profileInfoHex); !block) {
      return at("bundle.profileInfoHex", block.error());
    }
  }

  if (const Json* lift = json_read::member(backup["sensor"], "liftMode")) {
    if (!lift->is_string()) return at("sensor.liftMode", "must be a lift mode name");
    if (auto mode = lift_mode_by_name(lift->get<std::string>()); !mode) {
      return at("sensor.liftMode", mode.error());
    }
  }
  const auto macro_id = [](const Json& id) { return json_read::integer<uint16_t>(id); };
  if (const Json* ids = json_read::member(backup, "macroIds")) {
    if (!ids->is_array() || !std::all_of(ids->begin(), ids->end(), [&](const Json& id) {
          return macro_id(id).has_value();
        })) {
      return at("macroIds", "must be a list of macro ids (0 to 65535)");
    }
  }
  if (const Json* id = json_read::member(backup, "testMacroId"); id && !id->is_null()) {
    if (!macro_id(*id)) return at("testMacroId", "must be a macro id (0 to 65535) or null");
  }
  const Json& macros = backup["macros"];
  for (size_t i = 0; i < macros.size(); ++i) {
    const std::string field = json_read::index("macros", i);
    TAVRIK_ASSIGN_OR_RETURN(const MacroDefinition definition,
                            MacroDefinition::from_json(macros[i], field));
    if (auto bytes = encode_macro_function(definition.operations); !bytes) {
      return at(field + ".operations", bytes.error());
    }
  }
  return ok_status();
}

Result<SelfTestReport> restore_self_test_backup(AppState& state, const std::string& path) {
  TAVRIK_ASSIGN_OR_RETURN(const DeviceSummary device, connected_summary(state));
  // Without blocking: a path naming a pipe or a device must not hang the command.
  auto file = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file) return fail("Could not open " + path + ": " + file.error());
  struct stat st;
  if (::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail(path + " is not a tavrik self-test backup");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file->get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("Could not read " + path + ": " + system_error_text(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxBackupBytes) return fail(path + " is too large for a self-test backup");
  }
  auto parsed = parse_json_input(text);
  if (!parsed) return fail(path + " " + parsed.error());
  const Json& backup = *parsed;
  if (!backup.is_object() || backup.value("kind", Json()) != "tavrik self-test backup" ||
      !backup.contains("profile") || !backup["profile"].is_string() || !backup.contains("bundle") ||
      !backup.contains("sensor") || !backup["sensor"].is_object() || !backup.contains("macros") ||
      !backup["macros"].is_array()) {
    return fail(path + " is not a tavrik self-test backup");
  }
  // The file may have been changed since it was written: every value it would put on the
  // mouse is checked first, and nothing is written when one is not the mouse's.
  if (auto checked = check_self_test_backup(backup); !checked) {
    return fail(path +
                " holds a value no mouse takes, so nothing was put back: " + checked.error());
  }
  if (backup.contains("device") &&
      backup["device"].value("productId", Json()) != device.productId) {
    return fail(path + " was made on another model (product id " +
                compact(backup["device"].value("productId", Json())) + ")");
  }

  SelfTestReport report;
  report.write = true;
  report.profile = backup["profile"].get<std::string>();
  report.backupPath = path;
  Pass pass(state, report);
  const Json& bundle = backup["bundle"];
  auto step = [&](const std::string& capability, const Call& call, const std::string& note = "") {
    const uint64_t started = pass.now();
    std::string first_error;
    auto answer = pass.restore(call, &first_error);
    std::string detail = answer ? "Put back" : answer.error();
    if (!first_error.empty()) {
      detail += answer ? " at the second try; the first failed: " + first_error
                       : " (the first try failed: " + first_error + ")";
    }
    if (!note.empty()) detail += " (" + note + ")";
    pass.add(capability, call, answer ? "ok" : verdict_of(answer.error()), started, detail);
  };
  step("Profile " + *report.profile,
       Call{"import_profile_config", {{"profile", backup["profile"]}, {"bundle", bundle}}});
  if (backup["sensor"].contains("liftMode")) {
    step("Lift-off mode",
         Call{"set_sensor_lift_mode", {{"liftMode", backup["sensor"]["liftMode"]}}});
  }
  // Macros: the test's own one goes, the backed-up ones come back where they differ.
  if (auto ids = pass.restore(Call{"list_macros", Json::object()})) {
    const Json test_id = backup.value("testMacroId", Json());
    const Json& before = backup.value("macroIds", Json::array());
    const bool was_there = std::find(before.begin(), before.end(), test_id) != before.end();
    if (!test_id.is_null() && !was_there &&
        std::find(ids->begin(), ids->end(), test_id) != ids->end()) {
      step("Macro " + compact(test_id) + " written by the self-test",
           Call{"delete_macro", {{"macroId", test_id}}});
    }
  } else {
    pass.add("Macro list", Call{"list_macros", Json::object()}, verdict_of(ids.error()), pass.now(),
             ids.error());
  }
  for (const auto& definition : backup["macros"]) {
    if (!definition.is_object() || !definition.contains("macroId")) continue;
    const Json& id = definition["macroId"];
    auto current = pass.restore(Call{"get_macro_definition", {{"macroId", id}}}, nullptr, false);
    if (current && same((*current)["operations"], definition.value("operations", Json()))) continue;
    step("Macro " + compact(id),
         Call{"set_macro_definition", {{"macroId", id}, {"definition", definition}}},
         current ? "it differed from the backup" : "reading it failed: " + current.error());
  }
  settle(report);
  return report;
}

Result<SelfTestReport> run_self_test_command(AppState& state, bool write) {
  SelfTestOptions options;
  options.write = write;
  return run_self_test(state, options);
}

Result<SelfTestReport> restore_self_test_backup_command(AppState& state, const std::string& path) {
  return restore_self_test_backup(state, path);
}

}  // namespace tavrik
