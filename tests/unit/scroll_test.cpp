// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "backend/device_parts/scroll.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::hex;
using testing::SimulatedSetup;

TEST(Scroll, SettersWriteOneReportAndAnswerWithTheReadBack) {
  // The expected bytes are the profile slot and then the value, so "05 01" is "cyan" switched on.
  // In the scroll mode, 1 stands for "freespin" and 0 for "tactile". The key is looked up in the
  // basic part of the answer.
  struct Case {
    const char* command;
    Json args;
    uint16_t code;
    const char* bytes;
    const char* key;
    Json read_back;
  };
  const Case cases[] = {
      {"set_scroll_mode",
       {{"profile", "direct"}, {"mode", "freespin"}},
       0x0214,
       "00 01",
       "scrollMode",
       "freespin"},
      {"set_scroll_mode",
       {{"profile", "red"}, {"mode", "tactile"}},
       0x0214,
       "02 00",
       "scrollMode",
       "tactile"},
      {"set_scroll_acceleration",
       {{"profile", "blue"}, {"enabled", true}},
       0x0216,
       "04 01",
       "scrollAcceleration",
       true},
      {"set_scroll_smart_reel",
       {{"profile", "default"}, {"enabled", false}},
       0x0217,
       "01 00",
       "scrollSmartReel",
       false},
      {"set_scroll_smart_reel",
       {{"profile", "cyan"}, {"enabled", true}},
       0x0217,
       "05 01",
       "scrollSmartReel",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // Each case has its own mouse, so the request list starts empty and index 0 is the write being
    // tested.
    SimulatedSetup setup;
    // Start from the opposite of what is written, so the answer shows the change.
    for (auto& p : setup.mouse->state().profiles) {
      p.scroll_mode = 1;
      p.scroll_smart_reel = true;
    }
    auto answer = setup.call(c.command, c.args);
    ASSERT_TRUE(answer) << answer.error();
    const auto& requests = setup.mouse->requests();
    ASSERT_EQ(requests.size(), 11u);  // the write, then the ten-exchange snapshot
    EXPECT_EQ(requests[0].command, c.code);
    EXPECT_EQ(requests[0].args, hex(c.bytes));
    // The snapshot starts with 0x0082 straight after the write, so the answer is read from the
    // mouse and not built from the arguments.
    EXPECT_EQ(requests[1].command, 0x0082);
    EXPECT_EQ(answer->at("basic")["profile"], c.args["profile"]);
    EXPECT_EQ(answer->at("basic")[c.key], c.read_back);
  }
}

TEST(Scroll, ChecksRunInsideTheFrameProfileFirst) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Names are matched with their case, and an empty name is refused like an unknown one. In the
  // second case both arguments are wrong and the profile is the one reported, which fixes the
  // order of the checks.
  const Case cases[] = {
      {"set_scroll_mode",
       {{"profile", "direct"}, {"mode", "FreeSpin"}},
       "Unsupported scroll mode 'FreeSpin'"},
      {"set_scroll_mode",
       {{"profile", "Direct"}, {"mode", "FreeSpin"}},
       "Unsupported profile 'Direct'"},
      {"set_scroll_acceleration",
       {{"profile", "none"}, {"enabled", true}},
       "Unsupported profile 'none'"},
      {"set_scroll_smart_reel", {{"profile", ""}, {"enabled", true}}, "Unsupported profile ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Without a device, these bad arguments give the missing device as the error, so the device is
    // looked up before the names are checked. Creating and deleting profiles works the other way
    // round.
    testing::expect_refused_before_sending(c.command, c.args, c.error, "No device is connected");
  }
}

TEST(Scroll, WriteFailureIsReturnedWithoutSnapshot) {
  SimulatedSetup setup;
  // The send itself fails here with errno 32, a broken pipe, so there is no device status to
  // report and the system's text is returned.
  setup.mouse->inject({0x0216, Fault::Kind::kErrnoOnSend, 32, 1});
  auto answer = setup.call("set_scroll_acceleration", {{"profile", "direct"}, {"enabled", true}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Failed to send feature report: Broken pipe (os error 32)");
  // The failed write is still counted as sent, and none of the snapshot's ten exchanges follows
  // it.
  EXPECT_EQ(setup.commands_sent(), std::vector<uint16_t>{0x0216});
}

}  // namespace
}  // namespace tavrik
