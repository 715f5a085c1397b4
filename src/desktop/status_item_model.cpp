// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/status_item_model.h"

#include <algorithm>

namespace tavrik::desktop {

// Turns the mouse's battery state into what the tray item shows. status_item_view() is the entry
// point; it builds on the icon name and the phrase, and uses one phrase for both tooltip and menu
// so that they agree. Nothing is stored, so equal input gives an equal view.
std::string battery_icon_name(const BatteryView& battery) {
  if (battery.condition != BatteryView::Condition::kLevel) return "battery-missing-symbolic";
  // Integer division rounds to the nearest ten: 74 gives 79 / 10 * 10 = 70, and 75 gives 80. From
  // 95 up it gives 100.
  const int tens = (std::clamp(battery.percent, 0, 100) + 5) / 10 * 10;
  if (battery.charging && tens == 100) return "battery-level-100-charged-symbolic";
  return "battery-level-" + std::to_string(tens) + (battery.charging ? "-charging" : "") +
         "-symbolic";
}

std::string battery_phrase(const BatteryView& battery) {
  switch (battery.condition) {
    case BatteryView::Condition::kLevel:
      return std::to_string(battery.percent) + " %, " +
             (battery.charging ? (battery.percent >= 100 ? "fully charged" : "charging")
                               : "discharging");
    case BatteryView::Condition::kAsleep:
      return "asleep or out of range";
    case BatteryView::Condition::kUnknown:
      // A level once read and not yet confirmed after a sleep is still the sleep.
      return battery.percent >= 0 ? "asleep or out of range" : "battery not read yet";
  }
  return {};
}

StatusItemView status_item_view(const StatusItemInput& input) {
  StatusItemView view;
  // No mouse, or one without a battery: the item has nothing to tell, and goes away.
  if (!input.connected || !input.has_battery) return view;
  using Kind = StatusMenuEntry::Kind;
  const std::string phrase = battery_phrase(input.battery);
  view.shown = true;
  view.battery = input.battery;
  view.icon_name = battery_icon_name(input.battery);
  view.tooltip = input.model + ": " + phrase;
  view.tooltip_detail = input.status_text;
  view.menu.push_back({Kind::kAction, kMenuOpen, "Open tavrik"});
  view.menu.push_back({Kind::kLabel, kMenuBattery, "Battery: " + phrase});
  // Leaving this entry out does not shift the others, because ids are fixed constants: "Quit"
  // stays 5 either way.
  if (!input.status_text.empty())
    view.menu.push_back({Kind::kLabel, kMenuStatus, input.status_text});
  view.menu.push_back({Kind::kSeparator, kMenuSeparator, ""});
  view.menu.push_back({Kind::kAction, kMenuQuit, "Quit"});
  return view;
}

}  // namespace tavrik::desktop
