// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/status_item_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrik::desktop {
namespace {

using Condition = BatteryView::Condition;
using Kind = StatusMenuEntry::Kind;

// Checks how the tray item's view follows from its input. Battery state gives an icon name and a
// phrase; status_item_view puts the phrase into the tooltip and the menu, adds the status text of
// another part when there is one, and yields an empty view when nothing is to be shown.
TEST(StatusItemModel, IconAndPhraseFollowTheBattery) {
  struct Case {
    BatteryView battery;
    std::string icon;
    std::string phrase;
  };
  // The icon takes the level rounded to the nearest ten: 74 gives 70, 75 gives 80, 4 gives 0 and
  // 96 gives 100. The phrase keeps the exact number, so at 96 % the icon already says charged
  // while the text says charging until 100.
  const std::vector<Case> cases = {
      {{Condition::kLevel, 78, false}, "battery-level-80-symbolic", "78 %, discharging"},
      {{Condition::kLevel, 74, false}, "battery-level-70-symbolic", "74 %, discharging"},
      {{Condition::kLevel, 75, true}, "battery-level-80-charging-symbolic", "75 %, charging"},
      {{Condition::kLevel, 19, false}, "battery-level-20-symbolic", "19 %, discharging"},
      {{Condition::kLevel, 4, false}, "battery-level-0-symbolic", "4 %, discharging"},
      {{Condition::kLevel, 0, true}, "battery-level-0-charging-symbolic", "0 %, charging"},
      {{Condition::kLevel, 96, true}, "battery-level-100-charged-symbolic", "96 %, charging"},
      {{Condition::kLevel, 100, true},
       "battery-level-100-charged-symbolic",
       "100 %, fully charged"},
      {{Condition::kLevel, 100, false}, "battery-level-100-symbolic", "100 %, discharging"},
      // Asleep: the last level is not shown, whatever it was.
      {{Condition::kAsleep, 60, false}, "battery-missing-symbolic", "asleep or out of range"},
      // A level read once after a sleep is not trusted yet: still asleep.
      {{Condition::kUnknown, 60, false}, "battery-missing-symbolic", "asleep or out of range"},
      {{Condition::kUnknown, -1, false}, "battery-missing-symbolic", "battery not read yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(battery_icon_name(c.battery), c.icon);
    EXPECT_EQ(battery_phrase(c.battery), c.phrase);
  }
}

TEST(StatusItemModel, ShownOnlyForAConnectedMouseWithABattery) {
  struct Case {
    const char* what;
    bool connected;
    bool has_battery;
    bool shown;
  };
  const std::vector<Case> cases = {{"wireless, connected", true, true, true},
                                   {"unplugged", false, true, false},
                                   {"wired Basilisk V3", true, false, false},
                                   {"nothing", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The battery is a valid 78 % in each case, so only the connection and has_battery decide.
    StatusItemInput input{
        c.connected, "Basilisk V3 Pro", c.has_battery, {Condition::kLevel, 78, false}, ""};
    const auto view = status_item_view(input);
    EXPECT_EQ(view.shown, c.shown);
    if (!c.shown) {
      // A hidden item equals a default view, so no icon, tooltip or menu of an earlier mouse stays
      // in it.
      EXPECT_EQ(view, StatusItemView{});
    }
  }
}

TEST(StatusItemModel, TooltipAndMenu) {
  StatusItemInput input{true, "Basilisk V3 Pro", true, {Condition::kLevel, 78, false}, ""};
  auto view = status_item_view(input);
  EXPECT_EQ(view.icon_name, "battery-level-80-symbolic");
  EXPECT_EQ(view.tooltip, "Basilisk V3 Pro: 78 %, discharging");
  EXPECT_EQ(view.tooltip_detail, "");
  // Without a status text there are four entries and no blank row for it.
  const std::vector<StatusMenuEntry> menu = {
      {Kind::kAction, kMenuOpen, "Open tavrik"},
      {Kind::kLabel, kMenuBattery, "Battery: 78 %, discharging"},
      {Kind::kSeparator, kMenuSeparator, ""},
      {Kind::kAction, kMenuQuit, "Quit"},
  };
  EXPECT_EQ(view.menu, menu);

  // Asleep, with another part's status line: the line joins the tooltip and the menu.
  input.battery.condition = Condition::kAsleep;
  input.status_text = "Following Steam: profile red";
  view = status_item_view(input);
  EXPECT_EQ(view.tooltip, "Basilisk V3 Pro: asleep or out of range");
  EXPECT_EQ(view.tooltip_detail, "Following Steam: profile red");
  // Stops before the indexing below if an entry is missing. The status line goes in at 2, which
  // moves the separator to 3 and Quit to 4.
  ASSERT_EQ(view.menu.size(), 5u);
  EXPECT_EQ(view.menu[1].label, "Battery: asleep or out of range");
  EXPECT_EQ(view.menu[2],
            (StatusMenuEntry{Kind::kLabel, kMenuStatus, "Following Steam: profile red"}));
  EXPECT_EQ(view.menu[4].label, "Quit");
}

}  // namespace
}  // namespace tavrik::desktop
