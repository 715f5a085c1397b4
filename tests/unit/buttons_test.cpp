// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/buttons.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tavrik {
namespace {

using testing::SimulatedSetup;
using Args = std::vector<uint8_t>;

// The two commands differ just in bit 0x80 of the low byte. The tests tell writes from reads in
// the request log by these values.
constexpr uint16_t kWrite = 0x020C, kRead = 0x028C;

// The record the simulated mouse keeps for one profile, button and layer.
sim::ButtonRecord& stored(SimulatedSetup& setup, uint8_t profile, uint8_t button, uint8_t layer) {
  // A reference is returned, so a test can plant a record before a read as well as inspect one
  // after a write. The arguments are raw device bytes, not names: "green", "wheel_up" with
  // hypershift is (3, 0x09, 1).
  return setup.mouse->state().profiles[profile].buttons[{button, layer}];
}

TEST(GetButtonMapping, SendsProfileButtonAndLayer) {
  struct Case {
    const char* profile;
    const char* button;
    bool hypershift;
    Args args;
  };
  // A read sends the three header bytes and pads the rest with zeros to the ten bytes that a write
  // also uses. For red, aim and hypershift they start 02 0F 01. The profile "direct" is byte 0.
  const Case cases[] = {
      {"red", "aim", true, {0x02, 0x0F, 0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"default", "wheel_right", false, {0x01, 0x35, 0x00, 0, 0, 0, 0, 0, 0, 0}},
      {"direct", "middle_backward", false, {0x00, 0x60, 0x00, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.button);
    // A fresh setup per row keeps the request log to this one call, which the size check below
    // depends on. That check also guards the index [0] that follows.
    SimulatedSetup setup;
    auto result =
        setup.call("get_button_mapping",
                   {{"profile", c.profile}, {"button", c.button}, {"hypershift", c.hypershift}});
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(setup.mouse->requests().size(), 1u);
    EXPECT_EQ(setup.mouse->requests()[0].command, kRead);
    EXPECT_EQ(setup.mouse->requests()[0].args, c.args);
    // The names come back as asked ("default", not "white").
    EXPECT_EQ((*result)["profile"], c.profile);
    EXPECT_EQ((*result)["button"], c.button);
    EXPECT_EQ((*result)["hypershift"], c.hypershift);
  }
}

// Planting raw records shows that reading goes through the same decoder rules as the codec tests,
// including a length of 9 cut to five values.
TEST(GetButtonMapping, DecodesTheStoredRecord) {
  struct Case {
    sim::ButtonRecord stored;
    const char* expected;  // category and payload, or the error
  };
  const Case cases[] = {
      {{0x0B, 1, {0x03}}, R"(mouse {"double_click":true,"fn":"middle"})"},
      {{0x13, 2, {7, 8}}, R"(custom {"fn_class":19,"fn_value":[7,8]})"},  // class unknown to us
      {{0x20, 9, {1, 2, 3, 4, 5}}, R"(custom {"fn_class":32,"fn_value":[1,2,3,4,5]})"},
      {{0x01, 0, {}}, "Mouse mapping payload too short"},
  };
  for (const auto& c : cases) {
    SimulatedSetup setup;
    // Profile, button and layer must be the bytes for the names used in the next call, or the read
    // would look at another record.
    stored(setup, 3, 0x09, 1) = c.stored;
    auto result = get_button_mapping_state(setup.device(), "green", "wheel_up", true);
    // Success and failure are folded into one string, so a single comparison covers both and an
    // unexpected error shows up as readable text.
    const std::string got =
        result ? result->category + " " + dump_json(result->payload) : result.error();
    EXPECT_EQ(got, c.expected);
  }
}

TEST(SetButtonMapping, WritesThenReadsBack) {
  SimulatedSetup setup;
  auto result = setup.call("set_button_mapping", {{"mapping",
                                                   {{"profile", "white"},
                                                    {"button", "left"},
                                                    {"hypershift", false},
                                                    {"category", "mouse"},
                                                    {"payload", {{"fn", "right"}}}}}});
  ASSERT_TRUE(result) << result.error();
  const auto& requests = setup.mouse->requests();
  // Order matters: the read must follow the write, because the answer is built from what the mouse
  // holds afterwards. The exact list also rules out extra traffic.
  ASSERT_EQ(setup.commands_sent(), (std::vector<uint16_t>{kWrite, kRead}));
  EXPECT_EQ(requests[0].args, (Args{0x01, 0x01, 0x00, 0x01, 0x01, 0x02, 0, 0, 0, 0}));
  EXPECT_EQ(requests[1].args, (Args{0x01, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0}));
  // double_click was not in the request, so its presence here shows that the answer was decoded
  // from the read-back and is not an echo of the input.
  EXPECT_EQ(dump_json(*result),
            R"({"profile":"white","button":"left","hypershift":false,"category":"mouse",)"
            R"("payload":{"double_click":false,"fn":"right"}})");
  EXPECT_EQ(stored(setup, 1, 0x01, 0).fn_class, 0x01);
  EXPECT_EQ(stored(setup, 1, 0x01, 0).value[0], 0x02);
}

// macro_hold has no byte for times, so the 9 given here is not sent and the decoder reports 1.
// Returning the input unchanged would give 9 and fail.
TEST(SetButtonMapping, AnswersWhatTheDeviceReportsNotWhatWasSent) {
  SimulatedSetup setup;
  ButtonMappingState m{"cyan", "bottom", true, "macro",
                       Json::parse(R"({"mode":"macro_hold","macro_id":7,"times":9})")};
  auto result = set_button_mapping_state(setup.device(), m);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(dump_json(result->payload), R"({"macro_id":7,"mode":"macro_hold","times":1})");
  EXPECT_EQ(stored(setup, 5, 0x0E, 1).fn_class, 0x04);
}

TEST(SetButtonMapping, FailuresAndWhatTheyLeaveBehind) {
  const Json kMapping = {{"profile", "red"},
                         {"button", "forward"},
                         {"hypershift", false},
                         {"category", "keyboard"},
                         {"payload", {{"key", 4}}}};
  // sent is the full list of commands that reach the mouse, and written tells whether its stored
  // record changed.
  struct Case {
    const char* name;
    Json mapping;
    std::optional<sim::Fault> fault;
    const char* error;
    std::vector<uint16_t> sent;
    bool written;
  };
  // Each variant copies the valid mapping and changes one field, so the error can come from that
  // field alone. Key 300 does not fit a byte.
  Json bad_button = kMapping;
  bad_button["button"] = "thumb";
  Json bad_payload = kMapping;
  bad_payload["payload"] = {{"key", 300}};
  // Encoding comes before any transfer, so the first two rows send nothing. A refused write also
  // skips the read-back.
  const Case cases[] = {
      {"unknown button", bad_button, std::nullopt, "Unsupported button 'thumb'", {}, false},
      {"encoding error", bad_payload, std::nullopt, "Missing byte field 'key'", {}, false},
      {"write refused",
       kMapping,
       sim::Fault{kWrite, sim::Fault::Kind::kStatus, 0x03, 1},
       "Device reported command failure",
       {kWrite},
       false},
      // The write went through; the page still sees the read-back's error.
      {"read-back fails",
       kMapping,
       sim::Fault{kRead, sim::Fault::Kind::kStatus, 0x05, 1},
       "Device does not support this command",
       {kWrite, kRead},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSetup setup;
    // The fault has to be in place before the call. It is tied to one command, which lets the
    // write succeed in the last row while the read fails.
    if (c.fault) setup.mouse->inject(*c.fault);
    auto result = setup.call("set_button_mapping", {{"mapping", c.mapping}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(setup.commands_sent(), c.sent);
    // Class 0x02 is the keyboard class the mapping would store. The check relies on the button not
    // having that class beforehand.
    EXPECT_EQ(stored(setup, 2, 0x05, 0).fn_class == 0x02, c.written);
  }
}

// The button "thumb" is unknown, yet the error is about the connection, so that check comes before
// the names are looked at.
TEST(ButtonMappingCommands, NeedAConnectedDeviceAndTheirArguments) {
  // Declared before the state, the clock is destroyed after it.
  testing::FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  auto get =
      command_table().dispatch(state, "get_button_mapping",
                               {{"profile", "red"}, {"button", "thumb"}, {"hypershift", false}});
  ASSERT_FALSE(get);
  EXPECT_EQ(get.error(), "No device is connected");

  SimulatedSetup setup;
  auto missing = setup.call("get_button_mapping", {{"profile", "red"}, {"button", "left"}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("hypershift"), std::string::npos) << missing.error();
  auto invalid = setup.call("set_button_mapping", {{"mapping", {{"profile", "red"}}}});
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().find("mapping"), std::string::npos) << invalid.error();
  // The simulated mouse is connected in this half, so an empty log shows that both calls failed
  // while their arguments were being decoded.
  EXPECT_TRUE(setup.mouse->requests().empty());
}

}  // namespace
}  // namespace tavrik
