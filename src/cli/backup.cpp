// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl backup and restore: the whole mouse in one YAML file. Each profile is written
// as the Profile YAML writes it and the macros as the All macros YAML does, so the file is
// the page's too; a restore shows what it changes and asks before it writes.
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>

#include "cli.h"
#include "codecs/hex_text.h"
#include "codecs/json.h"
#include "codecs/utf8.h"
#include "codecs/value_maps.h"
#include "commands/mouse_backup.h"
#include "yaml_json.h"

namespace tavrik::cli {

namespace {

// The document a backup file holds, checked whole before anything is sent: the version,
// the model, each profile as a profile bundle, each macro as an import would take it, and
// the sensor settings. Errors name the key, and the YAML reader's the line.
Result<Json> read_backup(const std::string& text) {
  auto value = read_yaml(text);
  if (!value) return fail("Could not parse the backup YAML: " + value.error());
  const Json& file = *value;
  TAVRIK_RETURN_IF_ERROR(check_backup_version(file));
  Json document{{"version", file["version"]}};
  if (!file.contains("model") || !file["model"].is_string()) {
    return fail("The backup names no model (a model key with the mouse's name)");
  }
  document["model"] = file["model"];

  const Json& profiles = file.value("profiles", Json());
  if (!profiles.is_object()) return fail("profiles must be a mapping from profile names");
  document["profiles"] = Json::object();
  for (const auto& [slot, bundle] : profiles.items()) {
    auto names = profile_names();
    if (std::find(names.begin(), names.end(), slot) == names.end()) {
      std::string listed;
      for (auto name : names) listed += (listed.empty() ? "" : ", ") + std::string(name);
      return fail("profiles." + slot + ": not a profile (one of: " + listed + ")");
    }
    auto normalized = normalized_bundle(bundle, slot);
    if (!normalized) return fail("profiles." + slot + ": " + normalized.error());
    document["profiles"][slot] = std::move(normalized).value();
  }
  if (!document["profiles"].contains("direct")) return fail("profiles holds no direct profile");

  const Json& macros = file.value("macros", Json());
  if (!macros.is_object()) {
    return fail("macros must be a mapping from macro IDs to operations (the All macros YAML)");
  }
  std::map<std::string, Json> sorted;
  for (const auto& [key, pairs] : macros.items()) {
    auto id = macro_id_from_key(key);
    if (!id) return fail("macros." + key + ": not a macro ID (a decimal number from 0 to 65535)");
    auto operations = operations_from_value(pairs);
    if (!operations) return fail("macros." + key + ": " + operations.error());
    if (auto refused = check_macro_steps(*operations); !refused) {
      return fail("macros." + key + ": " + refused.error());
    }
    Json written = Json::array();
    for (const auto& op : *operations) {
      written.push_back(Json::array({op["category"], op["payload"]}));
    }
    if (!sorted.emplace(std::to_string(*id), std::move(written)).second) {
      return fail("macros." + key + ": macro " + std::to_string(*id) + " is given twice");
    }
  }
  document["macros"] = Json::object();
  for (auto& [key, pairs] : sorted) document["macros"][key] = std::move(pairs);

  if (file.contains("macroInfo") && !file["macroInfo"].is_null()) {
    const Json& infos = file["macroInfo"];
    if (!infos.is_object()) return fail("macroInfo must be a mapping from macro IDs to hex text");
    Json kept = Json::object();
    for (const auto& [key, hex] : infos.items()) {
      auto id = macro_id_from_key(key);
      if (!id || !sorted.contains(std::to_string(*id))) {
        return fail("macroInfo." + key + ": no macro of the backup has this ID");
      }
      if (!hex.is_string() || !parse_hex_bytes(hex.get<std::string>())) {
        return fail("macroInfo." + key + ": must be hexadecimal text");
      }
      if (!hex.get<std::string>().empty()) kept[std::to_string(*id)] = hex;
    }
    if (!kept.empty()) document["macroInfo"] = std::move(kept);
  }

  auto sensor = normalized_sensor(file.value("sensor", Json()));
  if (!sensor) return fail(sensor.error());
  document["sensor"] = std::move(sensor).value();
  return document;
}

// The file written whole or not at all: a temporary file beside it, renamed over it, so an
// interrupted backup never leaves half a file where a good one was. A symbolic link at the
// path is replaced, never followed.
Status write_file_atomically(const std::string& path, const std::string& text) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail("it is a folder");
  GError* error = nullptr;
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0600, &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail(message);
  }
  return ok_status();
}

