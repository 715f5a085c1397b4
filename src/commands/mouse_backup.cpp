// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/mouse_backup.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "backend/device_parts/discovery.h"
#include "backend/profile_bundle.h"
#include "codecs/value_maps.h"

namespace tavrik {

namespace {

// Whether two values are the same whatever the order of their keys: a document read from
// a file keeps the file's order, one taken from the mouse the records' order.
bool same_value(const Json& a, const Json& b) {
  // The plain nlohmann::json type sorts its keys, so parsing both texts into it removes the
  // difference in order: {"a":1,"b":2} equals {"b":2,"a":1}. The order inside arrays still counts,
  // as it must for a macro's steps.
  return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

const Json& member_or_empty(const Json& object, const char* key) {
  // Static, so that a reference to it can be returned. Callers can look up and iterate without
  // checking for a missing or mistyped member first; a returned member lives only as long as
  // `object`.
  static const Json kEmpty = Json::object();
  if (!object.is_object()) return kEmpty;
  auto it = object.find(key);
  return it == object.end() || !it->is_object() ? kEmpty : *it;
}

// A macro's operations as the commands take them, from the document's pairs.
Json operations_of(const Json& pairs) {
  Json operations = Json::array();
  for (const auto& pair : pairs) {
    // The reverse of what take_mouse_backup does: the pair [c, p] becomes {"category": c,
    // "payload": p}. Each pair must hold both elements.
    operations.push_back(Json{{"category", pair[0]}, {"payload", pair[1]}});
  }
  return operations;
}

std::string info_of(const Json& document, const std::string& key) {
  const Json& info = member_or_empty(document, "macroInfo");
  auto it = info.find(key);
  // No entry and an entry that is not a string both read as an empty text, which plan_restore
  // takes to mean that the macro has no information block.
  return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Status check_backup_version(const Json& document) {
  if (!document.is_object() || !document.contains("version")) {
    return fail("This is not a tavrik backup of the whole mouse: it has no version key");
  }
  const Json& version = document["version"];
  // The type is tested before the number is read, so text, null or 1.5 is refused here with its
  // own value in the message, as are 0 and negative numbers.
  if (!version.is_number_integer() || version.get<int64_t>() < 1) {
    return fail("Unsupported backup version " + version.dump() + " (this tavrik reads version " +
                std::to_string(kMouseBackupVersion) + ")");
  }
  // A higher version gets a separate message because the user can act on it: the file is fine, the
  // program is too old.
  if (version.get<int64_t>() > kMouseBackupVersion) {
    return fail("This backup was written by a newer tavrik (backup version " + version.dump() +
                "); this tavrik reads version " + std::to_string(kMouseBackupVersion) +
                " only: update tavrik to restore it");
  }
  return ok_status();
}

Status check_backup_model(const Json& document, const Json& mouse) {
  // value() throws on anything but an object, so both arguments must be objects;
  // check_backup_version establishes that for the document.
  const std::string theirs = document.value("model", std::string());
  const std::string ours = mouse.value("model", std::string());
  if (theirs != ours) {
    return fail("This backup is of a " + theirs + ", not of this " + ours +
                ": the settings of one model do not fit another");
  }
  return ok_status();
}

Result<Json> normalized_bundle(const Json& bundle, const std::string& slot) {
  // Going through the typed bundle checks the input and writes it back in one uniform form.
  // plan_restore compares bundles by value, so both sides need that form for an equal profile to
  // count as unchanged.
  TAVRIK_ASSIGN_OR_RETURN(ProfileConfigBundle read, ProfileConfigBundle::from_json(bundle));
  // The settings, the lighting and each button mapping carry a profile name of their own. All are
  // set to the slot the bundle is filed under, so they cannot name a different one.
  read.basic.profile = slot;
  read.led.profile = slot;
  for (auto& mapping : read.buttonMappings) mapping.profile = slot;
  return Json(read);
}

Result<Json> normalized_sensor(const Json& sensor) {
  if (!sensor.is_object()) return fail("sensor must be a mapping with liftMode, paramA and paramB");
  // A missing key yields null, which fails the string test, so absent and mistyped modes share one
  // message.
  const Json& lift = sensor.value("liftMode", Json());
  if (!lift.is_string()) return fail("sensor.liftMode must be a lift mode name");
  // Only the lookup's error matters: an unknown name ends here, while a known one is kept as text.
  TAVRIK_RETURN_IF_ERROR(lift_mode_by_name(lift.get<std::string>()));
  auto bytes = [&](const char* key, std::initializer_list<size_t> sizes) -> Result<Json> {
    const Json& values = sensor.value(key, Json());
    const std::string what = std::string("sensor.") + key;
    if (!values.is_array()) return fail(what + " must be a list of numbers from 0 to 255");
    for (const auto& v : values) {
      // The integer test refuses 12.5. An unsigned number too large for int64_t converts to a
      // negative one and is caught by the lower bound.
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 255) {
        return fail(what + " must be a list of numbers from 0 to 255");
      }
    }
    // The list of sizes also supplies the message: {0, 5} reads "must hold 0 or 5 values".
    if (std::find(sizes.begin(), sizes.end(), values.size()) == sizes.end()) {
      std::string counts;
      for (size_t n : sizes) counts += (counts.empty() ? "" : " or ") + std::to_string(n);
      return fail(what + " must hold " + counts + " values, not " + std::to_string(values.size()));
    }
    return values;
  };
  TAVRIK_ASSIGN_OR_RETURN(Json param_a, bytes("paramA", {8}));
  // An empty paramB is accepted, while paramA has to hold its eight values.
  TAVRIK_ASSIGN_OR_RETURN(Json param_b, bytes("paramB", {0, 5}));
  // Built afresh from the three checked members, so any other key in the input is dropped and
  // cannot make two equal settings compare as different.
  return Json{{"liftMode", lift}, {"paramA", param_a}, {"paramB", param_b}};
}

RestorePlan plan_restore(const Json& document, const Json& mouse) {
  // Planning only compares the two documents and sends nothing to the mouse; apply_restore_plan
  // carries out the steps afterwards.
  RestorePlan plan;
  const Json& wanted = member_or_empty(document, "profiles");
  const Json& present = member_or_empty(mouse, "profiles");
  std::vector<RestoreStep> creates;
  std::vector<RestoreStep> imports;
  // In the mouse's slot order, whatever the file's.
  for (auto slot_name : profile_names()) {
    const std::string slot(slot_name);
    auto it = wanted.find(slot);
    // A slot the backup lacks is passed over: it gets no step and appears in none of the lists, so
    // the mouse keeps it.
    if (it == wanted.end()) continue;
    auto there = present.find(slot);
    // A slot missing on the mouse needs two steps, the creation here and the import further down.
    // They go to separate lists so that all creations can precede all imports.
    if (there == present.end()) {
      plan.profiles_created.push_back(slot);
      creates.push_back(
          {"slot " + slot,
           {{"create_profile", Json{{"profile", slot}, {"currentProfile", "direct"}}}}});
    } else if (same_value(*it, *there)) {
      plan.profiles_unchanged.push_back(slot);
      // Skips the import, so an equal profile causes no write.
      continue;
    } else {
      plan.profiles_overwritten.push_back(slot);
    }
    imports.push_back(
        {"profile " + slot, {{"import_profile_config", Json{{"profile", slot}, {"bundle", *it}}}}});
  }

  const Json& macros = member_or_empty(document, "macros");
  const Json& stored = member_or_empty(mouse, "macros");
  std::vector<RestoreStep> writes;
  // In ascending order of the key text, as the all-macros text is written and read.
  std::map<std::string, const Json*> sorted;
  // Holds pointers into the document instead of copies, so the document must stay unchanged while
  // they are used. Text order puts "100" before "21" and "21" before "3".
  for (const auto& [key, pairs] : macros.items()) sorted.emplace(key, &pairs);
  for (const auto& [key, pairs] : sorted) {
    const std::string info = info_of(document, key);
    auto there = stored.find(key);
    // Steps and information block must both match. If the mouse has a block and the backup has
    // none, the texts differ and the macro counts as replaced.
    if (there != stored.end() && same_value(*pairs, *there) && info == info_of(mouse, key)) {
      plan.macros_unchanged.push_back(key);
      continue;
    }
    (there == stored.end() ? plan.macros_added : plan.macros_replaced).push_back(key);
    // The key must be a decimal number: stoul throws on text that does not start with one.
    const auto id = static_cast<unsigned>(std::stoul(key));
    Json definition{{"macroId", id}, {"operations", operations_of(*pairs)}};
    // The key is sent only when the backup holds a block; otherwise the command receives the
    // operations alone.
    if (!info.empty()) definition["macroInfoHex"] = info;
    writes.push_back(
        {"macro " + key,
         {{"set_macro_definition", Json{{"macroId", id}, {"definition", definition}}}}});
  }
  std::set<std::string> kept_sorted;
  for (const auto& [key, pairs] : stored.items()) {
    // Macros that only the mouse has are listed for the user but get no step, so a restore does
    // not delete them.
    if (!macros.contains(key)) kept_sorted.insert(key);
  }
  plan.macros_kept.assign(kept_sorted.begin(), kept_sorted.end());

  std::vector<RestoreStep> sensor;
  const Json& want_sensor = member_or_empty(document, "sensor");
  // A backup without sensor settings changes nothing. Otherwise the three members are read
  // directly below, so they must be present, as normalized_sensor makes sure.
  if (!want_sensor.empty() && !same_value(want_sensor, member_or_empty(mouse, "sensor"))) {
    plan.sensor_changed = true;
    // The lift mode first: it chooses the set of registers the parameters go to.
    sensor.push_back({"the sensor settings",
                      {{"set_sensor_lift_mode", Json{{"liftMode", want_sensor["liftMode"]}}},
                       {"set_sensor_params", Json{{"paramA", want_sensor["paramA"]},
                                                  {"paramB", want_sensor["paramB"]}}}}});
  }

  // The slots first (an import into a slot the mouse lacks is lost), the macros before the
  // assignments that play them.
  for (auto* part : {&creates, &writes, &imports, &sensor}) {
    // The order of this list is the order of writing. Steps are moved out, so the four lists are
    // not to be used afterwards.
    for (auto& step : *part) plan.steps.push_back(std::move(step));
  }
  return plan;
}

std::vector<std::string> describe_plan(const RestorePlan& plan) {
  std::vector<std::string> lines;
  auto line = [&](const std::string& label, const std::vector<std::string>& names) {
    // An empty group produces no line at all, while the sensor line at the end is written in
    // either case.
    if (!names.empty()) lines.push_back(label + ": " + joined(names));
  };
  // Macro IDs in the order of their numbers (3 before 21), as the Macros section lists them.
  auto macros = [&](const std::string& label, std::vector<std::string> ids) {
    std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
      // Comparing the length before the text orders decimal keys by number without converting
      // them: 3, 21, 100. This holds for keys without leading zeros.
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    line(label, ids);
  };
  line("Profiles created", plan.profiles_created);
  line("Profiles overwritten", plan.profiles_overwritten);
  line("Profiles unchanged", plan.profiles_unchanged);
  macros("Macros added", plan.macros_added);
  macros("Macros replaced", plan.macros_replaced);
  macros("Macros unchanged", plan.macros_unchanged);
  macros("Macros kept (not in the backup)", plan.macros_kept);
  lines.emplace_back(plan.sensor_changed ? "Sensor settings: changed"
                                         : "Sensor settings: unchanged");
  return lines;
}

Result<TakenBackup> take_mouse_backup(const CommandCaller& call) {
  TakenBackup taken;
  // Here and below, a failed command ends the backup with its error and no partial document is
  // returned. Only unreadable buttons and information blocks are let through, each with a warning.
  TAVRIK_ASSIGN_OR_RETURN(Json state, call("refresh_device_state", Json{{"profile", "direct"}}));
  const std::string model =
      model_without_link(state["device"].value("supportedName", std::string()));
  Json profiles = Json::object();
  for (auto slot_name : profile_names()) {
    const std::string slot(slot_name);
    const Json& listed = state["profiles"];
    // Walks the known slots and picks those the mouse lists, so the document has a fixed slot
    // order whatever order the mouse reports.
    if (std::find(listed.begin(), listed.end(), Json(slot)) == listed.end()) continue;
    TAVRIK_ASSIGN_OR_RETURN(Json bundle, call("export_profile_config", Json{{"profile", slot}}));
    for (const auto& mapping : bundle["buttonMappings"]) {
      // An object with read_error in place of a payload marks a button that could not be read. The
      // warnings are taken from the bundle as exported, before it is normalized.
      if (mapping["payload"].is_object() && mapping["payload"].contains("read_error")) {
        taken.warnings.push_back("Button " + mapping.value("button", std::string()) +
                                 (mapping.value("hypershift", false) ? " (hypershift)" : "") +
                                 " of profile " + slot +
                                 " could not be read; a restore leaves it as the mouse has it");
      }
    }
    if (bundle["profileInfoHex"].is_null()) {
      taken.warnings.push_back("The information block of profile " + slot +
                               " could not be read; a restore leaves it as the mouse has it");
    }
    TAVRIK_ASSIGN_OR_RETURN(Json normalized, normalized_bundle(bundle, slot));
    profiles[slot] = std::move(normalized);
  }
  TAVRIK_ASSIGN_OR_RETURN(Json ids, call("list_macros", Json::object()));
  // Sorted by key text before being copied into the document, which gives the order plan_restore
  // uses too.
  std::map<std::string, Json> macros;
  std::map<std::string, std::string> infos;
  for (const auto& id : ids) {
    TAVRIK_ASSIGN_OR_RETURN(Json definition, call("get_macro_definition", Json{{"macroId", id}}));
    const std::string key = std::to_string(id.get<unsigned>());
    Json pairs = Json::array();
    for (const auto& op : definition["operations"]) {
      pairs.push_back(Json::array({op["category"], op["payload"]}));
    }
    macros[key] = std::move(pairs);
    const Json& info = definition["macroInfoHex"];
    // Null and empty differ here: null means the block could not be read and earns a warning,
    // while an empty text means there is none and is left out silently.
    if (info.is_null()) {
      taken.warnings.push_back("The information block of macro " + key +
                               " could not be read; the backup holds its steps only");
    } else if (!info.get<std::string>().empty()) {
      infos[key] = info.get<std::string>();
    }
  }
  TAVRIK_ASSIGN_OR_RETURN(Json sensor_state, call("get_sensor_state", Json::object()));
  TAVRIK_ASSIGN_OR_RETURN(Json sensor, normalized_sensor(sensor_state));

  Json& document = taken.document;
  document["version"] = kMouseBackupVersion;
  document["model"] = model;
  document["profiles"] = std::move(profiles);
  document["macros"] = Json::object();
  for (auto& [key, pairs] : macros) document["macros"][key] = std::move(pairs);
  // The member is absent when no macro has a block; info_of then reads an empty text for each.
  if (!infos.empty()) {
    document["macroInfo"] = Json::object();
    for (auto& [key, hex] : infos) document["macroInfo"][key] = hex;
  }
  document["sensor"] = std::move(sensor);
  return taken;
}

std::string restore_stopped_text(const RestorePlan& plan, size_t failed, const std::string& error) {
  std::vector<std::string> done;
  std::vector<std::string> not_done;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    // `failed` must be a valid index into the steps. The failed step is kept out of both lists
    // because it gets its own wording below.
    if (i == failed) continue;
    (i < failed ? done : not_done).push_back(plan.steps[i].what);
  }
  return "Restoring " + plan.steps[failed].what + " failed: " + error +
         ". Restored: " + (done.empty() ? "nothing" : joined(done)) +
         ". Not restored: " + joined([&] {
           // With steps A, B and C and a failure at B, the text says A was restored, and lists "B
           // (may be partly written)" and C as not restored. A step can hold two commands, of
           // which the first may have gone through.
           std::vector<std::string> rest{plan.steps[failed].what + " (may be partly written)"};
           rest.insert(rest.end(), not_done.begin(), not_done.end());
           return rest;
         }()) +
         ".";
}

Status apply_restore_plan(const RestorePlan& plan, const CommandCaller& call) {
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    for (const auto& one : plan.steps[i].calls) {
      // Stops at the first failing command and undoes nothing: earlier steps stay on the mouse,
      // and the message says which. An empty plan sends nothing and succeeds.
      if (auto done = call(one.command, one.args); !done) {
        return fail(restore_stopped_text(plan, i, done.error()));
      }
    }
  }
  return ok_status();
}

}  // namespace tavrik
