// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "backend/device_parts/dpi.h"
#include "codecs/value_maps.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::SimulatedSetup;

using testing::hex;

// The snapshot that answers every change, in its order.
const std::vector<uint16_t> kSnapshot = {0x0082, 0x0081, 0x0580, 0x0581, 0x0294,
                                         0x0296, 0x0297, 0x008E, 0x0485, 0x0486};

// The full list of codes expected from a change that succeeds: one write, then the ten reads of
// the snapshot.
std::vector<uint16_t> then_snapshot(uint16_t write) {
  std::vector<uint16_t> codes{write};
  codes.insert(codes.end(), kSnapshot.begin(), kSnapshot.end());
  return codes;
}

// Values go out with the high byte first: 400 is 0190 and 25600 is 6400. A stage request has the
// profile, the active stage and the stage count (equal in these rows), then five slots of seven
// bytes: an index from 0, x, y and two zero bytes. Unused slots are all zero, so the length stays
// 38 bytes.
TEST(Dpi, WritesTheDocumentedRequestAndAnswersWithTheReadBack) {
  struct Case {
    const char* command;
    Json args;
    uint16_t code;
    const char* bytes;
  };
  const Case cases[] = {
      {"set_dpi_xy", {{"profile", "direct"}, {"x", 400}, {"y", 400}}, 0x0405, "00 0190 0190 0000"},
      {"set_dpi_xy", {{"profile", "red"}, {"x", 100}, {"y", 25600}}, 0x0405, "02 0064 6400 0000"},
      {"set_dpi_stages",
       {{"profile", "direct"}, {"dpiStages", {{800, 800}, {1600, 1600}}}, {"activeStage", 2}},
       0x0406,
       "00 02 02  00 0320 0320 0000  01 0640 0640 0000"
       "  00000000000000 00000000000000 00000000000000"},
      {"set_dpi_stages",
       {{"profile", "blue"},
        {"dpiStages", {{100, 200}, {300, 400}, {500, 600}, {700, 800}, {25600, 101}}},
        {"activeStage", 5}},
       0x0406,
       "04 05 05  00 0064 00c8 0000  01 012c 0190 0000  02 01f4 0258 0000"
       "  03 02bc 0320 0000  04 6400 0065 0000"},
      {"set_dpi_stages",
       {{"profile", "direct"}, {"dpiStages", {{1200, 1300}}}, {"activeStage", 1}},
       0x0406,
       "00 01 01  00 04b0 0514 0000  00000000000000 00000000000000 00000000000000"
       "  00000000000000"},
      {"set_polling_rate", {{"profile", "direct"}, {"pollingRateMs", 1}}, 0x000E, "00 01"},
      {"set_polling_rate", {{"profile", "cyan"}, {"pollingRateMs", 255}}, 0x000E, "05 ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // A new mouse for each row, so requests()[0] below is this row's write.
    SimulatedSetup setup;
    auto answer = setup.call(c.command, c.args);
    ASSERT_TRUE(answer) << answer.error();
    // Comparing the whole list also rules out repeated writes and extra reads.
    EXPECT_EQ(setup.commands_sent(), then_snapshot(c.code));
    EXPECT_EQ(setup.mouse->requests()[0].args, hex(c.bytes));

    // The answer is what the device now reports for the same profile.
    const Json& basic = (*answer)["basic"];
    EXPECT_EQ(basic["profile"], c.args["profile"]);
    // The rows have different arguments. On a const Json, operator[] must not be used with a key
    // that is absent, so contains() comes first.
    if (c.args.contains("x")) {
      EXPECT_EQ(basic["dpiXy"], Json({c.args["x"], c.args["y"]}));
    }
    if (c.args.contains("dpiStages")) {
      EXPECT_EQ(basic["dpiStages"], c.args["dpiStages"]);
      EXPECT_EQ(basic["activeDpiStage"], c.args["activeStage"]);
    }
    if (c.args.contains("pollingRateMs")) {
      EXPECT_EQ(basic["pollingRateMs"], c.args["pollingRateMs"]);
    }
  }
}

// These checks need no device: they are reported even with nothing connected, in this
// order of precedence, and never send a report.
TEST(Dpi, ArgumentChecksComeBeforeTheDeviceAndInOrder) {
  const Json two = {{800, 800}, {1600, 1600}};
  // Each pair is valid, so only the number of stages is wrong.
  const Json six = {{800, 800}, {800, 800}, {800, 800}, {800, 800}, {800, 800}, {800, 800}};
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"set_dpi_xy",
       {{"profile", "direct"}, {"x", 99}, {"y", 400}},
       "DPI must be between 100 and 25600"},
      {"set_dpi_xy",
       {{"profile", "Bad"}, {"x", 400}, {"y", 25601}},
       "DPI must be between 100 and 25600"},
      {"set_dpi_stages",
       {{"profile", "direct"}, {"dpiStages", six}, {"activeStage", 0}},
       "DPI stage count must be between 1 and 5"},
      {"set_dpi_stages",
       {{"profile", "direct"}, {"dpiStages", Json::array()}, {"activeStage", 1}},
       "DPI stage count must be between 1 and 5"},
      {"set_dpi_stages",
       {{"profile", "direct"}, {"dpiStages", two}, {"activeStage", 0}},
       "Active DPI stage must point to an existing stage"},
      {"set_dpi_stages",
       {{"profile", "direct"}, {"dpiStages", {{800, 800}, {99, 800}}}, {"activeStage", 3}},
       "Active DPI stage must point to an existing stage"},
      {"set_dpi_stages",
       {{"profile", "Bad"}, {"dpiStages", {{800, 800}, {100, 25601}}}, {"activeStage", 2}},
       "All DPI stages must be between 100 and 25600"},
      {"set_polling_rate",
       {{"profile", "Bad"}, {"pollingRateMs", 0}},
       "Polling rate delay must be at least 1 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // These checks need no device, so they win over the missing connection too.
    testing::expect_refused_before_sending(c.command, c.args, c.error, c.error);
  }
}

