// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "backend/device_parts/sensor.h"
#include "codecs/value_maps.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::SimulatedSetup;

using testing::hex;

struct Sent {
  uint16_t code;
  // Borrowed, not copied, so the text has to outlive the Sent. Literals do. Text from a temporary
  // string lasts until the end of the full expression that made it.
  const char* args;
};

// Compares every request received with the expected codes and argument bytes, in order.
void expect_requests(const sim::SimulatedMouse& mouse, const std::vector<Sent>& expected) {
  const auto& got = mouse.requests();
  // An ASSERT in a helper leaves just the helper, and the calling test goes on. It is needed here
  // because the loop indexes got by the length of expected.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].command, expected[i].code);
    // Spaces in the text only group the digits: "0004 01" and "000401" describe the same three
    // bytes.
    EXPECT_EQ(got[i].args, hex(expected[i].args));
  }
}

// The sensor read for a first-set mode and for a second-set mode.
const std::vector<Sent> kFirstSetRead = {{0x0B8B, "0004 0000"},
                                         {0x0B83, "0004 00"},
                                         {0x0084, "0000"},
                                         {0x0B85, "0004 0000000000000000"},
                                         {0x0B85, "0004 0000000000000000"}};
// Both sequences share their first four reads, and the fourth, 0x0B85, gives retrievedCalib. For
// paramA the first set reads 0x0B85 again, while the second set reads 0x0B8D and then 0x0B8C for
// paramB.
const std::vector<Sent> kSecondSetRead = {{0x0B8B, "0004 0000"},
                                          {0x0B83, "0004 00"},
                                          {0x0084, "0000"},
                                          {0x0B85, "0004 0000000000000000"},
                                          {0x0B8D, "0004 0000000000000000"},
                                          {0x0B8C, "0004 0000000000"}};

