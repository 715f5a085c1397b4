// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <utility>
#include <vector>

#include "codecs/text.h"
#include "commands/flash_figures.h"
#include "commands/selftest_plan.h"

namespace tavrik::selftest {

namespace {

// "1 macro", "3 macros".
std::string count_of(const Json& count, const std::string& noun) {
  // The count is compared as JSON against 1, so 0 and every other value take the plural: "0
  // macros".
  return compact(count) + " " + noun + (count == 1 ? "" : "s");
}

// Expects the whole answer of refresh_device_state. The fields are read by key with no fallback,
// so the command must deliver each one with the type used here. The stage total is the length of
// dpiStages, while the active stage is printed as the mouse numbers it.
std::string describe_device_state(const Json& s) {
  const Json& b = s["basic"];
  std::vector<std::string> profiles;
  for (const auto& p : s["profiles"]) profiles.push_back(p.get<std::string>());
  return "firmware " + s["firmware"].get<std::string>() + "; profiles " + join(profiles, ", ") +
         "; DPI " + compact(b["dpiXy"]) + ", stage " + compact(b["activeDpiStage"]) + " of " +
         std::to_string(b["dpiStages"].size()) + "; polling every " + compact(b["pollingRateMs"]) +
         " ms; scroll " + b["scrollMode"].get<std::string>();
}

// A null percentage means there is no battery and decides the text before charging is looked at.
// Charging is compared with true, so false and null both leave the suffix out: 80 and true give
// "battery 80 %, charging".
std::string describe_battery(const Json& percent, const Json& charging) {
  if (percent.is_null()) return "the mouse reports no battery";
  return "battery " + compact(percent) + " %" + (charging == true ? ", charging" : "");
}

// Each region gives its name, effect and brightness, as in "static at 128" after the name. With no
// regions the text is empty.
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
    // The export as a whole can succeed while single assignments hold a read_error in place of
    // their data, so each payload has to be searched.
    if (m["payload"].contains("read_error")) {
      unreadable.push_back(m["button"].get<std::string>() +
                           (m["hypershift"] == true ? " (Hypershift)" : "") + ": " +
                           m["payload"]["read_error"].get<std::string>());
    }
  }
  std::string detail = std::to_string(bundle["buttonMappings"].size()) + " assignments, " +
                       describe_led(bundle["led"]) + "; information block ";
  const Json& info = bundle["profileInfoHex"];
  // Two hex digits stand for one byte, so a text of 32 characters is reported as 16 bytes.
  detail +=
      info.is_null() ? "unreadable" : std::to_string(info.get<std::string>().size() / 2) + " bytes";
  // The detail already says how the information block fared, so when both went wrong this one
  // failure tells of both.
  if (!unreadable.empty()) {
    return {"fail", detail + "; unreadable assignments: " + join(unreadable, "; ")};
  }
  // A missing information block fails the export even when every assignment was read.
  if (info.is_null()) return {"fail", detail};
  return {"ok", detail};
}

// Makes one call and adds exactly one check for it, whatever the outcome. The judge sees
// successful answers only and returns verdict and detail. On failure answer_out keeps the value
// the caller gave it, which is how read_pass notices that a read brought nothing.
void read_once(Pass& pass, const std::string& capability, const Call& call,
               const std::function<std::pair<std::string, std::string>(const Json&)>& judge,
               Json* answer_out = nullptr) {
  // Taken before the call, because Pass::add subtracts it from the time at which the check is
  // added.
  const uint64_t started = pass.now();
  auto answer = pass.run(call);
  if (!answer) {
    pass.add(capability, call, verdict_of(answer.error()), started, answer.error());
    return;
  }
  auto [verdict, detail] = judge(*answer);
  pass.add(capability, call, verdict, started, detail);
  // The answer is moved out last, since the judge still needs it whole; the detail is a string of
  // its own by then.
  if (answer_out) *answer_out = std::move(answer).value();
}

// Turns a describing function into a judge for read_once, for reads where an answer is proof
// enough and the verdict is "ok" whatever it holds. The returned function owns the describer, so
// it may outlive the argument.
auto ok_with(std::function<std::string(const Json&)> describe) {
  return [describe = std::move(describe)](const Json& answer) {
    return std::make_pair(std::string("ok"), describe(answer));
  };
}

