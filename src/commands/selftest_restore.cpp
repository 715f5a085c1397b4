// SPDX-License-Identifier: GPL-3.0-or-later
// Puts back what a write pass's backup file holds.
#include <algorithm>
#include <string>

#include "commands/selftest.h"
#include "commands/selftest_backup.h"
#include "commands/selftest_runner.h"

namespace tavrik {

using selftest::Call;
using selftest::compact;
using selftest::connected_summary;
using selftest::Pass;
using selftest::same;
using selftest::verdict_of;

// Replays a backup onto the connected mouse: first the profile, then the lift-off mode, then the
// macros. A missing connection, an unreadable file or another model ends it with an error before
// anything is written. From then on a failing step is added to the report as a check and the
// remaining steps still run. All calls go through Pass::restore, which ignores stop requests, and
// settle draws the verdict once the last step is in.
Result<SelfTestReport> restore_self_test_backup(AppState& state, const std::string& path) {
  TAVRIK_ASSIGN_OR_RETURN(const DeviceSummary device, connected_summary(state));
  TAVRIK_ASSIGN_OR_RETURN(const Json backup, read_self_test_backup(path));
  // A backup with no device entry skips this comparison. An entry without a product id yields
  // null, which matches no id, and is refused.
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
    // first_error is filled only when a second try was made, so empty means that the first try
    // settled it, either way.
    if (!first_error.empty()) {
      detail += answer ? " at the second try; the first failed: " + first_error
                       : " (the first try failed: " + first_error + ")";
    }
    if (!note.empty()) detail += " (" + note + ")";
    pass.add(capability, call, answer ? "ok" : verdict_of(answer.error()), started, detail);
  };
  step("Profile " + *report.profile,
       Call{"import_profile_config", {{"profile", backup["profile"]}, {"bundle", bundle}}});
  // The lift mode is written only when the backup holds one.
  if (backup["sensor"].contains("liftMode")) {
    step("Lift-off mode",
         Call{"set_sensor_lift_mode", {{"liftMode", backup["sensor"]["liftMode"]}}});
  }
  // Macros: the test's own one goes, the backed-up ones come back where they differ.
  if (auto ids = pass.restore(Call{"list_macros", Json::object()})) {
    const Json test_id = backup.value("testMacroId", Json());
    const Json& before = backup.value("macroIds", Json::array());
    // An id that was in use before the test belongs to a macro of the user's, so it is not deleted
    // here but left to the loop below.
    const bool was_there = std::find(before.begin(), before.end(), test_id) != before.end();
    if (!test_id.is_null() && !was_there &&
        std::find(ids->begin(), ids->end(), test_id) != ids->end()) {
      step("Macro " + compact(test_id) + " written by the self-test",
           Call{"delete_macro", {{"macroId", test_id}}});
    }
  } else {
    // Without the list the test's macro cannot be looked for, but the backed-up macros are still
    // compared and written below. Taking the start time here makes the check's duration about
    // zero.
    pass.add("Macro list", Call{"list_macros", Json::object()}, verdict_of(ids.error()), pass.now(),
             ids.error());
  }
  for (const auto& definition : backup["macros"]) {
    // An entry without an id names no macro to write to.
    if (!definition.is_object() || !definition.contains("macroId")) continue;
    const Json& id = definition["macroId"];
    // One try is enough, as a failed read merely leads to the macro being written again.
    auto current = pass.restore(Call{"get_macro_definition", {{"macroId", id}}}, nullptr, false);
    // Only the operations decide whether a macro is rewritten. If the backup has none, null is
    // compared, which equals no list.
    if (current && same((*current)["operations"], definition.value("operations", Json()))) continue;
    step("Macro " + compact(id),
         Call{"set_macro_definition", {{"macroId", id}, {"definition", definition}}},
         current ? "it differed from the backup" : "reading it failed: " + current.error());
  }
  report.settle();
  return report;
}

}  // namespace tavrik
