// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/app_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answers.h"
#include "backend/device_parts/state_records.h"

namespace tavrik::cli {
namespace {

using testing::battery_answer;
using testing::listed_mouse;

// The answers tavrikctl reads itself: a DeviceState of profile "direct" and a BatteryState.
Json device_state(uint16_t product_id, DpiPair dpi, std::vector<DpiPair> stages, uint8_t active) {
  // Node, serial and port are the same for every state built here, so rows differ only in product,
  // DPI, stages and active stage. The serial is passed twice, once for the listed mouse and once
  // for the state answer.
  return testing::device_state_answer(listed_mouse("/dev/hidraw3", product_id, "PM2246H0", "1-2"),
                                      "direct", dpi, std::move(stages), active, "PM2246H0");
}

// Each row turns a pair of answers into one MouseStatus and renders that as the plain line and as
// the JSON record, so the record's text has to equal the line exactly. The rows vary one thing at
// a time: charge state, missing battery data, a model without a battery, unequal axes, and stage
// numbers that do not fit the list.
TEST(AppStatusTest, LineAndRecordForStatusBars) {
  const std::vector<DpiPair> three = {{800, 800}, {1600, 1600}, {3200, 3200}};
  struct Case {
    const char* name;
    // A null Json here means there is no state answer at all, which gives the "disconnected"
    // class.
    Json state;
    // Null stands for a battery answer that was not obtained. An answer whose two fields are empty
    // must give the same "unknown" result.
    Json battery;
    std::string text;
    std::string css_class;
    // With nullopt the record must leave the "percentage" key out altogether, not carry it as
    // null.
    std::optional<int> percentage;
  };
  // Active stages count from 1: with three stages, active 2 reads "stage 2 of 3", while 0 and 4
  // both fall outside 1 to 3 and drop the stage part of the line.
  const std::vector<Case> cases = {
      {"discharging", device_state(0x00AB, {1600, 1600}, three, 2), battery_answer(78, false),
       "Basilisk V3 Pro · 78 % discharging · 1600 DPI (stage 2 of 3)", "discharging", 78},
      {"charging by cable", device_state(0x00AA, {800, 800}, three, 1), battery_answer(40, true),
       "Basilisk V3 Pro · 40 % charging · 800 DPI (stage 1 of 3)", "charging", 40},
      {"low", device_state(0x00AB, {800, 800}, three, 1), battery_answer(20, false),
       "Basilisk V3 Pro · 20 % discharging · 800 DPI (stage 1 of 3)", "low", 20},
      {"battery not read", device_state(0x00AB, {800, 800}, three, 1), Json(),
       "Basilisk V3 Pro · battery unknown · 800 DPI (stage 1 of 3)", "unknown", std::nullopt},
      {"the mouse gives no level", device_state(0x00AB, {800, 800}, three, 1),
       battery_answer(std::nullopt, std::nullopt),
       "Basilisk V3 Pro · battery unknown · 800 DPI (stage 1 of 3)", "unknown", std::nullopt},
      // The wired V3 has no battery: no level and no percentage, whatever it answers.
      {"wired V3", device_state(0x0099, {1600, 1600}, three, 2), battery_answer(50, false),
       "Basilisk V3 · 1600 DPI (stage 2 of 3)", "wired", std::nullopt},
      {"x and y apart", device_state(0x0099, {1600, 800}, {{1600, 800}}, 1), Json(),
       "Basilisk V3 · 1600×800 DPI (stage 1 of 1)", "wired", std::nullopt},
      // A stage the mouse reports outside its list is not shown as one.
      {"active stage 0", device_state(0x0099, {800, 800}, three, 0), Json(),
       "Basilisk V3 · 800 DPI", "wired", std::nullopt},
      {"active stage past the list", device_state(0x0099, {800, 800}, three, 4), Json(),
       "Basilisk V3 · 800 DPI", "wired", std::nullopt},
      {"no stages", device_state(0x0099, {800, 800}, {}, 1), Json(), "Basilisk V3 · 800 DPI",
       "wired", std::nullopt},
      {"nothing connected", Json(), Json(), "No mouse connected", "disconnected", std::nullopt},
  };
  for (const auto& c : cases) {
    // All rows share the checks below, so the row's name is what tells a failure's origin.
    SCOPED_TRACE(c.name);
    const MouseStatus status = status_from_answers(c.state, c.battery);
    EXPECT_EQ(status_text(status), c.text);
    const Json json = status_json(status);
    EXPECT_EQ(json["text"], c.text);
    EXPECT_EQ(json["class"], c.css_class);
    // The type has to be settled first, because get<std::string>() on the next line throws for a
    // value that is not a string.
    ASSERT_TRUE(json["tooltip"].is_string());
    EXPECT_FALSE(json["tooltip"].get<std::string>().empty());
    // Checked in both directions: the key must be there when a percentage is expected and absent
    // when none is.
    EXPECT_EQ(json.contains("percentage"), c.percentage.has_value());
    if (c.percentage) EXPECT_EQ(json["percentage"], *c.percentage);
  }
}

TEST(AppStatusTest, TooltipNamesTheModelNodeBatteryAndStages) {
  // The current DPI is 1600 on both axes while the active stage is 1600×1700. The tooltip must
  // show "1600" for the first and "1600×1700" in the list, which proves that the current value is
  // taken from the mouse's DPI and not looked up in the stages.
  const MouseStatus status = status_from_answers(
      device_state(0x00AB, {1600, 1600}, {{800, 800}, {1600, 1700}}, 2), battery_answer(78, true));
  EXPECT_EQ(status_json(status)["tooltip"],
            "Razer Basilisk V3 Pro (wireless) on /dev/hidraw3\nBattery: 78 %, charging\n"
            "DPI: 1600, stage 2 of 2: 800, 1600×1700");
  // A default-constructed status is not connected, and its problem text then becomes the whole
  // tooltip.
  MouseStatus none;
  none.problem = "No supported Razer hidraw devices found.";
  EXPECT_EQ(status_json(none)["tooltip"], "No supported Razer hidraw devices found.");
}

// Decides whether the mouse an app reports is the one chosen from the discovered list. The rows
// cover a match by node, by another node of the same mouse, and by serial plus product when the
// node is not listed, along with the contradictions that must undo a match.
TEST(AppStatusTest, WhichMouseTheAppHolds) {
  // Two nodes of one mouse (one probe group), and a second mouse of the same model.
  const std::vector<DeviceSummary> discovered = {
      listed_mouse("/dev/hidraw2", 0x00AB, "PM2246H0", "1-2"),
      listed_mouse("/dev/hidraw3", 0x00AB, "PM2246H0", "1-2"),
      listed_mouse("/dev/hidraw5", 0x00AB, "PM9999", "1-4")};
  auto app = [](const std::string& path, uint16_t product_id, const std::string& serial) {
    MouseStatus s;
    // Needed for every row, since a status that is not connected never matches, as the check after
    // the loop shows.
    s.connected = true;
    s.device_path = path;
    s.product_id = product_id;
    s.serial = serial;
    return s;
  };
  struct Case {
    const char* name;
    MouseStatus app;
    // Index into discovered: 0 is the first node of the first mouse, 2 is the second mouse.
    size_t chosen;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"the same node", app("/dev/hidraw2", 0x00AB, "PM2246H0"), 0, true},
      {"another node of the same mouse", app("/dev/hidraw3", 0x00AB, "PM2246H0"), 0, true},
      {"another mouse of the model", app("/dev/hidraw5", 0x00AB, "PM9999"), 0, false},
      {"the second mouse chosen", app("/dev/hidraw5", 0x00AB, "PM9999"), 2, true},
      // A node discovery does not list: the serial and the product tell.
      {"an unlisted node, same serial", app("/dev/hidraw9", 0x00AB, "PM2246H0"), 0, true},
      {"an unlisted node, same serial, other product", app("/dev/hidraw9", 0x00AA, "PM2246H0"), 0,
       false},
      {"an unlisted node without a serial", app("/dev/hidraw9", 0x00AB, ""), 0, false},
      // The same node name for another mouse (another namespace's node, or one replugged).
      {"the same node, another serial", app("/dev/hidraw2", 0x00AB, "PM0000"), 0, false},
      {"the same node, another product", app("/dev/hidraw2", 0x00AA, "PM2246H0"), 0, false},
      {"the same node, the app knows no serial", app("/dev/hidraw2", 0x00AB, ""), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The full list is passed along with the chosen entry because the app may hold a different
    // node. In the second row the app has hidraw3 and the choice is hidraw2, and only the list
    // shows that both belong to one mouse.
    EXPECT_EQ(app_holds_mouse(c.app, discovered[c.chosen], discovered), c.holds);
  }
  EXPECT_FALSE(app_holds_mouse(MouseStatus{}, discovered[0], discovered)) << "not connected";
  // The product matches and the node is unlisted, so only the serials could decide, and neither
  // side has one. Two absent serials must not count as equal.
  MouseStatus no_serial = app("/dev/hidraw9", 0x00AB, "");
  const auto without = listed_mouse("/dev/hidraw2", 0x00AB, std::nullopt, "1-2");
  EXPECT_FALSE(app_holds_mouse(no_serial, without, {without})) << "two missing serials";
}

}  // namespace
}  // namespace tavrik::cli
