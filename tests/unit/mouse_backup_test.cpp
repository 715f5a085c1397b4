// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/mouse_backup.h"

#include <gtest/gtest.h>

#include "demo/demo.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::SimulatedSetup;

// A small document: profiles by slot (each a stand-in bundle), macros by key, the sensor.
Json document(Json profiles, Json macros,
              Json sensor = {{"liftMode", "none"},
                             {"paramA", {1, 2, 3, 4, 5, 6, 7, 8}},
                             {"paramB", Json::array()}}) {
  // Version and model are fixed here, so two documents from this helper can differ only in
  // profiles, macros and sensor. There is no macroInfo key; a test that wants information blocks
  // adds it to the result, as with_info does below.
  return {{"version", 1},
          {"model", "Razer Basilisk V3 Pro"},
          {"profiles", std::move(profiles)},
          {"macros", std::move(macros)},
          {"sensor", std::move(sensor)}};
}

// One number serves both axes, so two bundles are equal exactly when their dpi is: bundle(400)
// against bundle(1600) is an overwritten profile, bundle(400) twice an unchanged one.
Json bundle(int dpi) { return {{"basic", {{"dpiXy", {dpi, dpi}}}}, {"led", {{"regions", {}}}}}; }
// The explicit Json::array calls matter: nlohmann reads a braced list of pairs that start with a
// string as an object, so plain braces would give {"keyboard": ...} instead of a list of
// [category, payload] steps.
Json steps(int key) {
  return Json::array({Json::array({"keyboard", {{"is_up", false}, {"key", key}}})});
}

// Flattens the plan to one line per call, so a comparison pins both the order of the steps and the
// order of the calls inside each. A step with two calls shows up twice under the same name, as the
// sensor settings do.
std::vector<std::string> step_names(const RestorePlan& plan) {
  std::vector<std::string> names;
  for (const auto& step : plan.steps) {
    for (const auto& call : step.calls) names.push_back(step.what + ": " + call.command);
  }
  return names;
}

