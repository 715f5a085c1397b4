// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "backend/profile_bundle.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::SimulatedSetup;

// Commands whose first argument byte is the profile number.
const std::set<uint16_t> kProfileScoped = {0x0214, 0x0216, 0x0217, 0x000E, 0x0405, 0x0406, 0x020C,
                                           0x028C, 0x0F02, 0x0F04, 0x0508, 0x0588, 0x0294, 0x0296,
                                           0x0297, 0x008E, 0x0485, 0x0486, 0x0F82, 0x0F84};

// Makes profile `n` of the simulated mouse differ from the factory state everywhere.
void customise(sim::SimState& s, uint8_t n) {
  // The index is the slot number that commands carry as their profile byte: customising slot 2
  // changes the profile the tests call "red", and slot 4 is "blue".
  auto& p = s.profiles[n];
  p.scroll_mode = 1;
  p.scroll_acceleration = true;
  p.polling_rate_ms = 4;
  p.dpi_x = 1234;
  p.dpi_y = 2345;
  // The stage count is stored apart from the list, so it has to be set to the two entries given
  // here.
  p.stages = {{0, 500, 600}, {1, 25600, 25600}};
  p.stage_count = 2;
  p.active_dpi_stage = 2;
  p.led[1] = {4, 2, 99, {}, 10};
  p.led[4] = {1, 0, 0, {{1, 2, 3}}, 20};
  p.led[10] = {0, 0, 0, {}, 30};
  // Keys are a button code and a layer, where 1 is the Hypershift layer. The record holds the
  // function class, the length of the value and the value bytes, so the length must agree with the
  // list: two bytes here, three in the next two records.
  p.buttons[{0x01, 1}] = {0x02, 2, {0x03, 0x04}};
  p.buttons[{0x0F, 0}] = {0x03, 3, {0x00, 0x05, 0x02}};
  p.buttons[{0x6A, 1}] = {0x13, 3, {9, 8, 7}};  // a class the codec does not know
  // At 130 bytes the block is longer than two 64-byte chunks, so a transfer that stops after the
  // first or second chunk loses data. The pattern wraps at 256: byte 36 is 252, and byte 37 is 259
  // cut down to 3.
  p.info_block.assign(130, 0);
  for (size_t i = 0; i < p.info_block.size(); ++i) p.info_block[i] = static_cast<uint8_t>(i * 7);
}

TEST(ProfileBundle, ExportListsEverythingInOrder) {
  SimulatedSetup setup;
  customise(setup.mouse->state(), 2);
  auto bundle = setup.call("export_profile_config", {{"profile", "red"}});
  ASSERT_TRUE(bundle) << bundle.error();

  std::vector<std::string> keys;
  // The keys are gathered in iteration order and compared as a list, so this fixes their order in
  // the bundle as well as their names.
  for (const auto& [key, value] : bundle->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"basic", "buttonMappings", "led", "profileInfoHex"}));
  EXPECT_EQ((*bundle)["basic"]["profile"], "red");
  EXPECT_EQ((*bundle)["basic"]["dpiXy"], Json({1234, 2345}));

  const Json& mappings = (*bundle)["buttonMappings"];
  ASSERT_EQ(mappings.size(), 26u);
  // The expected order comes from the backend's own list of button and layer pairs. The loop
  // therefore proves that the export follows that list, while the literal checks after it pin a
  // few positions independently.
  const auto order = bundle_button_order();
  for (size_t i = 0; i < 26; ++i) {
    EXPECT_EQ(mappings[i]["button"], order[i].first);
    EXPECT_EQ(mappings[i]["hypershift"], order[i].second);
    EXPECT_EQ(mappings[i]["profile"], "red");
  }
  EXPECT_EQ(mappings[0]["button"], "aim");
  EXPECT_EQ(mappings[25]["button"], "bottom");
  EXPECT_EQ(mappings[0]["category"], "macro");
  EXPECT_EQ(mappings[13]["category"], "custom");  // middle_forward, Hypershift layer
  EXPECT_EQ((*bundle)["led"]["regions"][0]["effect"], "wave");
  // Two hex digits per byte, so the 130 bytes of the block give 260 characters.
  EXPECT_EQ((*bundle)["profileInfoHex"].get<std::string>().size(), 260u);
  // The first four pattern bytes are 0, 7, 14 and 21, which read 00 07 0e 15 in lower-case hex.
  EXPECT_EQ((*bundle)["profileInfoHex"].get<std::string>().substr(0, 8), "00070e15");
}

