// SPDX-License-Identifier: GPL-3.0-or-later
// Lighting of the three zones (wheel, logo, strip) of one on-board profile: the records,
// the read, the raw zone writes and the four lighting commands.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/transport.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

using Rgb = std::array<uint8_t, 3>;

struct LedRegionState {
  std::string region;
  std::string effect;
  uint8_t mode = 0;
  uint8_t speed = 0;
  std::vector<Rgb> colors;
  uint8_t brightness = 0;

  bool operator==(const LedRegionState&) const = default;
  // Every key required; also accepted as an array of the six values in key order.
  static Result<LedRegionState> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const LedRegionState& region);

struct LedState {
  std::string profile;
  std::vector<LedRegionState> regions;

  bool operator==(const LedState&) const = default;
  // Every key required; also accepted as an array [profile, regions].
  static Result<LedState> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const LedState& led);

// Reads the three zones of `profile` (named in the answer exactly as passed).
Result<LedState> led_snapshot(ConnectedDevice& device, const std::string& profile);

// Raw zone writes for profile number `profile` and zone number `zone`. Any number of
// colours is sent; more than 24 exceed the report and fail in the transport.
Status write_led_effect(ConnectedDevice& device, uint8_t profile, uint8_t zone, uint8_t effect,
                        uint8_t mode, uint8_t speed, std::span<const Rgb> colors);
Status write_led_brightness(ConnectedDevice& device, uint8_t profile, uint8_t zone,
                            uint8_t brightness);

// Commands.
Result<LedState> get_led_state(AppState& state, const std::string& profile);
Result<LedState> set_led_effect(AppState& state, const std::string& profile,
                                const std::string& region, const std::string& effect, uint8_t mode,
                                uint8_t speed, const std::vector<Rgb>& colors);
Result<LedState> set_led_brightness(AppState& state, const std::string& profile,
                                    const std::string& region, uint8_t brightness);
Result<LedState> apply_led_to_all_regions(AppState& state, const std::string& profile,
                                          const LedRegionState& region_state);

}  // namespace tavrik
