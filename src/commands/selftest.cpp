// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/selftest.h"

#include <optional>
#include <string>
#include <vector>

#include "backend/device_parts/transport.h"
#include "codecs/text.h"
#include "commands/selftest_backup.h"
#include "commands/selftest_plan.h"
#include "commands/selftest_runner.h"

namespace tavrik {

namespace selftest {

namespace {

// ---- The write pass -----------------------------------------------------------------------

struct Context {
  std::string profile;
  std::string ctl;  // "tavrikctl --device PATH"
  // Stays empty when the backup is kept in memory; test_setting and verify_restored check for that
  // before offering it as a way back.
  std::string restore_command;
};

// Builds a line the user can paste into a shell: for delete_macro with macroId 3 it is ctl, then
// "call delete_macro", then the JSON arguments quoted as one word.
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
  // The whole record is kept, not just the part under test, so that the comparison after the
  // restore also notices a neighbouring field that the write changed.
  const Json original = s.record(*read);
  const Json was = s.part(original);
  // Without a different valid value there is nothing to test, so the setting is reported as
  // skipped before anything has been written.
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
    // The value read back comes from the answer to the write itself, which holds the same record
    // as the answer to the read; no separate read is sent here.
    detail = "Writing " + s.show(*value) + " failed: " + wrote.error();
  } else if (const Json got = s.part(s.record(*wrote)); !same(got, *value)) {
    verdict = "fail";
    detail = "Wrote " + s.show(*value) + ", read back " + s.show(got);
  }

  // Put the original back whatever happened: a failed write may still have taken effect.
  const Call restore_write = s.write(was);
  // Filled when the first try fails, even if the second succeeds, so that a restore that needed
  // two tries can be mentioned in the detail below.
  std::string first_error;
  auto restored = pass.restore(restore_write, &first_error);
  // Takes the record from the restoring write's answer, or from a fresh read when that write
  // failed. It stays empty when both fail, and the state is then reported as unknown.
  std::optional<Json> now;
  if (restored) {
    now = s.record(*restored);
  } else if (auto again = pass.restore(s.read)) {
    now = s.record(*again);
  }
  const bool put_back = restored && now && same(*now, original);
  if (!put_back) {
    // A setting left changed outweighs the result of the test itself: the verdict becomes fail
    // even if the test value was written and read back correctly. The earlier detail is kept in
    // front of the new text.
    verdict = "fail";
    std::string state = now ? differences(*now, original) : "unknown (it cannot be read)";
    const std::string problem =
        restored ? ""
                 : "putting it back failed twice: " + first_error + "; " + restored.error() + "; ";
    detail += (detail.empty() ? "" : ". ") + problem + "left changed: " + state;
    // Records what is left changed together with the command that undoes it: the single write for
    // this setting and, when a backup file exists, the command that restores everything from it.
    pass.left(s.capability + " is left changed: " + state,
              call_command(context, restore_write) +
                  (context.restore_command.empty()
                       ? std::string()
                       : "\nor put back everything from the backup: " + context.restore_command));
  } else if (verdict == "ok") {
    detail = s.show(was) + " -> " + s.show(*value) + " -> " + s.show(was);
  } else {
    // The detail already holds the reason here, since both branches that move the verdict away
    // from ok also fill it in.
    detail += "; put back as it was";
  }
  if (put_back && !first_error.empty()) {
    detail += " (put back at the second try; the first failed: " + first_error + ")";
  }
  pass.add(s.capability, test_write, verdict, started, detail);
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
  // A successful write answers with the list of macro ids, so that answer is used directly. After
  // a failed write the list is asked for, because the macro may have been stored all the same.
  auto listed = wrote ? Result<Json>(*wrote) : pass.restore(Call{"list_macros", Json::object()});
  // An unreadable list counts as stored: deleting is then attempted rather than leaving a test
  // macro behind unnoticed.
  bool stored = !listed || std::find(listed->begin(), listed->end(), Json(id)) != listed->end();
  Result<Json> after = listed;
  if (stored) after = pass.restore(remove);
  // The id list must match the one taken before the write. With ids 1 and 2 before and test id 3,
  // the write should give 1, 2, 3 and the delete 1, 2 again; a leftover 3 or a lost 2 both fail.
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

// Compares what the write pass touched with the backup.
void verify_restored(Pass& pass, const Context& context, const Json& backup) {
  const uint64_t started = pass.now();
  const Call export_call{"export_profile_config", {{"profile", context.profile}}};
  std::vector<std::string> differing;
  if (auto bundle = pass.run(export_call)) {
    // These four parts of the bundle are compared one by one so that the report can name the part
    // that differs.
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
  const Call backup_call{"export_profile_config", {{"profile", options.profile}}};
  // A mouse simulated inside this process (the demo) has no later to restore it in: its
  // platform has no state directory, the backup stays in memory, and no file is written.
  const std::string dir =
      !options.backup_dir.empty() ? options.backup_dir : state.platform().state_dir.value_or("");
  auto backup = write_backup(pass, options, device, dir, state.platform().clock->wall_ms());
  // Nothing has been written to the mouse up to here. Without a complete backup the pass ends,
  // because there would be nothing to restore from.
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
    // Set before the first test runs, so that each later failure message can include it.
    context.restore_command = context.ctl + " selftest --restore " + shell_quote(backup->path);
    report.restoreCommand = context.restore_command;
    pass.add("Backup before writing", backup_call, "ok", started, "Written to " + backup->path);
  }

  std::vector<Setting> settings = basic_settings(options.profile);
  // The regions come from the backup just taken, so the lighting tests cover the LED regions that
  // the profile reported.
  for (auto& s : lighting_settings(options.profile, backup->document["bundle"]["led"]["regions"])) {
    settings.push_back(std::move(s));
  }
  settings.push_back(lift_mode_setting());
  settings.push_back(button_setting(options.profile, false));
  settings.push_back(button_setting(options.profile, true));
  for (const auto& s : settings) {
    // A stop is honoured between settings; test_setting has by then tried to put its own setting
    // back.
    if (pass.stop_requested()) return pass.note_stop(s.capability);
    test_setting(pass, context, s);
  }
  if (pass.stop_requested()) return pass.note_stop("the macro");
  if (backup->test_macro_id) {
    test_macro_slot(pass, context, *backup->test_macro_id, backup->document["macroIds"]);
  } else {
    pass.add("Macro at an unused id", Call{"list_macros", Json::object()}, "skipped", pass.now(),
             "Every macro id is in use");
  }
  if (pass.stop_requested()) return;
  verify_restored(pass, context, backup->document);
}

}  // namespace

}  // namespace selftest

Result<SelfTestReport> run_self_test(AppState& state, const SelfTestOptions& options) {
  TAVRIK_ASSIGN_OR_RETURN(const DeviceSummary device, selftest::connected_summary(state));
  SelfTestReport report;
  report.write = options.write;
  selftest::Pass pass(state, report);
  // read_pass gives false when it was stopped, and the write pass is then not started.
  if (selftest::read_pass(pass) && options.write) {
    // Catches a stop requested after the read pass finished, before the backup is begun.
    if (pass.stop_requested()) {
      pass.note_stop("the write pass");
    } else {
      selftest::write_pass(pass, state, options, device, report);
    }
  }
  // Runs after both passes, once their results are in the report.
  report.settle();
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