// Three kinds of trouble are told apart. An undecodable button record becomes a placeholder entry
// with a warning, a failed read of the information block becomes null, and a failure of another
// read ends the whole export with the device's error.
TEST(ProfileBundle, ExportDegradesOnlyWhereItMay) {
  SimulatedSetup setup;
  // The stored record of "bottom" on the Hypershift layer cannot be decoded.
  setup.mouse->state().profiles[0].buttons[{0x0E, 1}] = {0x01, 0, {}};
  auto bundle = setup.call("export_profile_config", {{"profile", "direct"}});
  ASSERT_TRUE(bundle) << bundle.error();
  // Comparing the dumped text pins the order of the keys and the exact placeholder, which a
  // comparison of JSON values might let slip.
  EXPECT_EQ(
      (*bundle)["buttonMappings"][25].dump(),
      R"({"profile":"direct","button":"bottom","hypershift":true,"category":"custom",)"
      R"("payload":{"fn_class":0,"fn_value":[],"read_error":"Mouse mapping payload too short"}})");
  // The whole list of warnings is compared, so a second warning for a button that decodes well
  // would fail the test too.
  std::vector<std::string> warnings;
  for (const auto& e : setup.log()) {
    if (e.level == "warn") warnings.push_back(e.message);
  }
  EXPECT_EQ(warnings,
            std::vector<std::string>{"profile export fallback for bottom hypershift=true "
                                     "on profile direct: Mouse mapping payload too short"});
  EXPECT_EQ((*bundle)["profileInfoHex"], "");  // an empty block is "", not null

  // The fault answers the next 0x0588 with status 0x03, a command failure, and is used up after
  // one request. The export still succeeds, and null keeps "could not be read" apart from the
  // empty string of an empty block.
  setup.mouse->inject({0x0588, Fault::Kind::kStatus, 0x03, 1});
  bundle = setup.call("export_profile_config", {{"profile", "direct"}});
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_TRUE((*bundle)["profileInfoHex"].is_null());

  // 0x0F84 is not a read the export can do without: status 0x04 on it is returned as the error,
  // and no partial bundle comes back.
  setup.mouse->inject({0x0F84, Fault::Kind::kStatus, 0x04, 1});
  bundle = setup.call("export_profile_config", {{"profile", "direct"}});
  ASSERT_FALSE(bundle);
  EXPECT_EQ(bundle.error(), "Device reported command timeout");
}

TEST(ProfileBundle, ImportClonesOneProfileIntoAnother) {
  SimulatedSetup setup;
  customise(setup.mouse->state(), 2);
  auto bundle = setup.call("export_profile_config", {{"profile", "red"}});
  ASSERT_TRUE(bundle) << bundle.error();
  // The profile names inside the bundle do not choose the target.
  (*bundle)["basic"]["profile"] = "nonsense";
  (*bundle)["led"]["profile"] = "green";
  // The export has just sent requests that name slot 2. They must be dropped, or the loop below
  // would find them and fail on a profile byte that is not 4.
  setup.mouse->clear_requests();

  auto imported = setup.call("import_profile_config", {{"profile", "blue"}, {"bundle", *bundle}});
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ((*imported)["basic"]["profile"], "blue");
  for (const auto& r : setup.mouse->requests()) {
    // Commands outside the set do not start with a profile number, so checking their first byte
    // against 4 would be meaningless.
    if (kProfileScoped.count(r.command)) {
      EXPECT_EQ(r.args[0], 4) << std::hex << r.command;
    }
  }
  // The comparison uses the state of the simulated mouse rather than a second export, so a value
  // that export and import both lose would still show up as a difference between the slots.
  const Json state = setup.mouse->to_json();
  Json red = state["profiles"][2], blue = state["profiles"][4];
  // The slot number differs by nature, 2 against 4, and has to go before the two profiles can be
  // equal.
  red.erase("number");
  blue.erase("number");
  EXPECT_EQ(red, blue);
}

// An entry the export could not read carries read_error; importing it would write class 0
// and disable the button. The import leaves that button as the mouse has it and says so.
TEST(ProfileBundle, ImportSkipsEntriesTheExportCouldNotRead) {
  SimulatedSetup setup;
  setup.mouse->state().profiles[0].buttons[{0x0E, 1}] = {0x01, 0, {}};  // undecodable
  auto bundle = setup.call("export_profile_config", {{"profile", "direct"}});
  ASSERT_TRUE(bundle) << bundle.error();
  // This guards the premise: if the entry did not carry read_error, the import below would have
  // nothing to skip.
  ASSERT_TRUE((*bundle)["buttonMappings"][25]["payload"].contains("read_error"));

  // The same record is planted on both layers of the button in the target. After the import the
  // Hypershift layer must still hold it, while the other layer, whose entry was readable, must
  // not.
  const sim::ButtonRecord kept{0x02, 2, {0x00, 0x04}};
  setup.mouse->state().profiles[2].buttons[{0x0E, 1}] = kept;
  setup.mouse->state().profiles[2].buttons[{0x0E, 0}] = kept;
  // The export logged its own fallback warning for this button. Without clearing the log, that
  // warning would join the import's and break the exact comparison at the end.
  ASSERT_TRUE(setup.state.debug_log()->clear());
  auto imported = setup.call("import_profile_config", {{"profile", "red"}, {"bundle", *bundle}});
  ASSERT_TRUE(imported) << imported.error();

  const auto& red = setup.mouse->state().profiles[2].buttons;
  EXPECT_EQ(red.at({0x0E, 1}).fn_class, kept.fn_class);
  EXPECT_EQ(red.at({0x0E, 1}).value, kept.value);
  EXPECT_NE(red.at({0x0E, 0}).fn_class, kept.fn_class);  // the readable entry was written
  std::vector<std::string> warnings;
  for (const auto& e : setup.log()) {
    if (e.level == "warn") warnings.push_back(e.message);
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"profile import skipped bottom hypershift=true on "
                                               "profile red: the bundle entry carries read_error"});
}