// Takes first by value, so the shared read sequences are appended to a copy and stay unchanged for
// the next case.
std::vector<Sent> then(std::vector<Sent> first, const std::vector<Sent>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// ---- Sensor read ---------------------------------------------------------------------

TEST(Sensor, ReadUsesTheFirstSetUnlessTheModeIsConfig2OrCalib2) {
  struct Case {
    uint16_t lift_code;
    const char* name;
    bool second_set;
  };
  const Case cases[] = {{0x0300, "config1", false},
                        {0x0101, "sym_2", false},
                        {0x0500, "calib1", false},
                        {0x0400, "config2", true},
                        {0x0600, "calib2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSetup setup;
    auto& sensor = setup.mouse->state().sensor;
    sensor.lift_code = c.lift_code;
    sensor.sensor_enabled = true;
    // The three blocks hold different numbers, so the answer shows which block each of its fields
    // was read from.
    sensor.first_set_block_a = {1, 2, 3, 4, 5, 6, 7, 8};
    sensor.second_set_block_a = {11, 12, 13, 14, 15, 16, 17, 18};
    sensor.block_b = {21, 22, 23, 24, 25};
    setup.mouse->state().device_mode = 2;

    auto answer = setup.call("get_sensor_state");
    ASSERT_TRUE(answer) << answer.error();
    expect_requests(*setup.mouse, c.second_set ? kSecondSetRead : kFirstSetRead);
    // The whole dumped text is compared, which fixes the order of the keys as well as the values.
    // For a first-set mode paramB is empty even though block_b holds 21 to 25, because that block
    // is not read.
    const std::string expected =
        std::string(R"({"liftMode":")") + c.name +
        R"(","sensorEnabled":true,"deviceMode":"test","retrievedCalib":[1,2,3,4,5,6,7,8],)" +
        (c.second_set ? R"("paramA":[11,12,13,14,15,16,17,18],"paramB":[21,22,23,24,25]})"
                      : R"("paramA":[1,2,3,4,5,6,7,8],"paramB":[]})");
    EXPECT_EQ(answer->dump(), expected);
  }
}

TEST(Sensor, ReadFailsOnUnknownCodesAndTransportErrors) {
  struct Case {
    uint16_t lift_code;
    uint8_t device_mode;
    std::optional<Fault> fault;
    const char* error;
    // How many requests reach the mouse before the command gives up, counting the one that fails.
    size_t exchanges;
  };
  // The counts follow the read order: the lift mode is decoded after request 1, a fault on 0x0B83
  // hits request 2, the device mode is decoded after request 3, and 0x0B8C is request 6 of the
  // second set. Mode 4 is the first number past the four known ones.
  const Case cases[] = {
      {0x0103, 0, std::nullopt, "Unknown lift mode 0x0103", 1},
      {0x0300, 7, std::nullopt, "Unknown device mode 7", 3},
      {0x0300, 4, std::nullopt, "Unknown device mode 4", 3},
      {0x0400, 0, Fault{0x0B8C, Fault::Kind::kStatus, 0x03, 1}, "Device reported command failure",
       6},
      {0x0300, 0, Fault{0x0B83, Fault::Kind::kStatus, 0x05, 1},
       "Device does not support this command", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SimulatedSetup setup;
    setup.mouse->state().sensor.lift_code = c.lift_code;
    setup.mouse->state().device_mode = c.device_mode;
    if (c.fault) setup.mouse->inject(*c.fault);
    auto answer = setup.call("get_sensor_state");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(setup.mouse->requests().size(), c.exchanges);
  }
}

TEST(Sensor, DeviceModeNumbersReadBackByName) {
  // The position in this array is the device mode number, so 3 reads back as driver.
  const char* names[] = {"normal", "bootloader", "test", "driver"};
  for (uint8_t mode = 0; mode < 4; ++mode) {
    SimulatedSetup setup;
    setup.mouse->state().device_mode = mode;
    // Calls the snapshot function directly on the device instead of going through the command
    // table.
    auto read = sensor_snapshot(setup.device());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->deviceMode, names[mode]);
  }
}

// ---- Lift mode ---------------------------------------------------------------------

TEST(Sensor, EveryLiftModeIsWrittenWithItsFlagAndCodeAndReadsBackByName) {
  struct Case {
    const char* name;
    const char* flag;
    const char* code;
  };
  const Case cases[] = {
      {"none", "01", "0000"},    {"sym_1", "00", "0100"},   {"sym_2", "00", "0101"},
      {"sym_3", "00", "0102"},   {"asym_12", "00", "0200"}, {"asym_13", "00", "0201"},
      {"asym_23", "00", "0202"}, {"config1", "01", "0300"}, {"config2", "01", "0400"},
      {"calib1", "01", "0500"},  {"calib2", "01", "0600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSetup setup;
    // The sensor starts in the state opposite to the one the flag sets, so a missing flag write
    // would show in the answer. For sym_1 the flag is 00: the mouse starts enabled and has to read
    // back as disabled.
    setup.mouse->state().sensor.sensor_enabled = std::string(c.flag) == "00";
    auto answer = setup.call("set_sensor_lift_mode", {{"liftMode", c.name}});
    ASSERT_TRUE(answer) << answer.error();
    const bool second_set = std::string(c.name) == "config2" || std::string(c.name) == "calib2";
    // The flag goes out before the mode code, and the usual read follows. The c_str() pointers
    // come from temporary strings that live until the end of this statement, so building the list
    // in a separate statement first would leave them dangling.
    expect_requests(*setup.mouse, then({{0x0B03, (std::string("0004") + c.flag).c_str()},
                                        {0x0B0B, (std::string("0004") + c.code).c_str()}},
                                       second_set ? kSecondSetRead : kFirstSetRead));
    EXPECT_EQ(answer->at("liftMode"), c.name);
    EXPECT_EQ(answer->at("sensorEnabled"), std::string(c.flag) == "01");
  }
}

TEST(Sensor, UnknownLiftModeNameSendsNothing) {
  SimulatedSetup setup;
  // Names are matched with their case: sym_1 exists, Sym_1 does not.
  auto answer = setup.call("set_sensor_lift_mode", {{"liftMode", "Sym_1"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Unknown lift mode 'Sym_1'");
  EXPECT_TRUE(setup.mouse->requests().empty());
}

TEST(Sensor, LiftModeWriteStopsAtTheFirstFailure) {
  SimulatedSetup setup;
  setup.mouse->inject({0x0B03, Fault::Kind::kStatus, 0x03, 1});
  auto answer = setup.call("set_sensor_lift_mode", {{"liftMode", "config1"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Device reported command failure");
  // The failed flag write is the last request, so neither the mode code nor the read that builds
  // the answer is sent.
  EXPECT_EQ(setup.commands_sent(), std::vector<uint16_t>{0x0B03});
}

TEST(Sensor, DeviceModeWritesOnlyNormalAndDriver) {
  SimulatedSetup setup;
  ASSERT_TRUE(write_device_mode(setup.device(), "driver"));
  ASSERT_TRUE(write_device_mode(setup.device(), "normal"));
  expect_requests(*setup.mouse, {{0x0004, "03 00"}, {0x0004, "00 00"}});
  // The first two are real modes that can be read back by name but are refused for writing; the
  // third differs from a valid name in its capital letter.
  for (const char* name : {"test", "bootloader", "Driver"}) {
    auto status = write_device_mode(setup.device(), name);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), std::string("Unknown device mode '") + name + "'");
  }
  // Still the two writes from the start of the test, so the refused names sent nothing.
  EXPECT_EQ(setup.mouse->requests().size(), 2u);
}

// ---- Configuration blocks ----------------------------------------------------------

TEST(Sensor, ParamsGoToTheSetChosenByBlockB) {
  const std::vector<uint8_t> a8{1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    std::vector<uint8_t> a, b;
    std::vector<Sent> writes;
    const char* error;  // empty: success
  };
  // An empty block B selects the first set, with a single write to 0x0B05. Five bytes select the
  // second set, with block A to 0x0B0D and then block B to 0x0B0C, where 9 to 13 appear as
  // 090a0b0c0d. Block A needs exactly 8 bytes either way.
  const Case cases[] = {
      {a8, {}, {{0x0B05, "0004 0102030405060708"}}, ""},
      {a8,
       {9, 10, 11, 12, 13},
       {{0x0B0D, "0004 0102030405060708"}, {0x0B0C, "0004 090a0b0c0d"}},
       ""},
      {{1, 2, 3, 4, 5, 6, 7}, {}, {}, "Sensor config A must contain exactly 8 bytes"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9},
       {9, 10, 11, 12, 13},
       {},
       "Sensor config A must contain exactly 8 bytes"},
      // A wrong block B is refused before block A goes to the second set.
      {a8, {9, 10, 11, 12}, {}, "Sensor config B must contain exactly 5 bytes"},
      {a8, {9, 10, 11, 12, 13, 14}, {}, "Sensor config B must contain exactly 5 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.size() << " and " << c.b.size() << " values");
    SimulatedSetup setup;
    const auto before = setup.mouse->state().sensor;
    auto answer = setup.call("set_sensor_params", {{"paramA", c.a}, {"paramB", c.b}});
    // Tests the first character: an empty text starts with the terminating zero, which means that
    // the case should succeed.
    if (*c.error) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.error);
      // The error cases list no writes, so this checks that both lengths are validated before
      // anything is sent.
      expect_requests(*setup.mouse, c.writes);
    } else {
      ASSERT_TRUE(answer) << answer.error();
      expect_requests(*setup.mouse, then(c.writes, kFirstSetRead));  // the lift mode is sym_2
    }
    const auto& after = setup.mouse->state().sensor;
    // The first expected code tells which set the case writes. With no writes both flags are
    // false, and every block has to be unchanged.
    const bool first = !c.writes.empty() && c.writes[0].code == 0x0B05;
    const bool second = !c.writes.empty() && c.writes[0].code == 0x0B0D;
    // Written as an equality of two conditions, so it checks both directions: the block changed if
    // this set was written and stayed as it was if not. It relies on a new mouse holding other
    // values than a8.
    EXPECT_EQ(after.first_set_block_a == before.first_set_block_a, !first);
    EXPECT_EQ(after.second_set_block_a == before.second_set_block_a, !second);
    // Block B changes just in the case with two writes, the one that goes to the second set.
    EXPECT_EQ(after.block_b == before.block_b, c.writes.size() < 2);
  }
}

TEST(Sensor, ParamsAnswerShowsTheActiveSet) {
  SimulatedSetup setup;
  // With config2 active the read after the write comes from the second set, so the values just
  // sent appear in the answer.
  setup.mouse->state().sensor.lift_code = 0x0400;  // config2
  auto answer = setup.call("set_sensor_params",
                           {{"paramA", {8, 7, 6, 5, 4, 3, 2, 1}}, {"paramB", {5, 4, 3, 2, 1}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->at("paramA"), Json({8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(answer->at("paramB"), Json({5, 4, 3, 2, 1}));
}

// ---- Calibration ---------------------------------------------------------------------

TEST(Sensor, CalibrationStartAndStopSendTheirSequences) {
  SimulatedSetup setup;
  auto start = setup.call("start_sensor_calibration");
  ASSERT_TRUE(start) << start.error();
  // Driver mode comes first, then the sensor is enabled. The next two requests are the same pair
  // that selects the lift mode calib1, which is why the enabling flag appears twice. 0x0B09 with
  // 0000 then starts the calibration.
  expect_requests(*setup.mouse, then({{0x0004, "03 00"},
                                      {0x0B03, "0004 01"},
                                      {0x0B03, "0004 01"},
                                      {0x0B0B, "0004 0500"},
                                      {0x0B09, "0004 0000"}},
                                     kFirstSetRead));
  EXPECT_EQ(start->at("deviceMode"), "driver");
  EXPECT_EQ(start->at("liftMode"), "calib1");
  EXPECT_EQ(start->at("sensorEnabled"), true);
  EXPECT_TRUE(setup.mouse->state().sensor.calibrating);

  // Requests accumulate on the simulated mouse, so the list is emptied before the stop sequence is
  // compared.
  setup.mouse->clear_requests();
  auto stop = setup.call("stop_sensor_calibration");
  ASSERT_TRUE(stop) << stop.error();
  // The stop ends the calibration first, then disables the sensor, and returns to normal mode
  // last.
  expect_requests(
      *setup.mouse,
      then({{0x0B09, "0004 0001"}, {0x0B03, "0004 00"}, {0x0004, "00 00"}}, kFirstSetRead));
  EXPECT_EQ(stop->at("deviceMode"), "normal");
  EXPECT_EQ(stop->at("liftMode"), "calib1");  // the earlier lift mode is not restored
  EXPECT_EQ(stop->at("sensorEnabled"), false);
  EXPECT_FALSE(setup.mouse->state().sensor.calibrating);
}

TEST(Sensor, CalibrationStopsAtTheFirstFailureAndUndoesNothing) {
  SimulatedSetup setup;
  setup.mouse->inject({0x0B09, Fault::Kind::kStatus, 0x03, 1});
  auto start = setup.call("start_sensor_calibration");
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error(), "Device reported command failure");
  // The failed start is the last request: nothing is sent to take back the mode, flag or lift
  // writes before it.
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{0x0004, 0x0B03, 0x0B03, 0x0B0B, 0x0B09}));
  EXPECT_EQ(setup.mouse->state().device_mode, 3);  // left in driver mode
  EXPECT_FALSE(setup.mouse->state().sensor.calibrating);

  setup.mouse->clear_requests();
  // The earlier fault on 0x0B09 is spent, so the stop gets past its first step and fails on the
  // second.
  setup.mouse->inject({0x0B03, Fault::Kind::kStatus, 0x04, 1});
  auto stop = setup.call("stop_sensor_calibration");
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error(), "Device reported command timeout");
  // The write that returns to normal mode is the third step and is not reached, so the mouse stays
  // in mode 3.
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{0x0B09, 0x0B03}));
  EXPECT_EQ(setup.mouse->state().device_mode, 3);
}

TEST(Sensor, CommandsNeedADevice) {
  testing::FakeClock clock;
  AppState unconnected(testing::isolated_platform(clock));
  // Some arguments here are bad on purpose, such as the unknown lift mode and a block A of one
  // byte. Getting the connection error for them shows that the connection is checked before the
  // arguments.
  const std::pair<const char*, Json> calls[] = {
      {"get_sensor_state", Json::object()},
      {"set_sensor_lift_mode", {{"liftMode", "bogus"}}},
      {"start_sensor_calibration", Json::object()},
      {"stop_sensor_calibration", Json::object()},
      {"set_sensor_params", {{"paramA", {1}}, {"paramB", Json::array()}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(command_table().dispatch(unconnected, name, args).error(), "No device is connected");
  }
  // Leaving driver mode at exit is a no-op without a mouse, not an error.
  EXPECT_TRUE(leave_driver_mode(unconnected));
}

// What the app sends before it exits: the stop of a calibration it started and did not
// stop, ending in normal mode; nothing once the calibration was stopped or never started.
TEST(Sensor, LeaveDriverModeStopsOnlyACalibrationLeftRunning) {
  SimulatedSetup setup;
  ASSERT_TRUE(leave_driver_mode(setup.state));
  // No calibration was started, so there is nothing to stop and no request is made.
  EXPECT_TRUE(setup.mouse->requests().empty());

  ASSERT_TRUE(setup.call("start_sensor_calibration"));
  ASSERT_EQ(setup.mouse->state().device_mode, 3);
  setup.mouse->clear_requests();
  ASSERT_TRUE(leave_driver_mode(setup.state));
  expect_requests(*setup.mouse, {{0x0B09, "0004 0001"}, {0x0B03, "0004 00"}, {0x0004, "00 00"}});
  EXPECT_EQ(setup.mouse->state().device_mode, 0);
  EXPECT_FALSE(setup.mouse->state().sensor.calibrating);

  setup.mouse->clear_requests();
  // The call above already ended the calibration, so a second one has nothing left to do and may
  // be repeated freely.
  ASSERT_TRUE(leave_driver_mode(setup.state));
  EXPECT_TRUE(setup.mouse->requests().empty());

  // A failing step does not keep the mouse in driver mode.
  ASSERT_TRUE(setup.call("start_sensor_calibration"));
  setup.mouse->inject({0x0B09, Fault::Kind::kStatus, 0x03, 1});
  // This differs from stop_sensor_calibration, which gives up at the first failure: here the later
  // steps still run, so the mouse reaches normal mode and the call reports success.
  EXPECT_TRUE(leave_driver_mode(setup.state));
  EXPECT_EQ(setup.mouse->state().device_mode, 0);

  // A calibration stopped by its own command also leaves nothing for the exit step to send.
  ASSERT_TRUE(setup.call("start_sensor_calibration"));
  ASSERT_TRUE(setup.call("stop_sensor_calibration"));
  setup.mouse->clear_requests();
  ASSERT_TRUE(leave_driver_mode(setup.state));
  EXPECT_TRUE(setup.mouse->requests().empty());
}

}  // namespace
}  // namespace tavrik