// Asks on the terminal whether to go on; true for "y" or "yes".
bool confirmed() {
  std::cerr << "Restore these changes to the mouse? [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

}  // namespace

int run_backup(Session& session, const Words& words) {
  if (words.size() != 1) return wrong_arguments("backup");
  const std::string& target = words[0];
  auto taken = take_mouse_backup(
      [&](std::string_view name, const Json& args) { return session.call(name, args); });
  if (!taken) return report(taken.error());
  for (const auto& warning : taken->warnings) std::cerr << escape_for_terminal(warning) << '\n';
  auto text = write_yaml(taken->document, key_comment);
  if (!text) return report("Could not serialize the backup: " + text.error());
  if (target == "-") {
    std::cout << *text << std::flush;
    return std::cout ? kExitOk : failure("could not write to standard output");
  }
  if (auto written = write_file_atomically(target, *text); !written) {
    return report("Could not write the backup to " + target + ": " + written.error());
  }
  const Json& document = taken->document;
  std::string slots;
  for (const auto& [slot, bundle] : document["profiles"].items()) {
    slots += (slots.empty() ? "" : ", ") + slot;
  }
  std::cerr << "Backed up the " << escape_for_terminal(document["model"].get<std::string>())
            << " to " << escape_for_terminal(target) << ": profiles " << slots << "; "
            << document["macros"].size() << " macros; the sensor "
            << "settings.\n";
  return kExitOk;
}

int run_restore(Session& session, const Words& words) {
  if (words.size() != 1) return wrong_arguments("restore");
  const std::string& source = words[0];
  auto text = imported_file_text(source);
  if (!text) return report(text.error() + "; nothing was restored");
  auto document = read_backup(*text);
  if (!document) {
    return report("Cannot restore " + source + ": " + document.error() + "; nothing was restored");
  }
  const CommandCaller call = [&](std::string_view name, const Json& args) {
    return session.call(name, args);
  };
  auto mouse = take_mouse_backup(call);
  if (!mouse) {
    return report("Could not read the mouse: " + mouse.error() + "; nothing was restored");
  }
  if (auto fits = check_backup_model(*document, mouse->document); !fits) {
    return report("Cannot restore " + source + ": " + fits.error() + "; nothing was restored");
  }
  const RestorePlan plan = plan_restore(*document, mouse->document);
  std::cout << "Restoring " << escape_for_terminal(source) << " onto the "
            << escape_for_terminal((*document)["model"].get<std::string>()) << ":\n";
  for (const auto& line : describe_plan(plan)) std::cout << "  " << line << '\n';
  std::cout << std::flush;
  if (plan.empty()) {
    std::cout << "The mouse already holds everything in the backup; nothing to restore.\n";
    return kExitOk;
  }
  if (!session.options().yes) {
    if (!isatty(STDIN_FILENO)) {
      return usage_error(
          "restore asks for confirmation on a terminal; without one, add --yes (nothing was "
          "restored)");
    }
    if (!confirmed()) {
      std::cerr << "Nothing was restored.\n";
      return kExitFailure;
    }
  }
  if (auto applied = apply_restore_plan(plan, call); !applied) return report(applied.error());
  // What the mouse reads back is what counts: a write it took and dropped is not restored.
  auto after = take_mouse_backup(call);
  if (!after) return report("Restored, but the mouse could not be read back: " + after.error());
  const RestorePlan left = plan_restore(*document, after->document);
  if (!left.empty()) {
    std::string differs;
    for (const auto& step : left.steps) differs += (differs.empty() ? "" : ", ") + step.what;
    return report("Written, but the mouse reads back differently for: " + differs);
  }
  std::cout << "Restored; the mouse now holds what the backup holds.\n";
  return kExitOk;
}

}  // namespace tavrik::cli