TEST(ProfileBundle, ImportStopsAtTheFirstFailure) {
  SimulatedSetup setup;
  auto exported = setup.call("export_profile_config", {{"profile", "direct"}});
  ASSERT_TRUE(exported);

  Json tactile = *exported;
  // The accepted spelling is "tactile", so the capital letter is enough for a refusal.
  tactile["basic"]["scrollMode"] = "Tactile";
  setup.mouse->clear_requests();
  auto refused = setup.call("import_profile_config", {{"profile", "red"}, {"bundle", tactile}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unsupported scroll mode 'Tactile'");
  // A bad value in the basic part is found before the first write, so the mouse is left untouched.
  EXPECT_TRUE(setup.mouse->requests().empty());

  Json third_unknown = *exported;
  // Index 2 leaves two good mappings ahead of the bad one, which shows how far the import gets.
  third_unknown["buttonMappings"][2]["button"] = "thumb";
  auto stopped =
      setup.call("import_profile_config", {{"profile", "red"}, {"bundle", third_unknown}});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Unsupported button 'thumb'");
  // Six commands write the basic part, then a 0x020C and 0x028C pair goes out for each of the two
  // good mappings. Nothing follows to undo them, so a failed import leaves the target partly
  // changed.
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{0x0214, 0x0216, 0x0217, 0x000E, 0x0405,
                                                          0x0406, 0x020C, 0x028C, 0x020C, 0x028C}));
}

TEST(ProfileBundle, ImportWithoutRangeChecksOrOptionalParts) {
  SimulatedSetup setup;
  // The basic part is given as an array, so its values are matched by position instead of by key:
  // the name "x" first, the active stage 7 last. The name is ignored as a target, and so is the
  // unknown key.
  const Json bundle = Json::parse(R"({
    "basic": ["x", "freespin", true, false, 0, [50, 30000], [[1, 2]], 7],
    "buttonMappings": [],
    "led": {"profile": "direct", "regions": []},
    "unknown": 1
  })");
  // A block is planted beforehand, so that leaving it alone can be told from writing an empty one.
  setup.mouse->state().profiles[3].info_block = {1, 2, 3};
  auto imported = setup.call("import_profile_config", {{"profile", "green"}, {"bundle", bundle}});
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(setup.commands_sent().size(), 6u + 10u);  // six writes, then the snapshot
  // This is a reference into the live state, so the checks further down see what the later imports
  // wrote without fetching the profile again.
  const auto& green = setup.mouse->state().profiles[3];
  EXPECT_EQ(green.polling_rate_ms, 0);
  EXPECT_EQ(green.dpi_x, 50);
  EXPECT_EQ(green.active_dpi_stage, 7);
  EXPECT_EQ(green.info_block, (std::vector<uint8_t>{1, 2, 3}));  // no block: left as it was

  Json with_block = bundle;
  // Digits of either case are accepted, and the new two-byte block replaces the three-byte one
  // completely, leaving no old tail.
  with_block["profileInfoHex"] = "0a0B";
  ASSERT_TRUE(setup.call("import_profile_config", {{"profile", "green"}, {"bundle", with_block}}));
  EXPECT_EQ(green.info_block, (std::vector<uint8_t>{0x0A, 0x0B}));

  // Three digits leave half a byte over, which is refused rather than padded.
  with_block["profileInfoHex"] = "0a0";
  auto bad_hex =
      setup.call("import_profile_config", {{"profile", "green"}, {"bundle", with_block}});
  ASSERT_FALSE(bad_hex);
  EXPECT_EQ(bad_hex.error(), "Hex input must contain an even number of characters");
}

TEST(ProfileBundle, RecordReading) {
  SimulatedSetup setup;
  auto exported = setup.call("export_profile_config", {{"profile", "direct"}});
  ASSERT_TRUE(exported);
  auto bundle = ProfileConfigBundle::from_json(*exported);
  ASSERT_TRUE(bundle) << bundle.error();
  // Reading the bundle into the record and turning it back must give the exported document, so the
  // record may neither lose nor add a key.
  EXPECT_EQ(Json(*bundle), *exported);

  Json no_led = *exported;
  no_led.erase("led");
  // Through the command, the message is wrapped with the argument and command names. The direct
  // call further down shows the bare message, with the path built from the name passed in.
  auto missing = setup.call("import_profile_config", {{"profile", "red"}, {"bundle", no_led}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Invalid argument 'bundle' for command 'import_profile_config': 'bundle' is missing "
            "key 'led'");

  Json bad_rate = *exported;
  // 256 is the first value that no longer fits in one byte. The reader refuses it instead of
  // letting it wrap to 0.
  bad_rate["basic"]["pollingRateMs"] = 256;
  auto out_of_range = ProfileConfigBundle::from_json(bad_rate, "bundle");
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error(), "'bundle.basic.pollingRateMs' must be an integer from 0 to 255");
}

}  // namespace
}  // namespace tavrik
