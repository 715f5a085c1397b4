// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/status_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrik::desktop {

namespace {

struct Rgba {
  double r, g, b, a;
};

// Source over destination, both with straight (not premultiplied) alpha.
Rgba over(const Rgba& top, double coverage, const Rgba& below) {
  const double a = top.a * coverage;
  const double out = a + below.a * (1 - a);
  if (out <= 0) return {0, 0, 0, 0};
  auto mix = [&](double t, double b) { return (t * a + b * below.a * (1 - a)) / out; };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), out};
}

// Signed distance from (x, y) to a rectangle with rounded corners centred at (cx, cy):
// negative inside.
double rounded_box(double x, double y, double cx, double cy, double half_w, double half_h,
                   double radius) {
  const double qx = std::abs(x - cx) - (half_w - radius);
  const double qy = std::abs(y - cy) - (half_h - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Whether (x, y) lies inside the polygon (even-odd rule).
template <size_t N>
bool inside(const std::array<std::array<double, 2>, N>& polygon, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = N - 1; i < N; j = i++) {
    const auto& a = polygon[i];
    const auto& b = polygon[j];
    if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) {
      in = !in;
    }
  }
  return in;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

constexpr Rgba kOutline{0.13, 0.13, 0.15, 1};
constexpr Rgba kAsleepOutline{0.45, 0.45, 0.48, 1};
constexpr Rgba kRim{0.96, 0.96, 0.97, 0.95};
constexpr Rgba kEmpty{0.86, 0.86, 0.88, 0.9};
constexpr Rgba kGood{0.18, 0.70, 0.36, 1};
constexpr Rgba kMedium{0.93, 0.62, 0.10, 1};
constexpr Rgba kLow{0.86, 0.20, 0.18, 1};
constexpr Rgba kBolt{1, 1, 1, 1};

}  // namespace

IconPixmap draw_mouse_battery(int size, const BatteryView& battery) {
  IconPixmap icon;
  icon.size = size;
  icon.argb.resize(static_cast<size_t>(size) * size * 4);
  const double s = size;
  const bool level = battery.condition == BatteryView::Condition::kLevel;
  const int percent = std::clamp(battery.percent, 0, 100);
  const Rgba fill = percent <= 15 ? kLow : percent <= 40 ? kMedium : kGood;
  const Rgba outline = level ? kOutline : kAsleepOutline;
  // The body: a tall rounded shape filling most of the square, the buttons above a line at
  // a third of its height, split in the middle.
  const double cx = s / 2, cy = s / 2;
  const double half_w = s * 0.30, half_h = s * 0.46, radius = s * 0.28;
  const double stroke = std::max(1.5, s / 11);
  const double rim = std::max(1.0, s / 16);
  const double top = cy - half_h, bottom = cy + half_h;
  const double buttons = top + (bottom - top) * 0.36;
  // The level fills the body below the buttons, from the bottom; a low level still shows a
  // band of its colour, above the bottom's curve.
  const double fill_top = bottom - (bottom - buttons) * (0.25 + 0.75 * percent / 100.0);
  // A bolt in the body's lower part, in units of the body.
  std::array<std::array<double, 2>, 6> bolt = {
      {{0.12, -0.30}, {-0.16, 0.06}, {0.00, 0.06}, {-0.10, 0.36}, {0.18, -0.02}, {0.02, -0.02}}};
  const double bolt_cy = buttons + (bottom - buttons) * 0.48;
  for (auto& p : bolt) {
    p[0] = cx + p[0] * s;
    p[1] = bolt_cy + p[1] * s;
  }
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      const double x = px + 0.5, y = py + 0.5;
      const double d = rounded_box(x, y, cx, cy, half_w, half_h, radius);
      Rgba pixel{0, 0, 0, 0};
      // The light rim just outside the outline.
      pixel = over(kRim, clamp01(0.5 - (d - rim)) * clamp01(d + 0.5), pixel);
      const double inner = d + stroke;  // negative inside the outline's inner edge
      if (inner < 0.5) {
        const double in = clamp01(0.5 - inner);
        // Asleep or not read: the body dimmed, nothing in it.
        pixel = over(kEmpty, level ? in : in * 0.45, pixel);
        if (level && y > buttons) {
          pixel = over(fill, in * clamp01(y - fill_top + 0.5), pixel);
          if (battery.charging && inside(bolt, x, y)) pixel = over(kBolt, in, pixel);
        }
        // The buttons' lines: across at `buttons`, and down the middle above it.
        const double across = clamp01(stroke * 0.7 / 2 + 0.5 - std::abs(y - buttons));
        const double split = y < buttons ? clamp01(stroke * 0.7 / 2 + 0.5 - std::abs(x - cx)) : 0;
        pixel = over(outline, in * std::max(across, split), pixel);
      }
      // The outline: the band between the outer edge and the inner one.
      pixel = over(outline, clamp01(0.5 - d) * clamp01(inner + 0.5), pixel);
      const size_t at = (static_cast<size_t>(py) * size + px) * 4;
      icon.argb[at] = static_cast<uint8_t>(std::lround(pixel.a * 255));
      icon.argb[at + 1] = static_cast<uint8_t>(std::lround(pixel.r * 255));
      icon.argb[at + 2] = static_cast<uint8_t>(std::lround(pixel.g * 255));
      icon.argb[at + 3] = static_cast<uint8_t>(std::lround(pixel.b * 255));
    }
  }
  return icon;
}

}  // namespace tavrik::desktop
