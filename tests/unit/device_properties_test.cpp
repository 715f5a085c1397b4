// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answers.h"
#include "backend/device_parts/state_records.h"

namespace tavrik::app {
namespace {

using testing::battery_answer;
using testing::device_state_answer;
using testing::listed_mouse;

// One record is carried through a series of answers, so each step checks both what the new answer
// changes and what it leaves from the steps before.
TEST(DeviceProperties, FoldsConnectionSettingsAndBatteryFromTheAnswers) {
  const auto pro = listed_mouse("/dev/hidraw1", 0x00ab);
  DeviceProperties p;
  // The active stage counts from one: stage 2 of {400,400} and {800,900} is the second pair, which
  // is also the current DPI.
  fold_answer(p, "connect_device",
              device_state_answer(pro, "direct", {800, 900}, {{400, 400}, {800, 900}}, 2), pro);
  EXPECT_TRUE(p.connected);
  EXPECT_EQ(p.model, "Razer Basilisk V3 Pro (wireless)");
  EXPECT_EQ(p.product_id, 0x00ab);
  EXPECT_EQ(p.device_path, "/dev/hidraw1");
  EXPECT_EQ(p.serial, "PM2246H0");
  EXPECT_EQ(p.dpi, (DpiPair{800, 900}));
  EXPECT_EQ(p.dpi_stages, (std::vector<DpiPair>{{400, 400}, {800, 900}}));
  EXPECT_EQ(p.active_dpi_stage, 2);
  // A level of -1 stands for unknown, so it cannot be mistaken for an empty battery at 0.
  EXPECT_EQ(p.battery_percent, -1) << "not read yet";

  // A stored profile's settings are not what the mouse uses now.
  fold_answer(p, "refresh_device_state",
              device_state_answer(pro, "red", {3200, 3200}, {{3200, 3200}}, 1), pro);
  EXPECT_EQ(p.dpi, (DpiPair{800, 900}));
  EXPECT_EQ(p.active_dpi_stage, 2);

  fold_answer(p, "get_battery_state", battery_answer(78, true), pro);
  EXPECT_EQ(p.battery_percent, 78);
  EXPECT_TRUE(p.charging);
  // The last two values are the battery level and the charging flag. This answer updates the same
  // two properties as a battery read, so whichever arrives last counts.
  Json info = Json(InfoState{0, 0, 0, 0, 40, false});
  fold_answer(p, "get_info_state", info, pro);
  EXPECT_EQ(p.battery_percent, 40);
  EXPECT_FALSE(p.charging);
  // The command succeeded but carries no level. The earlier 40 is dropped, unlike after a failed
  // command, which leaves the level alone.
  fold_answer(p, "get_battery_state", battery_answer(std::nullopt, std::nullopt), pro);
  EXPECT_EQ(p.battery_percent, -1) << "a failed level read is unknown";

  // An error leaves what was known; a reconnection to the same mouse keeps it too.
  fold_answer(p, "get_battery_state", battery_answer(55, false), pro);
  fold_answer(p, "set_dpi_xy", fail("Unsupported DPI"), pro);
  EXPECT_EQ(p.battery_percent, 55);
  fold_answer(p, "connect_device", device_state_answer(pro, "direct", {800, 900}, {{800, 900}}, 1),
              pro);
  EXPECT_EQ(p.battery_percent, 55);
  // The stage list is replaced and not merged: the two stages from the first connect have become
  // one.
  EXPECT_EQ(p.dpi_stages.size(), 1U);
}

TEST(DeviceProperties, AnotherMouseOrNoneStartsFromNothing) {
  const auto pro = listed_mouse("/dev/hidraw1", 0x00ab);
  // Made without a serial, so the empty serial below shows that the first mouse's serial was
  // cleared.
  const auto wired = listed_mouse("/dev/hidraw4", 0x0099, std::nullopt);
  DeviceProperties p;
  fold_answer(p, "connect_device", device_state_answer(pro, "direct", {800, 800}, {{800, 800}}, 1),
              pro);
  fold_answer(p, "get_battery_state", battery_answer(78, true), pro);

  // Another mouse in the slot: nothing of the first carries over, even on an error.
  fold_answer(p, "connect_device", fail("Connection failed"), wired);
  EXPECT_EQ(p.device_path, "/dev/hidraw4");
  EXPECT_EQ(p.serial, "");
  EXPECT_EQ(p.battery_percent, -1);
  EXPECT_FALSE(p.charging);
  EXPECT_TRUE(p.dpi_stages.empty());
  // The wired model has no battery, whatever a read says.
  fold_answer(p, "get_battery_state", battery_answer(50, false), wired);
  EXPECT_EQ(p.battery_percent, -1);

  // No mouse is passed, so a successful answer to an unrelated command still resets the record to
  // its defaults.
  fold_answer(p, "list_supported_devices", Json::array(), std::nullopt);
  EXPECT_EQ(p, DeviceProperties{});
}

TEST(DeviceProperties, NamesTheChangedPropertiesOnly) {
  DeviceProperties a;
  DeviceProperties b = a;
  EXPECT_TRUE(changed_properties(a, b).empty());
  b.battery_percent = 12;
  b.dpi_stages = {{400, 400}};
  b.charging = true;
  // The order is that of the function, not of the assignments above, where the stages were set
  // before the charging flag.
  EXPECT_EQ(changed_properties(a, b),
            (std::vector<std::string_view>{"BatteryPercent", "Charging", "DpiStages"}));
}

TEST(DeviceProperties, BusCallArguments) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Empty text counts as no arguments and gives an empty object. "[1]" and "null" are valid JSON
  // but not objects, "{" is cut short, and the last case has text after a complete object.
  for (const auto& c : std::vector<Case>{{"", true},
                                         {"{}", true},
                                         {R"({"profile":"direct"})", true},
                                         {"[1]", false},
                                         {"null", false},
                                         {"{", false},
                                         {R"({"a":1} x)", false}}) {
    SCOPED_TRACE(c.text);
    auto args = bus_call_arguments(c.text);
    EXPECT_EQ(static_cast<bool>(args), c.ok);
    if (args) {
      EXPECT_TRUE(args->is_object());
    }
  }
  EXPECT_EQ(bus_call_arguments("[1]").error(), "The arguments must be a JSON object");
}

}  // namespace
}  // namespace tavrik::app