TEST(MouseBackupPlan, ChangesWhatDiffersInOrderAndKeepsWhatTheFileLeavesOut) {
  // The state every case is compared with: two slots and macros 1, 2 and 7. Macro 7 is the one the
  // files below leave out to show that it is kept.
  const Json mouse = document({{"direct", bundle(800)}, {"red", bundle(400)}},
                              {{"1", steps(4)}, {"2", steps(5)}, {"7", steps(9)}});
  // The field lines is what describe_plan must tell the user, steps what step_names must find in
  // the plan; an empty steps also means that plan.empty() must hold.
  struct Case {
    const char* name;
    Json file;
    std::vector<std::string> lines;
    std::vector<std::string> steps;
  };
  Json reordered = mouse;
  // The same values with their keys in another order (a file read back) change nothing.
  reordered["profiles"]["red"] = {{"led", {{"regions", {}}}}, {"basic", {{"dpiXy", {400, 400}}}}};
  // Only the lift mode differs, yet both sensor commands are expected: the sensor settings are
  // restored as a whole, not value by value.
  Json other_sensor = mouse;
  other_sensor["sensor"]["liftMode"] = "asym_12";
  // Macro 2 keeps the same steps and gains only an information block that the mouse's document
  // lacks. That alone must move it from unchanged to replaced.
  Json with_info = mouse;
  with_info["macroInfo"] = {{"2", "beef"}};
  // In the second case the file names cyan before white, but white is expected first, so neither
  // file order nor the alphabet decides. Both slots are created first, then macros are written,
  // then profiles imported. Macro 1 matches, 2 holds key 7 instead of 5, 10 is new and 7 is kept.
  // In the last case the file leaves out red, and the plan neither touches nor mentions it.
  const Case cases[] = {
      {"the same",
       reordered,
       {"Profiles unchanged: direct, red", "Macros unchanged: 1, 2, 7",
        "Sensor settings: unchanged"},
       {}},
      {"a slot the mouse lacks is created before anything is written",
       document({{"direct", bundle(800)},
                 {"red", bundle(400)},
                 {"cyan", bundle(3200)},
                 {"white", bundle(100)}},
                {{"1", steps(4)}, {"10", steps(6)}, {"2", steps(7)}}),
       {"Profiles created: white, cyan", "Profiles unchanged: direct, red", "Macros added: 10",
        "Macros replaced: 2", "Macros unchanged: 1", "Macros kept (not in the backup): 7",
        "Sensor settings: unchanged"},
       {"slot white: create_profile", "slot cyan: create_profile", "macro 10: set_macro_definition",
        "macro 2: set_macro_definition", "profile white: import_profile_config",
        "profile cyan: import_profile_config"}},
      {"an overwritten profile and the sensor, lift mode first",
       other_sensor,
       {"Profiles unchanged: direct, red", "Macros unchanged: 1, 2, 7", "Sensor settings: changed"},
       {"the sensor settings: set_sensor_lift_mode", "the sensor settings: set_sensor_params"}},
      {"a macro whose information block differs is written with it",
       with_info,
       {"Profiles unchanged: direct, red", "Macros replaced: 2", "Macros unchanged: 1, 7",
        "Sensor settings: unchanged"},
       {"macro 2: set_macro_definition"}},
      {"a profile that differs",
       document({{"direct", bundle(1600)}}, Json::object()),
       {"Profiles overwritten: direct", "Macros kept (not in the backup): 1, 2, 7",
        "Sensor settings: unchanged"},
       {"profile direct: import_profile_config"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The wanted state comes first, the present state second. Swapping them would plan the way
    // from the file to the mouse.
    const RestorePlan plan = plan_restore(c.file, mouse);
    EXPECT_EQ(describe_plan(plan), c.lines);
    EXPECT_EQ(step_names(plan), c.steps);
    EXPECT_EQ(plan.empty(), c.steps.empty());
  }
  // The written macro carries its steps and its information block under the key's ID.
  const RestorePlan plan = plan_restore(with_info, mouse);
  // The document's key "2" becomes the number 2, both beside the definition and inside it, and
  // each [category, payload] pair becomes an object with those two names. Key 5 comes from
  // steps(5).
  EXPECT_EQ(plan.steps.at(0).calls.at(0).args,
            (Json{{"macroId", 2},
                  {"definition",
                   {{"macroId", 2},
                    {"operations",
                     {{{"category", "keyboard"}, {"payload", {{"is_up", false}, {"key", 5}}}}}},
                    {"macroInfoHex", "beef"}}}}));
}

// Macro keys are strings, and as text "21" sorts before "3" and "100" before "7". The plan is
// filled by hand in that text order, so the numeric order in the output can only come from
// describe_plan.
TEST(MouseBackupPlan, NamesMacrosInTheOrderOfTheirNumbers) {
  RestorePlan plan;
  plan.macros_added = {"1", "21", "3"};
  plan.macros_kept = {"100", "7"};
  // Groups with no entries get no line, while the sensor line is there even for a plan that leaves
  // the sensor alone.
  EXPECT_EQ(
      describe_plan(plan),
      (std::vector<std::string>{"Macros added: 1, 3, 21", "Macros kept (not in the backup): 7, 100",
                                "Sensor settings: unchanged"}));
}

TEST(MouseBackupChecks, RefuseAnotherModelANewerVersionAndNoVersion) {
  const Json mouse = {{"model", "Razer Basilisk V3 Pro"}};
  struct Case {
    Json file;
    const char* error;  // nullptr: accepted
  };
  // A version must be the number 1: the string "1" and 0 are unsupported, 2 is reported as newer
  // with advice to update. Without the key, or when the file is an array and cannot have one, the
  // file is not taken for a backup at all.
  const Case cases[] = {
      {{{"version", 1}, {"model", "Razer Basilisk V3 Pro"}}, nullptr},
      {{{"version", 2}, {"model", "Razer Basilisk V3 Pro"}},
       "This backup was written by a newer tavrik (backup version 2); this tavrik reads version 1 "
       "only: update tavrik to restore it"},
      {{{"version", "1"}}, "Unsupported backup version \"1\" (this tavrik reads version 1)"},
      {{{"version", 0}}, "Unsupported backup version 0 (this tavrik reads version 1)"},
      {{{"model", "Razer Basilisk V3 Pro"}},
       "This is not a tavrik backup of the whole mouse: it has no version key"},
      {Json::array(), "This is not a tavrik backup of the whole mouse: it has no version key"},
      {{{"version", 1}, {"model", "Razer Basilisk V3"}},
       "This backup is of a Razer Basilisk V3, not of this Razer Basilisk V3 Pro: the settings of "
       "one model do not fit another"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.dump());
    Status checked = check_backup_version(c.file);
    // The model is compared only once the version has passed, so a file failing both checks would
    // report its version.
    if (checked) checked = check_backup_model(c.file, mouse);
    if (c.error) {
      // A failed ASSERT leaves the whole test, not just this case, which keeps error() from being
      // read on a success.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.error);
    } else {
      EXPECT_TRUE(checked) << checked.error();
    }
  }
  // The mouse is one model on the cable and through the receiver.
  EXPECT_EQ(model_without_link("Razer Basilisk V3 Pro (wireless)"), "Razer Basilisk V3 Pro");
  EXPECT_EQ(model_without_link("Razer Basilisk V3 Pro (wired)"), "Razer Basilisk V3 Pro");
  EXPECT_EQ(model_without_link("Razer Basilisk V3"), "Razer Basilisk V3");
}

TEST(MouseBackupSensor, TakesTheSettingsARestoreWritesAndRefusesBrokenOnes) {
  // What a reading of the sensor may hold. The keys sensorEnabled, deviceMode and retrievedCalib
  // are absent from the normalized result, so they cannot make two backups differ.
  const Json read = {{"liftMode", "config2"},
                     {"sensorEnabled", true},
                     {"deviceMode", "normal"},
                     {"retrievedCalib", {0, 0, 0, 0, 0, 0, 0, 0}},
                     {"paramA", {1, 2, 3, 4, 5, 6, 7, 8}},
                     {"paramB", {1, 2, 3, 4, 5}}};
  EXPECT_EQ(normalized_sensor(read).value(), (Json{{"liftMode", "config2"},
                                                   {"paramA", {1, 2, 3, 4, 5, 6, 7, 8}},
                                                   {"paramB", {1, 2, 3, 4, 5}}}));
  struct Case {
    Json change;
    const char* error;
  };
  // Each case breaks one rule: a known lift mode, exactly 8 values in paramA, 0 or 5 in paramB,
  // and values up to 255, with 256 just past the end.
  const Case cases[] = {
      {{{"liftMode", "hover"}}, "Unknown lift mode 'hover'"},
      {{{"paramA", {1, 2}}}, "sensor.paramA must hold 8 values, not 2"},
      {{{"paramB", {1, 2}}}, "sensor.paramB must hold 0 or 5 values, not 2"},
      {{{"paramA", {1, 2, 3, 4, 5, 6, 7, 256}}},
       "sensor.paramA must be a list of numbers from 0 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Json broken = read;
    // Replaces only the keys named in the change. The rest stays valid, so the error can come from
    // nothing else.
    broken.update(c.change);
    auto normalized = normalized_sensor(broken);
    ASSERT_FALSE(normalized);
    EXPECT_EQ(normalized.error(), c.error);
  }
}

// The demo's mouse, set up as a user would have it, with its commands run on it.
struct SeededMouse {
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the function and
  // do not compile in a constructor.
  SeededMouse() { EXPECT_TRUE(demo::seed_demo_mouse(setup.mouse)); }
  // The returned caller holds this object's address, so it must not outlive the SeededMouse it
  // came from.
  CommandCaller caller() {
    return [this](std::string_view name, const Json& args) { return setup.call(name, args); };
  }
  // Erases the macros, deletes slots, changes settings.
  void reset() {
    // Leaves each kind of difference for the plan: white and blue must be created, direct (DPI)
    // and red (scroll mode) overwritten, green stays as it was, and all macros are gone.
    for (const char* slot : {"white", "blue"}) {
      ASSERT_TRUE(setup.call("delete_profile", {{"profile", slot}, {"nextProfile", "direct"}}));
    }
    ASSERT_TRUE(setup.call("reset_macro_flash"));
    ASSERT_TRUE(setup.call("set_sensor_lift_mode", {{"liftMode", "none"}}));
    ASSERT_TRUE(setup.call("set_dpi_xy", {{"profile", "direct"}, {"x", 400}, {"y", 400}}));
    ASSERT_TRUE(setup.call("set_scroll_mode", {{"profile", "red"}, {"mode", "freespin"}}));
  }
  SimulatedSetup setup;
};

TEST(MouseBackupRoundTrip, TheSeededMouseResetAndRestoredIsAsItWas) {
  SeededMouse seeded;
  auto before = take_mouse_backup(seeded.caller());
  ASSERT_TRUE(before) << before.error();
  EXPECT_TRUE(before->warnings.empty());
  const Json& document = before->document;
  EXPECT_EQ(document["model"], "Razer Basilisk V3 Pro");
  EXPECT_EQ(document["profiles"].size(), 5u);
  EXPECT_EQ(document["macros"].size(), 3u);
  EXPECT_EQ(document["sensor"]["liftMode"], "asym_12");

  seeded.reset();
  auto reset = take_mouse_backup(seeded.caller());
  ASSERT_TRUE(reset) << reset.error();
  // Without a real difference here the restore would have nothing to do, and the final comparison
  // would pass without proving anything.
  ASSERT_NE(reset->document, document);
  const RestorePlan plan = plan_restore(document, reset->document);
  EXPECT_EQ(describe_plan(plan),
            (std::vector<std::string>{
                "Profiles created: white, blue", "Profiles overwritten: direct, red",
                "Profiles unchanged: green", "Macros added: 1, 2, 3", "Sensor settings: changed"}));
  ASSERT_TRUE(apply_restore_plan(plan, seeded.caller()));

  auto after = take_mouse_backup(seeded.caller());
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->document, document);
  // A second restore of the same file must find nothing left to write.
  EXPECT_TRUE(plan_restore(document, after->document).empty());
}

TEST(MouseBackupRoundTrip, AFailureMidwaySaysWhatWasRestoredAndWhatNot) {
  SeededMouse seeded;
  auto before = take_mouse_backup(seeded.caller());
  ASSERT_TRUE(before) << before.error();
  seeded.reset();
  auto reset = take_mouse_backup(seeded.caller());
  ASSERT_TRUE(reset);
  const RestorePlan plan = plan_restore(before->document, reset->document);
  // The first import's first write (the scroll mode) is refused.
  seeded.setup.mouse->inject({0x0214, sim::Fault::Kind::kStatus, 0x03, 1});
  // Slots and macros come before the imports, so they are done when profile direct fails. The run
  // stops there: later steps are not tried but are listed as not restored. Green is in neither
  // list, since it was unchanged and had no step.
  auto applied = apply_restore_plan(plan, seeded.caller());
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(),
            "Restoring profile direct failed: Device reported command failure. Restored: slot "
            "white, slot blue, macro 1, macro 2, macro 3. Not restored: profile direct (may be "
            "partly written), profile white, profile red, profile blue, the sensor settings.");
  // What it says was restored is on the mouse; the rest still differs, and a second run
  // restores just that.
  auto now = take_mouse_backup(seeded.caller());
  ASSERT_TRUE(now);
  EXPECT_EQ(now->document["macros"], before->document["macros"]);
  const RestorePlan rest = plan_restore(before->document, now->document);
  // The first run already created white and blue, so their unfinished contents now count as
  // overwriting, not creating.
  EXPECT_TRUE(rest.profiles_created.empty());
  ASSERT_FALSE(rest.profiles_overwritten.empty());
  EXPECT_EQ(rest.profiles_overwritten.front(), "direct");
  EXPECT_TRUE(rest.sensor_changed);
  ASSERT_TRUE(apply_restore_plan(rest, seeded.caller()));
  auto after = take_mouse_backup(seeded.caller());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->document, before->document);
}

}  // namespace
}  // namespace tavrik