// A read of the mouse as a whole, made once: what it checks, the call, and how its answer
// reads in the check's detail.
struct DeviceRead {
  std::string capability;
  Call call;
  std::function<std::string(const Json& answer)> describe;
};

// The list is in running order, and read_pass looks for a stop request before each entry, naming
// its capability in the note.
std::vector<DeviceRead> device_reads() {
  return {
      {"Device information", Call{"get_info_state", Json::object()},
       [](const Json& a) {
         return flash_text(flash_figures(a)) + "; " + count_of(a["macroCount"], "macro") + "; " +
                describe_battery(a["batteryPercent"], a["batteryCharging"]);
       }},
      {"Battery", Call{"get_battery_state", Json::object()},
       [](const Json& a) { return describe_battery(a["percent"], a["charging"]); }},
      {"Sensor settings", Call{"get_sensor_state", Json::object()},
       [](const Json& a) {
         return "lift mode " + a["liftMode"].get<std::string>() + ", device mode " +
                a["deviceMode"].get<std::string>();
       }},
  };
}

}  // namespace

// Reads everything without writing settings. A failed read becomes a check in the report and the
// pass goes on, so true means that it ran through, not that all went well; false means that a stop
// was noted at one of the points between reads. The direct state comes first because its profile
// list decides which profiles are read at the end.
bool read_pass(Pass& pass) {
  Json direct;
  read_once(pass, "Device state (direct)", Call{"refresh_device_state", {{"profile", "direct"}}},
            ok_with(describe_device_state), &direct);
  // Used when the first read fails: direct then stays null, and the profile loop still has one
  // entry to try.
  std::vector<std::string> profiles{"direct"};
  if (direct.is_object()) {
    // The mouse's own list replaces the fallback, so "direct" is not read twice if it is listed.
    profiles.clear();
    for (const auto& p : direct["profiles"]) profiles.push_back(p.get<std::string>());
  }
  for (const DeviceRead& read : device_reads()) {
    // The comma notes the stop first and then yields false as the return value.
    if (pass.stop_requested()) return pass.note_stop(read.capability), false;
    read_once(pass, read.capability, read.call, ok_with(read.describe));
  }

  if (pass.stop_requested()) return pass.note_stop("the macro list"), false;
  Json ids;
  read_once(pass, "Macro list", Call{"list_macros", Json::object()}, ok_with([](const Json& a) {
              return count_of(Json(a.size()), "macro") + (a.empty() ? "" : ": " + compact(a));
            }),
            &ids);
  // If the list could not be read, ids is still null and an empty array takes its place, so no
  // macro is read.
  for (const auto& id : ids.is_array() ? ids : Json::array()) {
    if (pass.stop_requested()) return pass.note_stop("macro " + compact(id)), false;
    read_once(
        pass, "Macro " + compact(id), Call{"get_macro_definition", {{"macroId", id}}},
        ok_with([](const Json& a) {
          // An information block that could not be read is told in the detail but leaves the
          // verdict at "ok", unlike in judge_export.
          return count_of(Json(a["operations"].size()), "operation") + ", information " +
                 (a["macroInfoHex"].is_null()
                      ? std::string("unreadable")
                      : std::to_string(a["macroInfoHex"].get<std::string>().size() / 2) + " bytes");
        }));
  }

  for (const auto& profile : profiles) {
    const Json p = profile;
    if (pass.stop_requested()) return pass.note_stop("profile " + profile), false;
    // The direct state was already read at the start of the pass and needs no second check.
    if (profile != "direct") {
      read_once(pass, "Device state (" + profile + ")",
                Call{"refresh_device_state", {{"profile", p}}}, ok_with(describe_device_state));
    }
    read_once(pass, "Lighting (" + profile + ")", Call{"get_led_state", {{"profile", p}}},
              ok_with(describe_led));
    // Both layers of the left button are read, the plain one first, each as a check of its own.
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
    // judge_export is passed without ok_with because an export that was answered can still fail.
    read_once(pass, "Whole configuration (" + profile + ")",
              Call{"export_profile_config", {{"profile", p}}}, judge_export);
  }
  return true;
}

}  // namespace tavrik::selftest
