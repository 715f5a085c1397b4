// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "commands/command_table.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::FakeClock;
using testing::SimulatedSetup;

// A table of probe commands that echo what they decoded, one per argument type.
Result<Json> echo_u8(AppState&, uint8_t v) { return Json(v); }
// Returning the decoded value lets a test compare it with the input, which would expose truncation
// or conversion as well as wrong acceptance.
Result<Json> echo_u16(AppState&, uint16_t v) { return Json(v); }
Result<Json> echo_bool(AppState&, bool v) { return Json(v); }
Result<Json> echo_string(AppState&, std::string v) { return Json(v); }
Result<Json> echo_bytes(AppState&, std::vector<uint8_t> v) { return Json(v); }
Result<Json> echo_pairs(AppState&, std::vector<std::array<uint16_t, 2>> v) { return Json(v); }
Result<Json> echo_colors(AppState&, std::vector<std::array<uint8_t, 3>> v) { return Json(v); }
// Two parameters of different types make it visible which one was read first and whether each name
// is bound to its own position.
Result<Json> two_args(AppState&, std::string a, uint8_t b) { return Json{a, b}; }

// The probe is registered as a plain function pointer and cannot capture, so the count has to be a
// global. A test must reset it before counting.
int g_runs = 0;
Result<Json> counted(AppState&, uint8_t) {
  ++g_runs;
  return Json(nullptr);
}

// Built on the first call and kept for the rest of the run, so returning a reference is valid. The
// strings after each function name its parameters in order, leaving out AppState.
const CommandTable& probes() {
  static const CommandTable table({
      command("u8", &echo_u8, "v"),
      command("u16", &echo_u16, "v"),
      command("bool", &echo_bool, "v"),
      command("string", &echo_string, "v"),
      command("bytes", &echo_bytes, "v"),
      command("pairs", &echo_pairs, "v"),
      command("colors", &echo_colors, "v"),
      command("two", &two_args, "a", "b"),
      command("counted", &counted, "v"),
  });
  return table;
}

// The 35 commands of the page and the four of the setup checks, self-test and diagnostics.
TEST(CommandTable, ListsAllThirtyNineCommandsOnce) {
  // A set drops duplicates, so equal sizes of list and set show that no name occurs twice. Adding
  // a command means raising both numbers.
  const auto entries = command_table().entries();
  std::set<std::string_view> names;
  for (const auto& e : entries) names.insert(e.name);
  EXPECT_EQ(entries.size(), 39u);
  EXPECT_EQ(names.size(), 39u);
}

TEST(CommandTable, DecodesArgumentTypesStrictly) {
  struct Case {
    const char* command;
    Json value;
    bool accepted;
  };
  // Ranges are tested at their edges: 255 passes and 300 fails for u8, 65535 passes and 65536
  // fails for u16. No conversion takes place, so 1.0 is refused though it is whole, and neither
  // true nor "1" counts as a number. Inner arrays must have their exact length: {800} and {800,
  // 800, 800} are both refused as pairs.
  const Case cases[] = {
      {"u8", 0, true},
      {"u8", 255, true},
      {"u8", 300, false},
      {"u8", -1, false},
      {"u8", 1.5, false},
      {"u8", 1.0, false},
      {"u8", "1", false},
      {"u8", true, false},
      {"u8", nullptr, false},
      {"u16", 65535, true},
      {"u16", 65536, false},
      {"u16", -5, false},
      {"bool", false, true},
      {"bool", 0, false},
      {"bool", "true", false},
      {"string", "", true},
      {"string", 7, false},
      {"string", nullptr, false},
      {"bytes", Json::array(), true},
      {"bytes", {0, 255}, true},
      {"bytes", {0, 256}, false},
      {"bytes", {1.5}, false},
      {"bytes", "0102", false},
      {"pairs", {{800, 800}, {65535, 0}}, true},
      {"pairs", {{800}}, false},
      {"pairs", {{800, 800, 800}}, false},
      {"pairs", {{800, 65536}}, false},
      {"colors", {{255, 0, 0}}, true},
      {"colors", {{255, 0}}, false},
      {"colors", {{255, 0, -1}}, false},
  };
  FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.value.dump());
    // Each probe names its argument "v", so one object shape serves the whole table.
    auto result = probes().dispatch(state, c.command, Json{{"v", c.value}});
    EXPECT_EQ(result.ok(), c.accepted) << (result ? result->dump() : result.error());
    if (result) {
      // The echo must equal the input, so a value that was accepted but altered on the way fails
      // as well.
      EXPECT_EQ(*result, c.value);
    } else {
      // Here the message must merely quote the argument and the command; the full wording is fixed
      // in the next test.
      EXPECT_NE(result.error().find("'v'"), std::string::npos) << result.error();
      EXPECT_NE(result.error().find("'" + std::string(c.command) + "'"), std::string::npos);
    }
  }
}

TEST(CommandTable, ReadsArgumentsInOrderAndStopsAtTheFirstBadOne) {
  FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  // Both arguments are unusable, a absent and b out of range, and the error names a, the first in
  // declaration order.
  auto both_bad = probes().dispatch(state, "two", Json{{"b", 999}});
  ASSERT_FALSE(both_bad);
  EXPECT_EQ(both_bad.error(), "Missing argument 'a' for command 'two'");

  auto second_bad = probes().dispatch(state, "two", Json{{"a", "x"}, {"b", 999}});
  ASSERT_FALSE(second_bad);
  EXPECT_EQ(second_bad.error(),
            "Invalid argument 'b' for command 'two': 'b' must be an integer from 0 to 255");

  // The counter may hold runs from earlier use. After the reset, 0 shows that the function is not
  // entered when decoding fails, and 1 shows that an extra argument does not prevent the run.
  g_runs = 0;
  EXPECT_FALSE(probes().dispatch(state, "counted", Json{{"v", 256}}));
  EXPECT_EQ(g_runs, 0);
  auto extra = probes().dispatch(state, "counted", Json{{"v", 1}, {"unused", {1, 2}}});
  EXPECT_TRUE(extra);
  EXPECT_EQ(g_runs, 1);
}

