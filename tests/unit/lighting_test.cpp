// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "backend/device_parts/lighting.h"
#include "codecs/value_maps.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::SimulatedSetup;

using testing::hex;

// The lighting read: effect then brightness for wheel, logo and strip.
const std::vector<uint16_t> kRead = {0x0F82, 0x0F84, 0x0F82, 0x0F84, 0x0F82, 0x0F84};

// Takes `a` by value, so the expected writes can be given as a braced list and extended with kRead
// without changing either source.
std::vector<uint16_t> concat(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Mode and speed are fixed at 0; cases that need other values spell out the object. No colours has
// to be passed as Json::array(), because {} would make a null value instead of an empty list.
Json effect_args(const char* profile, const char* region, const char* effect, Json colors) {
  return {{"profile", profile}, {"region", region}, {"effect", effect},
          {"mode", 0},          {"speed", 0},       {"colors", std::move(colors)}};
}

TEST(Lighting, ReadSendsSixExchangesAndDecodesEachZone) {
  SimulatedSetup setup;
  // Index 2 is the profile "red", the same number that leads each request below. The LED map is
  // keyed by the zone number on the wire: 1 for wheel, 4 for logo, 10 for strip.
  auto& wheel = setup.mouse->state().profiles[2].led[1];
  // The values are effect, mode, speed, colours and brightness. Effect 4 reads back as "wave", and
  // of the five stored colours the answer below keeps the first two.
  wheel = {4, 2, 90, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}}, 77};
  setup.mouse->state().profiles[2].led[4].colors.clear();

  auto answer = setup.call("get_led_state", {{"profile", "red"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(setup.commands_sent(), kRead);
  const auto& requests = setup.mouse->requests();
  // An effect read carries profile, zone and eight zero bytes, ten in all; a brightness read
  // carries profile, zone and one zero byte. The requests alternate, so even indexes are effect
  // reads and odd ones brightness reads.
  EXPECT_EQ(requests[0].args, hex("02 01 0000000000000000"));
  EXPECT_EQ(requests[1].args, hex("02 01 00"));
  EXPECT_EQ(requests[2].args, hex("02 04 0000000000000000"));
  EXPECT_EQ(requests[5].args, hex("02 0a 00"));

  // The dump is compared as text, so the order of the keys and the order wheel, logo, strip are
  // both part of what is checked.
  EXPECT_EQ(
      answer->dump(),
      R"({"profile":"red","regions":[)"
      R"({"region":"wheel","effect":"wave","mode":2,"speed":90,"colors":[[1,2,3],[4,5,6]],"brightness":77},)"
      R"({"region":"logo","effect":"spectrum","mode":0,"speed":0,"colors":[],"brightness":200},)"
      R"({"region":"strip","effect":"wave","mode":1,"speed":180,"colors":[],"brightness":128}]})");
}

TEST(Lighting, ReadFailsOnAnUnknownEffectOrAFailedExchange) {
  {
    SimulatedSetup setup;
    // Value 2 has no effect name. It sits on the logo, so the wheel has already been read when
    // decoding fails, and the caller gets an error instead of a partial answer.
    setup.mouse->state().profiles[0].led[4].effect = 2;
    auto answer = setup.call("get_led_state", {{"profile", "direct"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Unknown LED effect value 2");
  }
  {
    SimulatedSetup setup;
    // The fault hits the first brightness read, that of the wheel, with status 0x04, which is
    // reported as a timeout. The two commands checked below show that the read ends there: it
    // neither repeats the exchange nor goes on to the logo.
    setup.mouse->inject({0x0F84, Fault::Kind::kStatus, 0x04, 1});
    auto answer = setup.call("get_led_state", {{"profile", "direct"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Device reported command timeout");
    EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{0x0F82, 0x0F84}));
  }
}

TEST(Lighting, SingleZoneWritesSendTheDocumentedBytes) {
  struct Case {
    const char* command;
    Json args;
    uint16_t code;
    const char* bytes;
  };
  // Effect bytes are profile, zone, effect, mode, speed, colour count, then three bytes per
  // colour. For blue, strip, custom, mode 3, speed 250 and two colours that is 04 0a 08 03 fa 02
  // and six colour bytes. Brightness bytes are profile, zone and level. The region "all" is sent
  // as zone 00.
  const Case cases[] = {
      {"set_led_effect", effect_args("direct", "logo", "static", {{255, 0, 0}}), 0x0F02,
       "00 04 01 00 00 01 ff0000"},
      {"set_led_effect", effect_args("direct", "logo", "static", Json::array()), 0x0F02,
       "00 04 01 00 00 00"},
      {"set_led_effect",
       {{"profile", "blue"},
        {"region", "strip"},
        {"effect", "custom"},
        {"mode", 3},
        {"speed", 250},
        {"colors", {{1, 2, 3}, {4, 5, 6}}}},
       0x0F02,
       "04 0a 08 03 fa 02 010203 040506"},
      {"set_led_effect", effect_args("red", "wheel", "disabled", Json::array()), 0x0F02,
       "02 01 00 00 00 00"},
      {"set_led_effect", effect_args("red", "all", "spectrum", Json::array()), 0x0F02,
       "02 00 03 00 00 00"},
      {"set_led_brightness",
       {{"profile", "cyan"}, {"region", "wheel"}, {"brightness", 0}},
       0x0F04,
       "05 01 00"},
      {"set_led_brightness",
       {{"profile", "direct"}, {"region", "all"}, {"brightness", 255}},
       0x0F04,
       "00 00 ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // A new setup per case keeps the request log empty at the start, so request 0 is the write
    // under test.
    SimulatedSetup setup;
    auto answer = setup.call(c.command, c.args);
    ASSERT_TRUE(answer) << answer.error();
    // One write is followed by the full read of three zones. This holds for "all" too: it is a
    // single write to zone 00, not one write per zone.
    EXPECT_EQ(setup.commands_sent(), concat({c.code}, kRead));
    EXPECT_EQ(setup.mouse->requests()[0].args, hex(c.bytes));
    EXPECT_EQ(answer->at("regions").size(), 3u);
  }
}

// The answer is the device's read-back: "disabled" comes back as "off", and "all" changes
// the three real zones.
TEST(Lighting, AnswersReflectWhatTheDeviceReadsBack) {
  SimulatedSetup setup;
  auto off =
      setup.call("set_led_effect", effect_args("direct", "wheel", "disabled", Json::array()));
  ASSERT_TRUE(off) << off.error();
  // Region 0 is the wheel. Effect number 0 can be written as "disabled" but is named "off" when
  // read, so the name that was sent does not come back.
  EXPECT_EQ(off->at("regions")[0]["effect"], "off");

  auto all = setup.call("set_led_brightness",
                        {{"profile", "direct"}, {"region", "all"}, {"brightness", 9}});
  ASSERT_TRUE(all) << all.error();
  std::vector<std::string> names;
  for (const auto& r : all->at("regions")) {
    names.push_back(r["region"]);
    EXPECT_EQ(r["brightness"], 9);
  }
  // The answer lists the zones that were read, in reading order; "all" is a target for writes and
  // does not appear as a region.
  EXPECT_EQ(names, (std::vector<std::string>{"wheel", "logo", "strip"}));
}

TEST(Lighting, ChangesForDefaultAnswerWithWhiteReadsAndApplyKeepTheName) {
  struct Case {
    const char* command;
    Json args;
    const char* answered_profile;
  };
  // One valid record serves the apply case; its own region name plays no part in the profile that
  // is answered.
  const LedRegionState region{"wheel", "static", 0, 0, {{9, 9, 9}}, 100};
  const Case cases[] = {
      {"set_led_effect", effect_args("default", "logo", "static", {{1, 1, 1}}), "white"},
      {"set_led_brightness",
       {{"profile", "default"}, {"region", "logo"}, {"brightness", 5}},
       "white"},
      {"get_led_state", {{"profile", "default"}}, "default"},
      {"apply_led_to_all_regions", {{"profile", "default"}, {"regionState", region}}, "default"},
      {"get_led_state", {{"profile", "white"}}, "white"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    SimulatedSetup setup;
    auto answer = setup.call(c.command, c.args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->at("profile"), c.answered_profile);
    // Both "default" and "white" go out as profile 1, in writes and reads alike. The device cannot
    // tell them apart, so the difference lies in the name put into the answer.
    for (const auto& r : setup.mouse->requests()) EXPECT_EQ(r.args[0], 1);
  }
}

// All checks run inside the frame, in the order profile, zone, effect, colour count, and
// none of them sends anything.
TEST(Lighting, ChecksComeInOrderAndSendNothing) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Each effect case corrects the value the previous one was refused for and leaves later ones
  // wrong, so the error shows which check runs first. The third case already has three colours,
  // yet the effect is reported. Names are case-sensitive: "Red" is not "red". In the apply cases
  // the region "x" raises no error, as that field is not checked.
  const Case cases[] = {
      {"set_led_effect", effect_args("Red", "Logo", "Static", Json::array()),
       "Unsupported profile 'Red'"},
      {"set_led_effect", effect_args("red", "Logo", "Static", Json::array()),
       "Unsupported LED region 'Logo'"},
      {"set_led_effect", effect_args("red", "logo", "Static", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}),
       "Unsupported LED effect 'Static'"},
      {"set_led_effect", effect_args("red", "logo", "static", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}),
       "At most 2 LED colors are supported in this port"},
      {"set_led_brightness",
       {{"profile", "Red"}, {"region", "Logo"}, {"brightness", 1}},
       "Unsupported profile 'Red'"},
      {"set_led_brightness",
       {{"profile", "red"}, {"region", "led"}, {"brightness", 1}},
       "Unsupported LED region 'led'"},
      {"get_led_state", {{"profile", "purple"}}, "Unsupported profile 'purple'"},
      {"apply_led_to_all_regions",
       {{"profile", "Red"}, {"regionState", LedRegionState{"x", "blink", 0, 0, {}, 0}}},
       "Unsupported profile 'Red'"},
      {"apply_led_to_all_regions",
       {{"profile", "red"}, {"regionState", LedRegionState{"x", "blink", 0, 0, {}, 0}}},
       "Unsupported LED effect 'blink'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // The frame comes first: with nothing connected that is what is reported.
    testing::expect_refused_before_sending(c.command, c.args, c.error, "No device is connected");
  }
}

TEST(Lighting, ApplyToAllWritesWheelLogoStripWithBrightnessAfterEachEffect) {
  SimulatedSetup setup;
  // The region named in the record is not used; three colours pass here.
  const LedRegionState region{"strip", "custom", 1, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 42};
  auto answer =
      setup.call("apply_led_to_all_regions", {{"profile", "green"}, {"regionState", region}});
  ASSERT_TRUE(answer) << answer.error();

  // Twelve exchanges in total: an effect and a brightness write for each of three zones, then the
  // six reads. A change in the order of the writes would also change which zones survive a failure
  // halfway.
  EXPECT_EQ(setup.commands_sent(), concat({0x0F02, 0x0F04, 0x0F02, 0x0F04, 0x0F02, 0x0F04}, kRead));
  const auto& requests = setup.mouse->requests();
  // The zones are addressed one at a time by their own numbers, not through zone 00 as "all" is in
  // set_led_effect.
  const char* zones[] = {"01", "04", "0a"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(zones[i]);
    // Effect writes have even indexes and brightness writes odd ones. After effect 08, the bytes
    // 01 02 03 are mode 1, speed 2 and a count of three colours; 2a is brightness 42.
    EXPECT_EQ(requests[2 * i].args,
              hex(std::string("03") + zones[i] + "08 01 02 03 010203 040506 070809"));
    EXPECT_EQ(requests[2 * i + 1].args, hex(std::string("03") + zones[i] + "2a"));
  }
  // Index 3 is "green". The simulated mouse holds all three colours in each zone, so the shorter
  // lists in the answer come from the read and not from a cut in the write.
  for (const auto& zone : setup.mouse->state().profiles[3].led) {
    EXPECT_EQ(zone.second.colors.size(), 3u);
  }
  // The read keeps two colours per zone.
  for (const auto& r : answer->at("regions")) {
    EXPECT_EQ(r["effect"], "custom");
    EXPECT_EQ(r["colors"].size(), 2u);
    EXPECT_EQ(r["brightness"], 42);
  }
}

TEST(Lighting, ApplyToAllKeepsZonesWrittenBeforeAFailure) {
  SimulatedSetup setup;
  // This has to be a copy: the simulator's state changes during the call, and a reference would
  // compare the new values with themselves.
  const auto before = setup.mouse->state().profiles[0].led;
  // The wheel's effect write succeeds, the logo's is refused.
  setup.mouse->inject({0x0F02, Fault::Kind::kStatus, 0x02, 1});
  // Faults for the same command are used up in the order they were injected. Status 0x02 lets the
  // wheel's write through as a success, and 0x03 then refuses the logo's. Without the first entry,
  // the wheel's write would be the one to fail.
  setup.mouse->inject({0x0F02, Fault::Kind::kStatus, 0x03, 1});
  const LedRegionState region{"wheel", "static", 0, 0, {{0, 0, 255}}, 10};
  auto answer =
      setup.call("apply_led_to_all_regions", {{"profile", "direct"}, {"regionState", region}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Device reported command failure");
  // The command stops at the refused write. The wheel's two writes are not undone, the strip is
  // not reached, and no read follows, so the caller learns of the failure but not of the partial
  // change.
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{0x0F02, 0x0F04, 0x0F02}));

  auto& led = setup.mouse->state().profiles[0].led;
  EXPECT_EQ(led[1].effect, 1);
  EXPECT_EQ(led[1].colors, (std::vector<sim::Rgb>{{0, 0, 255}}));
  EXPECT_EQ(led[1].brightness, 10);
  EXPECT_EQ(led[4].effect, before.at(4).effect);
  EXPECT_EQ(led[4].brightness, before.at(4).brightness);
  EXPECT_EQ(led[10].effect, before.at(10).effect);
}

TEST(Lighting, ApplyToAllIsLimitedOnlyByTheReportSize) {
  SimulatedSetup setup;
  // Six bytes come before the colours, so 24 colours need 6 + 24 * 3 = 78 bytes and fit. A 25th
  // makes 81, one more than the 80 a report can carry. The limit of two colours in set_led_effect
  // does not apply here.
  LedRegionState region{"wheel", "custom", 0, 0, std::vector<Rgb>(24, Rgb{1, 2, 3}), 1};
  ASSERT_TRUE(
      setup.call("apply_led_to_all_regions", {{"profile", "direct"}, {"regionState", region}}));
  EXPECT_EQ(setup.mouse->requests()[0].args.size(), 78u);

  // Without this, the requests of the first call would still be in the log and the emptiness check
  // at the end would fail.
  setup.mouse->clear_requests();
  region.colors.push_back({4, 5, 6});
  auto answer =
      setup.call("apply_led_to_all_regions", {{"profile", "direct"}, {"regionState", region}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Razer reports support at most 80 argument bytes");
  // The size is refused before the first zone is written, so an oversized record leaves the mouse
  // as it was.
  EXPECT_TRUE(setup.mouse->requests().empty());
}

TEST(Lighting, RecordsReadObjectsAndArraysStrictly) {
  const LedRegionState wheel{"wheel", "wave", 1, 2, {{3, 4, 5}}, 6};
  // Each field has a different value, so two fields swapped in reading or writing would show up in
  // the comparison.
  const Json object = wheel;
  EXPECT_EQ(
      object.dump(),
      R"({"region":"wheel","effect":"wave","mode":1,"speed":2,"colors":[[3,4,5]],"brightness":6})");

  struct Case {
    Json json;
    const char* error;  // empty: reads back as `wheel`
  };
  // An object may carry unknown keys, which are ignored, while an array must have exactly six
  // values in the key order of the dump above. Mode 256 is the first value that no longer fits a
  // byte. Errors start from the name given to from_json, here "r", and add the place inside it, as
  // in 'r.colors[0]'.
  const Case cases[] = {
      {object, ""},
      {Json::parse(R"(["wheel","wave",1,2,[[3,4,5]],6])"), ""},
      {Json::parse(
           R"({"region":"wheel","effect":"wave","mode":1,"speed":2,"colors":[[3,4,5]],"brightness":6,"extra":0})"),
       ""},
      {Json::parse(R"({"region":"wheel","effect":"wave","mode":1,"speed":2,"colors":[[3,4,5]]})"),
       "'r' is missing key 'brightness'"},
      {Json::parse(
           R"({"region":"wheel","effect":"wave","mode":256,"speed":2,"colors":[],"brightness":6})"),
       "'r.mode' must be an integer from 0 to 255"},
      {Json::parse(
           R"({"region":"wheel","effect":"wave","mode":1,"speed":2,"colors":[[3,4]],"brightness":6})"),
       "'r.colors[0]' must be an array of 3 integers"},
      {Json::parse(R"(["wheel","wave",1,2,[]])"), "'r' must list 6 values"},
      // A record given as an array holds exactly its values: nothing trails them.
      {Json::parse(R"(["wheel","wave",1,2,[[3,4,5]],6,7])"), "'r' must list 6 values"},
      {Json::parse(R"(["wheel","wave",1,2,[[3,4,5]],6,7,8,9])"), "'r' must list 6 values"},
      {Json("wheel"), "'r' must be an object or an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json.dump());
    auto read = LedRegionState::from_json(c.json, "r");
    if (*c.error == '\0') {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, wheel);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
    }
  }

  // The same region twice is accepted: the record reader does not ask for three regions or for
  // distinct names.
  const LedState led{"red", {wheel, wheel}};
  auto round = LedState::from_json(Json(led), "led");
  ASSERT_TRUE(round) << round.error();
  EXPECT_EQ(*round, led);
  // The two forms can be mixed: the outer record is an array while its regions are objects.
  auto as_array = LedState::from_json(Json::array({"red", Json::array({object, object})}), "led");
  ASSERT_TRUE(as_array) << as_array.error();
  EXPECT_EQ(*as_array, led);
  // The inner braces make a list holding one object with a single key. The error names the first
  // field missing after "region", and its path carries the index in the list.
  auto bad_region =
      LedState::from_json(Json{{"profile", "red"}, {"regions", {{{"region", "wheel"}}}}}, "led");
  ASSERT_FALSE(bad_region);
  EXPECT_EQ(bad_region.error(), "'led.regions[0]' is missing key 'effect'");
}

}  // namespace
}  // namespace tavrik
