// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "backend/device_parts/snapshot.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::SimulatedSetup;

// Drives snapshots, the battery reading and the info counters against a simulated mouse, and
// compares both the answers and the command codes the mouse received. A test first sets the
// mouse's stored state, overrides a reply or injects a fault, then makes the call, so preparation
// has to come before it. Each setup starts with an empty request log, which is why exact lists and
// counts of commands can be expected. Some failed reads only blank a part of the answer, while
// others end the call with an error.
TEST(Snapshot, ReadsEverythingInOrderWithTheProfileNumber) {
  SimulatedSetup setup;
  auto& profile = setup.mouse->state().profiles[1];
  profile.scroll_mode = 1;
  profile.scroll_smart_reel = true;
  profile.polling_rate_ms = 8;
  profile.dpi_x = 1200;
  profile.dpi_y = 1100;
  profile.active_dpi_stage = 3;

  // The name "default" is sent as number 1, hence profiles[1] above, yet the snapshot reports the
  // name it was asked for.
  auto state = snapshot(setup.device(), "default");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{0x0082, 0x0081, 0x0580, 0x0581, 0x0294,
                                                          0x0296, 0x0297, 0x008E, 0x0485, 0x0486}));
  for (const auto& r : setup.mouse->requests()) {
    // The first four commands are left out of this set because they are not sent for one profile;
    // the other six must carry the number in their first byte.
    const std::set<uint16_t> per_profile{0x0294, 0x0296, 0x0297, 0x008E, 0x0485, 0x0486};
    if (per_profile.count(r.command)) {
      EXPECT_EQ(r.args[0], 1) << r.command;
    }
  }
  EXPECT_EQ(setup.mouse->requests()[3].args.size(), 4u);  // n + 1 zero bytes for 3 profiles
  EXPECT_EQ(setup.mouse->requests()[9].args.size(), 38u);

  const Json json = *state;
  EXPECT_EQ(json["basic"], Json::parse(R"({"profile":"default","scrollMode":"freespin",
      "scrollAcceleration":false,"scrollSmartReel":true,"pollingRateMs":8,"dpiXy":[1200,1100],
      "dpiStages":[[400,400],[800,800],[1600,1600],[3200,3200],[6400,6400]],
      "activeDpiStage":3})"));
  // Collecting the keys by iteration pins their order as well as their names.
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"device", "serial", "firmware", "profiles", "basic"}));
  EXPECT_EQ(json["device"]["path"], "/dev/hidraw7");
}

// Names are matched with their case: "white" is a listed profile but "White" is refused, and
// before the first request goes out.
TEST(Snapshot, UnknownProfileSendsNothing) {
  SimulatedSetup setup;
  auto state = snapshot(setup.device(), "White");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), "Unsupported profile 'White'");
  EXPECT_TRUE(setup.mouse->requests().empty());
}

TEST(Snapshot, StoredProfileList) {
  struct Case {
    const char* name;
    std::vector<uint8_t> count_reply;  // 0x0580
    std::vector<uint8_t> ids_reply;    // 0x0581
    std::vector<std::string> profiles;
  };
  // The first byte of the second reply repeats n and the ids follow. With {3, 1, 1, 2, 3} only 1,
  // 1 and 2 count: the repeated 1 gives one "white", 2 gives "red", and the last 3 lies past n, so
  // "green" is absent. "direct" is listed first whether or not the mouse reports it.
  const Case cases[] = {
      {"duplicates and bytes past n", {3}, {3, 1, 1, 2, 3}, {"direct", "white", "red"}},
      {"direct repeated, 7 skipped", {2}, {2, 0, 7}, {"direct"}},
      {"none stored", {0}, {0}, {"direct"}},
      {"n too large for the report", {80}, {80, 1, 2}, {"direct"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSetup setup;
    setup.mouse->state().reply_overrides[0x0580] = c.count_reply;
    setup.mouse->state().reply_overrides[0x0581] = c.ids_reply;
    auto state = snapshot(setup.device(), "direct");
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->profiles, c.profiles);
  }
}

// The stored profile list may fail without ending the snapshot: it falls back to "direct" alone,
// and the other nine reads still go out.
TEST(Snapshot, FailingProfileReadsStillGiveAFullSnapshot) {
  SimulatedSetup setup;
  setup.mouse->inject({0x0580, Fault::Kind::kStatus, 0x05, 1});
  auto state = snapshot(setup.device(), "direct");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->profiles, std::vector<std::string>{"direct"});
  EXPECT_EQ(setup.commands_sent().size(), 9u);  // 0x0581 is skipped
}

