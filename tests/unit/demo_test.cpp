// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/demo.h"

#include <gtest/gtest.h>

#include <set>

#include "backend/device_parts/sensor.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::FakeClock;

// The demo's platform, paced by `clock` instead of the system clock.
Platform demo_with(FakeClock& clock, uint16_t model = demo::kDefaultModel) {
  // The result is checked with EXPECT because this function returns a value, and ASSERT can be
  // used just in functions that return void.
  auto platform = demo::demo_platform(model);
  EXPECT_TRUE(platform) << platform.error();
  // Stored as a pointer, so the clock must outlive the AppState built from this platform; the
  // tests declare it first.
  platform->clock = &clock;
  return std::move(platform).value();
}

// The reader has three outcomes. An empty optional means the argument is not the demo option at
// all, as with "--demonstrate", which merely begins like it. Otherwise it holds a model or an
// error: "--demo=0084" is the option with an unsupported model, and "--demo=ab" is refused
// although "00ab" is accepted. Upper and lower case digits are equal.
TEST(Demo, ReadsTheOptionAndItsModel) {
  struct Case {
    const char* arg;
    std::optional<uint16_t> model;  // nothing: an error
    bool is_demo_option = true;
  };
  const Case cases[] = {
      {"--demo", 0x00AB},
      {"--demo=00ab", 0x00AB},
      {"--demo=00AA", 0x00AA},
      {"--demo=0099", 0x0099},
      {"--demo=", std::nullopt},
      {"--demo=0084", std::nullopt},
      {"--demo=ab", std::nullopt},
      {"--demonstrate", std::nullopt, false},
      {"--device", std::nullopt, false},
      {"list", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    auto read = demo::read_demo_option(c.arg);
    ASSERT_EQ(read.has_value(), c.is_demo_option);
    // Nothing more to check for an argument that is not the option; going on would read an empty
    // optional.
    if (!read) continue;
    if (c.model) {
      ASSERT_TRUE(*read) << read->error();
      EXPECT_EQ(read->value(), *c.model);
    } else {
      ASSERT_FALSE(*read);
      EXPECT_NE(read->error().find("use 0099, 00aa or 00ab"), std::string::npos) << read->error();
    }
  }
}

// Each model is listed alone under its demo path and connects through the command table.
TEST(Demo, ListsOneMarkedDeviceAndConnectsToIt) {
  for (uint16_t model : {uint16_t{0x0099}, uint16_t{0x00AA}, uint16_t{0x00AB}}) {
    SCOPED_TRACE(model);
    // A new clock and state for each model, so nothing carries over from the one before.
    FakeClock clock;
    AppState state(demo_with(clock, model));
    EXPECT_TRUE(state.platform().simulated);
    auto listed = command_table().dispatch(state, "list_supported_devices", Json::object());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    const Json& device = (*listed)[0];
    EXPECT_EQ(device["path"], demo::demo_path(model));
    EXPECT_EQ(device["productId"], model);
    EXPECT_EQ(device["supportedName"], supported_model_name(model).value());
    EXPECT_NE(device["productName"].get<std::string>().find("(demo)"), std::string::npos);

    auto connected =
        command_table().dispatch(state, "connect_device", Json{{"path", device["path"]}});
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_EQ((*connected)["device"]["path"], demo::demo_path(model));
    // The serial in the listing must be the one the connected mouse reports, so both have to
    // describe the same simulated device.
    EXPECT_EQ((*connected)["serial"], device["serial"]);
  }
  // The path holds the model as four lower-case hex digits, zero included. A model the demo does
  // not offer yields an error instead of a platform.
  EXPECT_EQ(demo::demo_path(0x00AB), "demo:00ab");
  EXPECT_FALSE(demo::demo_platform(0x0084));
}

// Every section has something to show: several profiles each set up its own way, lighting
// on the three zones, three macros, and assignments on both layers.
TEST(Demo, StartsWithABelievableConfiguration) {
  FakeClock clock;
  AppState state(demo_with(clock));
  const auto& table = command_table();
  // Reports a failure under the command's name and goes on with a null value, so one failed
  // command does not hide the results of the rest.
  auto call = [&](std::string_view name, const Json& args = Json::object()) {
    auto result = table.dispatch(state, name, args);
    EXPECT_TRUE(result) << name << ": " << result.error();
    return result ? *result : Json();
  };
  const Json direct = call("connect_device", {{"path", "demo:00ab"}});
  EXPECT_EQ(direct["profiles"], Json({"direct", "white", "red", "green", "blue"}));

  // Equal configurations collapse into one entry, so a set of five after five profiles proves that
  // no two are alike.
  std::set<std::string> stage_sets, lightings;
  for (const auto& profile : direct["profiles"]) {
    SCOPED_TRACE(profile.get<std::string>());
    const Json state_of = call("refresh_device_state", {{"profile", profile}});
    EXPECT_GE(state_of["basic"]["dpiStages"].size(), 2u);
    stage_sets.insert(state_of["basic"]["dpiStages"].dump());
    const Json led = call("get_led_state", {{"profile", profile}});
    std::set<std::string> zones;
    for (const auto& region : led["regions"]) zones.insert(region["region"].get<std::string>());
    EXPECT_EQ(zones, (std::set<std::string>{"wheel", "logo", "strip"}));
    lightings.insert(led["regions"].dump());
  }
  EXPECT_EQ(stage_sets.size(), 5u) << "each profile has stages of its own";
  EXPECT_EQ(lightings.size(), 5u) << "each profile has lighting of its own";

  EXPECT_EQ(call("list_macros"), Json({1, 2, 3}));
  for (int id : {1, 2, 3}) {
    EXPECT_GE(call("get_macro_definition", {{"macroId", id}})["operations"].size(), 4u) << id;
  }

  // Eight buttons are read on two layers, 16 mappings in all. A Hypershift button counts when it
  // is not "disabled", a normal one when its category is not "mouse". A button remapped to another
  // mouse function is therefore not counted as changed.
  size_t shifted = 0, changed = 0;
  for (const char* button :
       {"left", "right", "middle", "backward", "forward", "wheel_up", "wheel_down", "bottom"}) {
    for (bool hypershift : {false, true}) {
      const Json mapping =
          call("get_button_mapping",
               {{"profile", "direct"}, {"button", button}, {"hypershift", hypershift}});
      if (hypershift && mapping["category"] != "disabled") ++shifted;
      if (!hypershift && mapping["category"] != "mouse") ++changed;
    }
  }
  EXPECT_GE(shifted, 5u) << "the Hypershift layer holds assignments";
  EXPECT_GE(changed, 3u) << "the normal layer differs from the factory's";

  EXPECT_EQ(call("get_sensor_state")["liftMode"], "asym_12");
  const Json info = call("get_info_state");
  EXPECT_EQ(info["macroCount"], 3);
  EXPECT_TRUE(info["batteryPercent"].is_number());
}

// The seeding writes through the command table and leaves the mouse's own record of it.
TEST(Demo, SeedsAnyMouseThroughTheCommands) {
  auto mouse = std::make_shared<sim::SimulatedMouse>(0x0099);
  ASSERT_TRUE(demo::seed_demo_mouse(mouse));
  // Four profiles are stored for the five the app lists, because "direct" is not among the stored
  // ones.
  EXPECT_EQ(mouse->state().stored_profiles, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(mouse->state().macros.size(), 3u);
  EXPECT_EQ(mouse->state().profiles[2].stages.size(), 4u);
  // Recorded requests show that the seeding talked to the mouse as the app does, rather than
  // setting its state directly.
  EXPECT_FALSE(mouse->requests().empty());
}

// The switch is added to a copy of the command table: the shared table still lacks "start_demo",
// and the new one has exactly one entry more. It needs no device, so it can run before anything is
// connected.
TEST(Demo, StartDemoReplacesTheRealPlatformAndItsConnection) {
  testing::SimulatedSetup real;  // connected to a mouse found the ordinary way
  const CommandTable table = demo::with_demo_switch(command_table());
  EXPECT_EQ(command_table().find("start_demo"), nullptr);
  const CommandEntry* entry = table.find("start_demo");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->needs_device);
  EXPECT_EQ(table.entries().size(), command_table().entries().size() + 1);

  auto started = table.dispatch(real.state, "start_demo", Json::object());
  ASSERT_TRUE(started) << started.error();
  // The reply carries no device state. The caller has to list and connect afterwards, as the empty
  // slot below confirms.
  EXPECT_TRUE(started->is_null());
  EXPECT_TRUE(real.state.platform().simulated);
  EXPECT_FALSE(real.state.device_slot().has_value()) << "the real mouse is let go";
  // Starting the demo installed a new platform with a clock of its own, so the fake clock has to
  // be set again before the next commands run.
  real.state.platform().clock = &real.clock;

  auto listed = table.dispatch(real.state, "list_supported_devices", Json::object());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u) << "the demo device alone, never mixed with real ones";
  EXPECT_EQ((*listed)[0]["path"], "demo:00ab");
  ASSERT_TRUE(table.dispatch(real.state, "connect_device", Json{{"path", "demo:00ab"}}));
  // A value to recognise later: if the second start built a fresh mouse, 1234 would be gone, and
  // if it dropped the connection, the refresh would fail without a reconnect.
  ASSERT_TRUE(table.dispatch(real.state, "set_dpi_xy",
                             Json{{"profile", "direct"}, {"x", 1234}, {"y", 1234}}));

  // Once in the demo, starting it again keeps the demo mouse, its connection and changes.
  ASSERT_TRUE(table.dispatch(real.state, "start_demo", Json::object()));
  auto state = table.dispatch(real.state, "refresh_device_state", Json{{"profile", "direct"}});
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)["basic"]["dpiXy"], Json({1234, 1234}));
}

// The demo replaces the connection to the real mouse: a calibration the app left running
// there is stopped first, while the app can still reach it.
TEST(Demo, StartDemoStopsACalibrationLeftRunningOnTheRealMouse) {
  testing::SimulatedSetup real;
  const CommandTable table = demo::with_demo_switch(command_table());
  ASSERT_TRUE(real.call("start_sensor_calibration"));
  // Confirms that the calibration is really running; otherwise the mode of 0 checked later would
  // prove nothing.
  ASSERT_EQ(real.mouse->state().device_mode, 3);
  ASSERT_TRUE(table.dispatch(real.state, "start_demo", Json::object()));
  EXPECT_EQ(real.mouse->state().device_mode, 0);
  EXPECT_FALSE(real.mouse->state().sensor.calibrating);
  // The calibration has already been stopped, so leaving at exit must succeed without sending the
  // real mouse anything. Clearing first keeps the requests of the earlier stop out of that check.
  real.mouse->clear_requests();
  EXPECT_TRUE(leave_driver_mode(real.state));
  EXPECT_TRUE(real.mouse->requests().empty());
}

}  // namespace
}  // namespace tavrik
