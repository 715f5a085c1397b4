// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/status_icon.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tavrik::desktop {
namespace {

using Condition = BatteryView::Condition;

struct Pixel {
  int a, r, g, b;
};

Pixel at(const IconPixmap& icon, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * icon.size + x) * 4;
  return {icon.argb[i], icon.argb[i + 1], icon.argb[i + 2], icon.argb[i + 3]};
}

// What a sampled pixel shows, by its colour.
std::string kind(const Pixel& p) {
  if (p.a == 0) return "clear";
  if (p.a < 200) return "dim";
  if (p.r > 230 && p.g > 230 && p.b > 230) return "white";
  if (p.g > 150 && p.r < 100) return "green";
  if (p.r > 200 && p.g > 120 && p.b < 80) return "amber";
  if (p.r > 180 && p.g < 90) return "red";
  return "grey";
}

// White pixels inside the body below the buttons (48 px): the charging bolt.
int bolt_pixels(const IconPixmap& icon) {
  int count = 0;
  for (int y = 20; y < 41; ++y) {
    for (int x = 14; x < 34; ++x) count += kind(at(icon, x, y)) == "white";
  }
  return count;
}

TEST(StatusIcon, EverySizeIsAWholeSquareWithClearCorners) {
  for (int size : kIconSizes) {
    SCOPED_TRACE(size);
    const auto icon = draw_mouse_battery(size, {Condition::kLevel, 78, false});
    EXPECT_EQ(icon.size, size);
    ASSERT_EQ(icon.argb.size(), static_cast<size_t>(size * size * 4));
    for (auto [x, y] : std::array<std::array<int, 2>, 4>{
             {{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}}) {
      EXPECT_EQ(at(icon, x, y).a, 0);
    }
  }
}

TEST(StatusIcon, TheBodyFillsWithTheLevelInItsColour) {
  struct Case {
    BatteryView battery;
    // What the body shows near its bottom and just below the buttons (48 px).
    std::string bottom;
    std::string upper;
    bool bolt;
  };
  const std::vector<Case> cases = {
      {{Condition::kLevel, 100, false}, "green", "green", false},
      {{Condition::kLevel, 78, false}, "green", "grey", false},
      {{Condition::kLevel, 30, false}, "amber", "grey", false},
      {{Condition::kLevel, 16, false}, "amber", "grey", false},
      {{Condition::kLevel, 15, false}, "red", "grey", false},
      // An empty battery still shows its colour at the bottom.
      {{Condition::kLevel, 1, false}, "red", "grey", false},
      {{Condition::kLevel, 50, true}, "green", "grey", true},
      // Asleep or not read: nothing in the body, whatever level was last known.
      {{Condition::kAsleep, 80, false}, "dim", "dim", false},
      {{Condition::kUnknown, -1, false}, "dim", "dim", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.battery.percent) + (c.battery.charging ? " charging" : ""));
    const auto icon = draw_mouse_battery(48, c.battery);
    EXPECT_EQ(kind(at(icon, 28, 39)), c.bottom);
    EXPECT_EQ(kind(at(icon, 30, 21)), c.upper);
    EXPECT_EQ(bolt_pixels(icon) > 20, c.bolt) << bolt_pixels(icon);
  }
}

TEST(StatusIcon, EachStateDrawsItsOwnIcon) {
  const auto a = draw_mouse_battery(22, {Condition::kLevel, 78, false});
  EXPECT_EQ(a, draw_mouse_battery(22, {Condition::kLevel, 78, false}));
  EXPECT_NE(a, draw_mouse_battery(22, {Condition::kLevel, 40, false}));
  EXPECT_NE(a, draw_mouse_battery(22, {Condition::kLevel, 78, true}));
  EXPECT_NE(a, draw_mouse_battery(22, {Condition::kAsleep, 78, false}));
}

}  // namespace
}  // namespace tavrik::desktop