TEST(CommandTable, RealTableRefusals) {
  FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  const auto& table = command_table();

  // Command names are matched with their case, since get_debug_logs itself is a known command.
  auto unknown = table.dispatch(state, "Get_Debug_Logs", Json::object());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Unknown command 'Get_Debug_Logs'");

  // The misspelt key is ignored like any extra argument, so the error is about the absent path.
  auto no_path = table.dispatch(state, "connect_device", Json{{"paht", "/dev/hidraw0"}});
  ASSERT_FALSE(no_path);
  EXPECT_EQ(no_path.error(), "Missing argument 'path' for command 'connect_device'");

  // Arguments must come as an object even for a command that takes none.
  auto not_object = table.dispatch(state, "get_debug_logs", Json::array());
  EXPECT_FALSE(not_object);

  auto cleared = table.dispatch(state, "clear_debug_logs", Json{{"extra", true}});
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_TRUE(cleared->is_null());

  // No device is connected in this test, yet the error concerns args[0], so arguments are decoded
  // before the connection is checked.
  auto raw = table.dispatch(state, "send_raw_command", Json{{"command", 0x84}, {"args", {1.5}}});
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error(),
            "Invalid argument 'args' for command 'send_raw_command': 'args[0]' must be an integer "
            "from 0 to 255");

  // A record given as an array holds exactly its values; a nine-item region is refused.
  auto long_region =
      table.dispatch(state, "apply_led_to_all_regions",
                     Json{{"profile", "red"},
                          {"regionState", Json::parse(R"(["logo","static",0,0,[],255,1,2,3])")}});
  // The array has nine items where the record has six fields. Surplus items are refused, unlike
  // surplus keys in the argument object.
  ASSERT_FALSE(long_region);
  EXPECT_EQ(long_region.error(),
            "Invalid argument 'regionState' for command 'apply_led_to_all_regions': "
            "'regionState' must list 6 values");
}

TEST(CommandTable, DeviceCommandsNeedAConnection) {
  FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  for (const char* name :
       {"get_info_state", "get_battery_state", "refresh_device_state", "send_raw_command"}) {
    SCOPED_TRACE(name);
    // One object holds the arguments for all four names. They must be valid, or decoding would
    // fail first and hide the connection error.
    auto result = command_table().dispatch(
        state, name, Json{{"profile", "direct"}, {"command", 0x84}, {"args", Json::array()}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No device is connected");
  }
}

TEST(CommandTable, OnlyTheListConnectLogAndSetupCommandsRunWithoutADevice) {
  FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  std::set<std::string_view> without;
  for (const auto& entry : command_table().entries()) {
    // Commands marked needs_device are skipped here, so the set collects exactly those that claim
    // to work without one.
    if (entry.needs_device) continue;
    // The set keeps string views after the loop has ended, so the names must live in storage that
    // outlasts the list returned by entries().
    without.insert(entry.name);
    // The path lets connect_device get past decoding. Opening it may fail, and other errors are
    // accepted; just the connection error would contradict the flag.
    auto result = command_table().dispatch(state, entry.name, Json{{"path", "/dev/hidraw9"}});
    if (!result) {
      EXPECT_NE(result.error(), "No device is connected") << entry.name;
    }
  }
  EXPECT_EQ(without, (std::set<std::string_view>{"list_supported_devices", "connect_device",
                                                 "get_debug_logs", "clear_debug_logs",
                                                 "check_setup", "get_diagnostics"}));
}

// An exception escaping a command that holds the device lock: the process goes on, the
// caller gets an error string, and the device lock is unusable from then on.
TEST(CommandTable, EscapingExceptionPoisonsTheHeldLock) {
  SimulatedSetup setup;
  // A local table adds the throwing command without touching the real one. Both work on the same
  // state, so the damage done here is visible to the real commands below.
  const CommandTable table({
      command(
          "explode",
          +[](AppState& state) -> Result<std::nullptr_t> {
            // The exception has to start inside with_device, while the lock is held; thrown
            // outside, it would not reach the lock.
            return with_device(state, [](ConnectedDevice&) -> Result<std::nullptr_t> {
              throw std::runtime_error("boom");
            });
          }),
  });
  auto exploded = table.dispatch(setup.state, "explode", Json::object());
  ASSERT_FALSE(exploded);
  // The exception text is passed on behind the command name, and dispatch returns it as an
  // ordinary error result.
  EXPECT_EQ(exploded.error(), "Internal error in command 'explode': boom");

  // The arguments are valid for each name and a device is connected, so the lock is what remains
  // to refuse the call.
  for (const char* name : {"get_info_state", "refresh_device_state", "send_raw_command"}) {
    auto result = setup.call(name, {{"profile", "direct"}, {"command", 0x84}, {"args", {0, 0}}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Device state lock was poisoned");
  }
  // The log lock was not held and keeps working.
  EXPECT_TRUE(setup.call("get_debug_logs"));
  // The refused commands stop at the lock and send nothing to the mouse.
  EXPECT_TRUE(setup.mouse->requests().empty());
}

}  // namespace
}  // namespace tavrik