// The profile is looked up inside the frame: after the connection check, before any report.
TEST(Dpi, ProfileIsCheckedAfterTheConnection) {
  // Apart from the profile, the arguments are valid, so no value check can answer first. Each
  // entry belongs to the command at the same index below.
  const Json args[] = {
      {{"profile", "White"}, {"x", 400}, {"y", 400}},
      {{"profile", "White"}, {"dpiStages", {{400, 400}}}, {"activeStage", 1}},
      {{"profile", "White"}, {"pollingRateMs", 1}},
  };
  const char* commands[] = {"set_dpi_xy", "set_dpi_stages", "set_polling_rate"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(commands[i]);
    testing::expect_refused_before_sending(commands[i], args[i], "Unsupported profile 'White'",
                                           "No device is connected");
  }
}

// "default" is sent to the device as profile 1, while "direct" is profile 0. The answer repeats
// the name that was asked for, not one worked out from the number.
TEST(Dpi, DefaultIsProfileOneAndKeepsItsNameInTheAnswer) {
  SimulatedSetup setup;
  auto answer = setup.call("set_polling_rate", {{"profile", "default"}, {"pollingRateMs", 8}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->at("basic")["profile"], "default");
  EXPECT_EQ(answer->at("basic")["pollingRateMs"], 8);
  for (const auto& r : setup.mouse->requests()) {
    // Looks at the polling rate's write and its read-back, whose first argument is the profile.
    if (r.command == 0x000E || r.command == 0x008E) {
      EXPECT_EQ(r.args[0], 1);
    }
  }
  EXPECT_EQ(setup.mouse->state().profiles[1].polling_rate_ms, 8);
  // Profile 0 keeps its rate, so the write did not reach the direct profile.
  EXPECT_EQ(setup.mouse->state().profiles[0].polling_rate_ms, 1);
}

TEST(Dpi, WriteFailureEndsTheCommandWithoutSnapshot) {
  SimulatedSetup setup;
  // Status 0x03 in reply to the write is what becomes the command failure message below.
  setup.mouse->inject({0x0405, sim::Fault::Kind::kStatus, 0x03, 1});
  auto answer = setup.call("set_dpi_xy", {{"profile", "direct"}, {"x", 400}, {"y", 400}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Device reported command failure");
  // The write was sent once and not repeated, and no snapshot read followed it.
  EXPECT_EQ(setup.commands_sent(), std::vector<uint16_t>{0x0405});
}

TEST(Dpi, SnapshotFailureAfterTheWriteIsReportedAndTheWriteStays) {
  SimulatedSetup setup;
  // 0x0486 is the last read of the snapshot, so the write and the nine other reads come before the
  // failure.
  setup.mouse->inject({0x0486, sim::Fault::Kind::kStatus, 0x05, 1});
  auto answer = setup.call(
      "set_dpi_stages",
      {{"profile", "green"}, {"dpiStages", {{500, 500}, {900, 900}}}, {"activeStage", 1}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Device does not support this command");
  // Nothing is rolled back: an error from a change command does not mean that the mouse is
  // unchanged.
  const auto& green = setup.mouse->state().profiles[3];
  EXPECT_EQ(green.stage_count, 2);
  EXPECT_EQ(green.active_dpi_stage, 1);
}

// The raw writes send stored values unchecked; a table too long for one report fails in
// the transport without sending anything.
TEST(Dpi, RawStageWriteSendsLongerTablesForTheTransportToJudge) {
  SimulatedSetup setup;
  // A DPI of 50 and an active stage of 0 would be refused by set_dpi_stages; write_dpi_stages
  // passes them on. Three leading bytes and eleven stages of seven make exactly 80.
  std::vector<DpiPair> eleven(11, DpiPair{50, 50});
  ASSERT_TRUE(write_dpi_stages(setup.device(), 0, eleven, 0));
  EXPECT_EQ(setup.mouse->requests().back().args.size(), 80u);

  // One stage more makes 87 bytes, over the limit of 80.
  std::vector<DpiPair> twelve(12, DpiPair{50, 50});
  auto status = write_dpi_stages(setup.device(), 0, twelve, 0);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Razer reports support at most 80 argument bytes");
  // Still only the request with eleven stages.
  EXPECT_EQ(setup.mouse->requests().size(), 1u);
}

}  // namespace
}  // namespace tavrik
