// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/selftest_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "backend/clock.h"
#include "backend/device_parts/dpi.h"
#include "backend/posix_file.h"
#include "backend/profile_bundle.h"
#include "codecs/button_mapping.h"
#include "codecs/hex_text.h"
#include "codecs/json_read.h"
#include "codecs/macro_codec.h"
#include "codecs/value_maps.h"
#include "commands/arg_values.h"
#include "commands/selftest.h"

#ifndef TAVRIK_VERSION
#define TAVRIK_VERSION "unknown"
#endif

namespace tavrik {

namespace selftest {

namespace {

constexpr size_t kMaxBackupBytes = size_t{16} * 1024 * 1024;

// The lowest macro id not in `ids`, from 1.
std::optional<uint16_t> unused_macro_id(const Json& ids) {
  std::set<int> used;
  for (const auto& id : ids) used.insert(id.get<int>());
  // The counter is an int on purpose: a uint16_t would wrap from 65535 to 0, and the condition
  // would never end the loop.
  for (int id = 1; id <= 0xFFFF; ++id) {
    if (!used.contains(id)) return static_cast<uint16_t>(id);
  }
  return std::nullopt;
}

// Creates each missing parent in turn: for "/a/b" it makes "/a", then "/a/b". The search starts
// one past the last slash, so the leading slash is not tried as a folder of its own.
Status make_directories(const std::string& path) {
  std::string partial;
  size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    partial = path.substr(0, at);
    if (partial.empty()) continue;
    // EEXIST is accepted whatever stands at that path; if it is not a folder, the open with
    // O_DIRECTORY in open_backup_dir fails.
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
  // The open descriptor is examined, not the path, so the owner and mode checked belong to the
  // very folder that is handed back, even if the path is replaced meanwhile.
  if (::fstat(fd->get(), &st) != 0) {
    return fail("Could not open " + dir + ": " + system_error_text(errno));
  }
  if (st.st_uid != ::geteuid()) {
    return fail("The backup folder " + dir + " belongs to another user");
  }
  // Looks at the write bits of group and others: mode 0755 passes and 0775 is refused. Read
  // permission on the folder is accepted, as the backup file itself is created with 0600.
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
  // Tries stem.json, then stem-2.json up to stem-99.json, so that two backups with the same time
  // in their names both survive.
  for (int n = 1; n < 100; ++n) {
    const std::string name = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json";
    const std::string path = dir + "/" + name;
    // O_EXCL makes creation fail if the name exists, which also closes the gap between checking
    // for a name and taking it. The file is opened through the checked folder's descriptor rather
    // than by its full path.
    const UniqueFd file(
        open_retrying(folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (file.get() < 0) {
      // A taken name moves on to the next number; another error would not be cured by a different
      // name and ends the attempt.
      if (errno == EEXIST) continue;
      return fail("Could not create " + path + ": " + system_error_text(errno));
    }
    Status written = write_all(file.get(), text);
    // The data is flushed to disk before success is reported, because the write pass starts
    // changing the mouse as soon as this returns. The flush is skipped if the write already
    // failed, which keeps that first error.
    if (written && ::fsync(file.get()) != 0) written = fail(system_error_text(errno));
    if (!written) {
      ::unlinkat(folder.get(), name.c_str(), 0);
      return fail("Could not write " + path + ": " + written.error() + "; it was removed");
    }
    return path;
  }
  return fail("Could not create a backup file in " + dir);
}

}  // namespace

// Writes the backup to `dir`, or keeps it in memory only when `dir` is empty.
Result<Backup> write_backup(Pass& pass, const SelfTestOptions& options, const DeviceSummary& device,
                            const std::string& dir, uint64_t now_ms) {
  const Json p = options.profile;
  TAVRIK_ASSIGN_OR_RETURN(Json bundle, pass.run(Call{"export_profile_config", {{"profile", p}}}));
  TAVRIK_ASSIGN_OR_RETURN(Json sensor, pass.run(Call{"get_sensor_state", Json::object()}));
  TAVRIK_ASSIGN_OR_RETURN(Json ids, pass.run(Call{"list_macros", Json::object()}));
  Json macros = Json::array();
  // Reads the definitions in the order of the id list, so the two arrays in the document
  // correspond entry by entry.
  for (const auto& id : ids) {
    TAVRIK_ASSIGN_OR_RETURN(Json definition,
                            pass.run(Call{"get_macro_definition", {{"macroId", id}}}));
    macros.push_back(std::move(definition));
  }
  Backup backup;
  // Must come before the document is built, since ids is moved into it.
  backup.test_macro_id = unused_macro_id(ids);
  backup.document = Json{
      {"kind", "tavrik self-test backup"},
      {"tavrik", TAVRIK_VERSION},
      {"createdAt", utc_text(now_ms, kUtcIso8601)},
      {"device",
       {{"path", device.path}, {"productId", device.productId}, {"model", device.supportedName}}},
      {"profile", options.profile},
      {"bundle", std::move(bundle)},
      {"sensor", std::move(sensor)},
      {"macroIds", std::move(ids)},
      {"macros", std::move(macros)},
      {"testMacroId", backup.test_macro_id ? Json(*backup.test_macro_id) : Json()}};
  // The path is still empty here, which is how write_pass recognises a backup kept in memory.
  if (dir.empty()) return backup;
  TAVRIK_ASSIGN_OR_RETURN(backup.path,
                          write_new_file(dir, "selftest-backup-" + utc_text(now_ms, kUtcCompact),
                                         backup.document.dump(2) + "\n"));
  return backup;
}

}  // namespace selftest

// Works from the outside in: the profile name, the shape of the bundle, its values, then the
// sensor settings and macros. It stops at the first bad value. It expects sensor to be an object
// and macros an array, which parse_self_test_backup has established before calling it.
Status check_self_test_backup(const Json& backup) {
  // Builds an error that begins with the field's path in the document, so that the user can find
  // the value in the file.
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
  // This settles the structure and the types; the checks below deal with whether the values are
  // ones the mouse takes.
  TAVRIK_ASSIGN_OR_RETURN(const ProfileConfigBundle bundle,
                          ProfileConfigBundle::from_json(*bundle_json, "bundle"));

  const BasicSettings& basic = bundle.basic;
  if (auto mode = scroll_mode_value(basic.scrollMode); !mode) {
    return at("bundle.basic.scrollMode", mode.error());
  }
  // Uses the list of values held for the set_polling_rate command, so the backup is judged by the
  // same table. The pointer is dereferenced unchecked: renaming the command or its argument there
  // means changing this line too.
  const ArgValues& polling = *arg_values("set_polling_rate", "pollingRateMs");
  // The table holds its values as text, so the number is turned into text before it is looked up.
  const std::string interval = std::to_string(basic.pollingRateMs);
  if (std::find(polling.values.begin(), polling.values.end(), interval) == polling.values.end()) {
    return at("bundle.basic.pollingRateMs", not_one_of(polling.what, interval, polling.values));
  }
  const std::string dpi_range = "a DPI value is from 100 to 25600";
  // Both axes are checked, since X and Y can differ.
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
  // The active stage counts from 1: with three stages 1, 2 and 3 pass, while 0 and 4 are refused.
  // The check comes after the one on the number of stages, so the list is not empty here.
  if (basic.activeDpiStage == 0 || basic.activeDpiStage > basic.dpiStages.size()) {
    return at("bundle.basic.activeDpiStage", "must be one of the stages, counted from 1");
  }

  for (size_t i = 0; i < bundle.buttonMappings.size(); ++i) {
    ButtonMappingState mapping = bundle.buttonMappings[i];
    // Stand-ins for buttons the export could not read are skipped by the import.
    if (json_read::member(mapping.payload, "read_error")) continue;
    // The assignment is judged for the backup's own profile, whatever profile the entry names.
    // This changes a copy; the document stays as it was read.
    mapping.profile = profile->get<std::string>();
    // Encoding serves as the check and the record is dropped: an assignment that cannot be encoded
    // could not be written either.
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
  // The block is optional. It is checked for being readable hex, not for what the bytes hold.
  if (bundle.profileInfoHex) {
    if (auto block = parse_hex_bytes(*bundle.profileInfoHex); !block) {
      return at("bundle.profileInfoHex", block.error());
    }
  }

  // A backup without a lift mode is accepted; one that is present must be a known name.
  if (const Json* lift = json_read::member(backup["sensor"], "liftMode")) {
    if (!lift->is_string()) return at("sensor.liftMode", "must be a lift mode name");
    if (auto mode = lift_mode_by_name(lift->get<std::string>()); !mode) {
      return at("sensor.liftMode", mode.error());
    }
  }
  // Gives no value for something that is not an integer or does not fit 16 bits, such as "5" or
  // 65536.
  const auto macro_id = [](const Json& id) { return json_read::integer<uint16_t>(id); };
  if (const Json* ids = json_read::member(backup, "macroIds")) {
    if (!ids->is_array() || !std::all_of(ids->begin(), ids->end(), [&](const Json& id) {
          return macro_id(id).has_value();
        })) {
      return at("macroIds", "must be a list of macro ids (0 to 65535)");
    }
  }
  // Null is valid: write_backup stores it when no macro id was free for the test.
  if (const Json* id = json_read::member(backup, "testMacroId"); id && !id->is_null()) {
    if (!macro_id(*id)) return at("testMacroId", "must be a macro id (0 to 65535) or null");
  }
  const Json& macros = backup["macros"];
  for (size_t i = 0; i < macros.size(); ++i) {
    const std::string field = json_read::index("macros", i);
    TAVRIK_ASSIGN_OR_RETURN(const MacroDefinition definition,
                            MacroDefinition::from_json(macros[i], field));
    // As with the buttons, a trial encoding shows whether the operations can be stored; its bytes
    // are not used.
    if (auto bytes = encode_macro_function(definition.operations); !bytes) {
      return at(field + ".operations", bytes.error());
    }
  }
  return ok_status();
}

Result<Json> parse_self_test_backup(std::string_view text, const std::string& path) {
  auto parsed = parse_json_input(text);
  if (!parsed) return fail(path + " " + parsed.error());
  Json backup = std::move(parsed).value();
  // The order matters: the object test comes first because the key lookups after it need an
  // object, and each key is tested for presence before its type is looked at. A file that fails
  // here is reported as not being a backup at all, rather than as one with a bad value.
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
  return backup;
}

Result<Json> read_self_test_backup(const std::string& path) {
  // Without blocking: a path naming a pipe or a device must not hang the command.
  auto file = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file) return fail("Could not open " + path + ": " + file.error());
  struct stat st;
  // Examines the opened file rather than the path, so what is checked is what is read. Pipes,
  // devices and folders are turned away here.
  if (::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail(path + " is not a tavrik self-test backup");
  }
  // Asks for one byte more than the limit, so that a file of exactly 16 MiB (16777216 bytes) is
  // accepted while a longer one shows itself by the extra byte, without being read whole.
  auto text = read_up_to(file->get(), selftest::kMaxBackupBytes + 1);
  if (!text) return fail("Could not read " + path + ": " + text.error());
  if (text->size() > selftest::kMaxBackupBytes) {
    return fail(path + " is too large for a self-test backup");
  }
  return parse_self_test_backup(*text, path);
}

}  // namespace tavrik
