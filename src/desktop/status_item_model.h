// SPDX-License-Identifier: GPL-3.0-or-later
// What the status item in the panel shows, decided from the mouse and its battery alone: its
// icon, its tooltip and its menu. The bus side (status_item.h) only publishes it.
#pragma once

#include <string>
#include <vector>

#include "desktop/battery_alerts.h"

namespace tavrik::desktop {

struct StatusItemInput {
  bool connected = false;
  // The mouse's model name ("Basilisk V3 Pro").
  std::string model;
  // Whether the model has a battery (the wired Basilisk V3 has none).
  bool has_battery = false;
  BatteryView battery;
  // A line of another part of the app to show beside the battery (for example which
  // profile follows which application); nothing when empty.
  std::string status_text;

  bool operator==(const StatusItemInput&) const = default;
};

// One entry of the item's menu. Actions are the ones the menu can ask for.
struct StatusMenuEntry {
  enum class Kind { kAction, kLabel, kSeparator };
  Kind kind = Kind::kLabel;
  // A stable id per entry, the same for the same entry whatever it reads.
  int id = 0;
  std::string label;

  bool operator==(const StatusMenuEntry&) const = default;
};

inline constexpr int kMenuOpen = 1;
inline constexpr int kMenuBattery = 2;
inline constexpr int kMenuStatus = 3;
inline constexpr int kMenuSeparator = 4;
inline constexpr int kMenuQuit = 5;

struct StatusItemView {
  // Whether there is an item at all: only for a connected mouse with a battery.
  bool shown = false;
  // What the app's own icon draws (status_icon.h), and the theme's battery icon of the same
  // state, which the tooltip names.
  BatteryView battery;
  std::string icon_name;
  // The tooltip's first line ("Basilisk V3 Pro: 78 %, discharging") and its second (the
  // status text, or nothing).
  std::string tooltip;
  std::string tooltip_detail;
  std::vector<StatusMenuEntry> menu;

  bool operator==(const StatusItemView&) const = default;
};

// The icon theme's battery icon for a level (rounded to the nearest ten, as the theme draws
// them) and charging; the missing battery while asleep or not read yet.
std::string battery_icon_name(const BatteryView& battery);

// "78 %, discharging", "asleep or out of range", ...: the battery as the tooltip and the
// menu say it.
std::string battery_phrase(const BatteryView& battery);

StatusItemView status_item_view(const StatusItemInput& input);

}  // namespace tavrik::desktop