TEST(Snapshot, Serial) {
  struct Case {
    std::string stored;
    std::string serial;
  };
  // The explicit length 4 keeps the text after the leading zero byte in the stored value. The
  // third literal is split because "\xffC" would be read as one longer hex escape.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOP"},  // no zero byte in 16: all 16
      {std::string("\0XYZ", 4), ""},
      {"AB\xff"
       "C",
       "AB\xEF\xBF\xBD"
       "C"},  // invalid UTF-8 replaced
  };
  for (const auto& c : cases) {
    SimulatedSetup setup;
    setup.mouse->state().serial = c.stored;
    auto state = snapshot(setup.device(), "direct");
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->serial, c.serial);
  }
}

// A stage count of 7 is cut to the five stages there are, while the active stage number is passed
// on unchanged even when no stage has it, as with 9 or 0.
TEST(Snapshot, StagesAsReported) {
  SimulatedSetup setup;
  auto& profile = setup.mouse->state().profiles[0];
  profile.stage_count = 7;
  profile.active_dpi_stage = 9;
  auto state = snapshot(setup.device(), "direct");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->basic.dpiStages.size(), 5u);
  EXPECT_EQ(state->basic.activeDpiStage, 9);

  // The reference still points into the same mouse, so the second snapshot sees these values
  // without a new connection.
  profile.stage_count = 0;
  profile.active_dpi_stage = 0;
  state = snapshot(setup.device(), "direct");
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->basic.dpiStages.empty());
  EXPECT_EQ(state->basic.activeDpiStage, 0);
}

TEST(Snapshot, FailuresEndIt) {
  SimulatedSetup setup;
  setup.mouse->state().profiles[0].scroll_mode = 2;
  auto state = snapshot(setup.device(), "direct");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), "Unknown scroll mode value 2");

  // Put back to a known mode so that only the injected status can end the second snapshot.
  setup.mouse->state().profiles[0].scroll_mode = 0;
  setup.mouse->inject({0x0485, Fault::Kind::kStatus, 0x03, 1});
  state = snapshot(setup.device(), "direct");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), "Device reported command failure");
}

// The percentage is level * 100 / 255 rounded to nearest: 1 gives 0.39 and so 0, 2 gives 0.78 and
// so 1, 254 gives 99.6 and so 100.
TEST(Battery, LevelRoundingAndNulls) {
  for (auto [level, percent] :
       {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}, {128, 50}, {254, 100}, {255, 100}}) {
    SimulatedSetup setup;
    setup.mouse->state().battery_level = static_cast<uint8_t>(level);
    auto battery = setup.call("get_battery_state");
    ASSERT_TRUE(battery) << battery.error();
    EXPECT_EQ((*battery)["percent"], percent) << level;
    EXPECT_EQ((*battery)["charging"], false);
  }

  SimulatedSetup rejects_level(0x0099);  // the wired-only model has no battery
  auto battery = rejects_level.call("get_battery_state");
  ASSERT_TRUE(battery);
  EXPECT_EQ(*battery, Json::parse(R"({"percent":null,"charging":null})"));
  // Once the level is refused, the charging state (0x0784) is not asked for.
  EXPECT_EQ(rejects_level.commands_sent(), std::vector<uint16_t>{0x0780});

  // The other way round, a refused charging read keeps the level already read.
  SimulatedSetup rejects_charging;
  rejects_charging.mouse->inject({0x0784, Fault::Kind::kStatus, 0x03, 1});
  battery = rejects_charging.call("get_battery_state");
  ASSERT_TRUE(battery);
  EXPECT_EQ(*battery, Json::parse(R"({"percent":78,"charging":null})"));
}

TEST(Info, CountersMacrosAndBattery) {
  SimulatedSetup setup;
  auto& s = setup.mouse->state();
  // Four different bytes show up a wrong byte order: 0x01020304 is 16909060. The all-ones value
  // below must come out as 4294967295, not as -1.
  s.flash_total = 0x01020304;
  s.flash_free = 7;
  s.flash_recycled = 0xFFFFFFFF;
  s.charging = true;
  auto info = setup.call("get_info_state");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(),
            R"({"flashTotal":16909060,"flashFree":7,"flashRecycled":4294967295,"macroCount":1,)"
            R"("batteryPercent":78,"batteryCharging":true})");
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{0x068E, 0x0780, 0x0784, 0x0680}));

  // A failure of this last read fails the whole command, unlike a refused battery read; status
  // 0x04 is reported as a timeout.
  setup.mouse->inject({0x0680, Fault::Kind::kStatus, 0x04, 1});
  info = setup.call("get_info_state");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "Device reported command timeout");
}

}  // namespace
}  // namespace tavrik
