// SPDX-License-Identifier: GPL-3.0-or-later
// The status item's own icon: a mouse seen from above whose body below the buttons fills
// with the battery's level (green, amber below 41 %, red below 16 %, as the page's battery
// bar), a white bolt while charging, an empty grey outline while asleep or not read. A
// dark outline with a light rim reads on a light and on a dark panel alike, which the
// theme's symbolic battery icons do not when a host draws them without recolouring.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/battery_alerts.h"

namespace tavrik::desktop {

// One square pixmap as the status-item protocol carries it: ARGB32, each pixel as four
// bytes A, R, G, B (network byte order), rows top to bottom.
struct IconPixmap {
  int size = 0;
  std::vector<uint8_t> argb;

  bool operator==(const IconPixmap&) const = default;
};

IconPixmap draw_mouse_battery(int size, const BatteryView& battery);

// The sizes the item offers; hosts scale the nearest.
inline constexpr int kIconSizes[] = {22, 32, 48};

}  // namespace tavrik::desktop
