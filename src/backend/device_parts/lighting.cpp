// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/lighting.h"

#include <algorithm>

#include "codecs/json_read.h"
#include "codecs/protocol.h"
#include "codecs/value_maps.h"

namespace tavrik {

namespace {

// The single-zone effect command keeps to what the read can give back.
constexpr size_t kMaxZoneColors = 2;

// The frame of a single-zone change: under the device lock, looks up the profile number and
// the zone, runs `write(device, number, zone)` and answers with the lighting read back. The
// answer names the profile by its table name, so a change made for "default" is reported
// for "white".
template <class Write>
Result<LedState> write_zone_then_snapshot(AppState& state, const std::string& profile,
                                          const std::string& region, Write&& write) {
  // The names are looked up, the zone written and the lighting read back in one with_device call,
  // so the answer is read under the same lock as the change.
  return with_device(state, [&](ConnectedDevice& d) -> Result<LedState> {
    // Both lookups come before the write, so an unknown profile or region changes nothing; with
    // both wrong, the profile's error is returned.
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t zone, led_region_value(region));
    TAVRIK_RETURN_IF_ERROR(write(d, n, zone));
    // The zone is already written here, so an error from this line or the read-back does not mean
    // that the lighting is unchanged.
    TAVRIK_ASSIGN_OR_RETURN(const std::string name, profile_name(n));
    return led_snapshot(d, name);
  });
}

}  // namespace

void to_json(Json& json, const LedRegionState& r) {
  json = Json{{"region", r.region}, {"effect", r.effect}, {"mode", r.mode},
              {"speed", r.speed},   {"colors", r.colors}, {"brightness", r.brightness}};
}

Result<LedRegionState> LedRegionState::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  // The order of these keys also fixes the position of each value in the array form, so moving one
  // changes which arrays are accepted.
  TAVRIK_ASSIGN_OR_RETURN(
      auto f, Fields::open(json, path,
                           {"region", "effect", "mode", "speed", "colors", "brightness"}, true));
  LedRegionState r;
  TAVRIK_ASSIGN_OR_RETURN(r.region, f.read("region", string_at));
  // The effect stays a plain string here; its name is checked only when led_effect_value turns it
  // into a byte for writing.
  TAVRIK_ASSIGN_OR_RETURN(r.effect, f.read("effect", string_at));
  TAVRIK_ASSIGN_OR_RETURN(r.mode, f.read("mode", uint_at<uint8_t>));
  TAVRIK_ASSIGN_OR_RETURN(r.speed, f.read("speed", uint_at<uint8_t>));
  // Each colour is a tuple of three bytes, so [[255, 0, 0], [0, 0, 255]] gives two entries.
  TAVRIK_ASSIGN_OR_RETURN(r.colors, f.read_list("colors", uint_tuple_at<uint8_t, 3>));
  TAVRIK_ASSIGN_OR_RETURN(r.brightness, f.read("brightness", uint_at<uint8_t>));
  return r;
}

void to_json(Json& json, const LedState& led) {
  json = Json{{"profile", led.profile}, {"regions", led.regions}};
}

Result<LedState> LedState::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(auto f, Fields::open(json, path, {"profile", "regions"}, true));
  LedState led;
  TAVRIK_ASSIGN_OR_RETURN(led.profile, f.read("profile", string_at));
  TAVRIK_ASSIGN_OR_RETURN(led.regions, f.read_list("regions", record_at<LedRegionState>));
  return led;
}

// Sends two requests per zone, effect then brightness, and returns at the first failure, so a
// caller gets either all zones or an error and no partial list. The caller holds the device lock.
Result<LedState> led_snapshot(ConnectedDevice& device, const std::string& profile) {
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
  LedState led{profile, {}};
  for (const LedZone& zone : led_zones()) {
    LedRegionState region;
    region.region = std::string(zone.name);
    // The reply is laid out like the arguments of write_led_effect: effect at byte 2, mode at 3,
    // speed at 4, colour count at 5 and the colours from byte 6.
    TAVRIK_ASSIGN_OR_RETURN(
        auto fx, device.sr_with(cmd::kGetLedEffect, {n, zone.number, 0, 0, 0, 0, 0, 0, 0, 0}));
    TAVRIK_ASSIGN_OR_RETURN(region.effect, led_effect_name(fx[2]));
    region.mode = fx[3];
    region.speed = fx[4];
    // The count comes from the mouse, so it is capped before it is used as an index. A reported 5
    // is read as 2, and the last byte touched is 8 + 3 * 1 = 11.
    const size_t count = std::min<size_t>(fx[5], kMaxZoneColors);
    for (size_t j = 0; j < count; ++j) {
      region.colors.push_back({fx[6 + 3 * j], fx[7 + 3 * j], fx[8 + 3 * j]});
    }
    TAVRIK_ASSIGN_OR_RETURN(auto level,
                            device.sr_with(cmd::kGetLedBrightness, {n, zone.number, 0}));
    // Bytes 0 and 1 are the places of profile and zone, as in the request; the level is the third
    // byte.
    region.brightness = level[2];
    led.regions.push_back(std::move(region));
  }
  return led;
}

Status write_led_effect(ConnectedDevice& device, uint8_t profile, uint8_t zone, uint8_t effect,
                        uint8_t mode, uint8_t speed, std::span<const Rgb> colors) {
  // Six header bytes, then three per colour: two colours make 12 bytes, no colours just the header
  // with a count of 0.
  std::vector<uint8_t> args{profile, zone,  effect,
                            mode,    speed, static_cast<uint8_t>(colors.size())};
  for (const Rgb& c : colors) args.insert(args.end(), c.begin(), c.end());
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetLedEffect, args, 0));
  return ok_status();
}

Status write_led_brightness(ConnectedDevice& device, uint8_t profile, uint8_t zone,
                            uint8_t brightness) {
  // Brightness has a command of its own, so this sends nothing about the zone's effect or colours.
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetLedBrightness, {profile, zone, brightness}));
  return ok_status();
}

Result<LedState> get_led_state(AppState& state, const std::string& profile) {
  // The profile name is looked up inside led_snapshot and returned as passed: asking for "default"
  // answers "default", whereas the single-zone changes answer "white".
  return with_device(state, [&](ConnectedDevice& d) { return led_snapshot(d, profile); });
}

Result<LedState> set_led_effect(AppState& state, const std::string& profile,
                                const std::string& region, const std::string& effect, uint8_t mode,
                                uint8_t speed, const std::vector<Rgb>& colors) {
  return write_zone_then_snapshot(
      state, profile, region, [&](ConnectedDevice& d, uint8_t n, uint8_t zone) -> Status {
        // Effect name and colour count are checked after profile and region but before anything is
        // sent, so a refused call leaves the zone as it was.
        TAVRIK_ASSIGN_OR_RETURN(const uint8_t fx, led_effect_value(effect));
        // led_snapshot reads back at most this many colours, so a longer list could not be
        // confirmed in the answer.
        if (colors.size() > kMaxZoneColors) {
          return fail("At most 2 LED colors are supported in this port");
        }
        return write_led_effect(d, n, zone, fx, mode, speed, colors);
      });
}

Result<LedState> set_led_brightness(AppState& state, const std::string& profile,
                                    const std::string& region, uint8_t brightness) {
  return write_zone_then_snapshot(state, profile, region,
                                  [&](ConnectedDevice& d, uint8_t n, uint8_t zone) {
                                    return write_led_brightness(d, n, zone, brightness);
                                  });
}

// Writes the three real zones in turn, brightness after each effect. A failure stops the
// sequence; zones already written keep their new setting.
Result<LedState> apply_led_to_all_regions(AppState& state, const std::string& profile,
                                          const LedRegionState& region_state) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<LedState> {
    // Both names are resolved before the loop, so a wrong one fails with no zone written. The
    // region name inside region_state is not used.
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t fx, led_effect_value(region_state.effect));
    for (const LedZone& zone : led_zones()) {
      TAVRIK_RETURN_IF_ERROR(write_led_effect(d, n, zone.number, fx, region_state.mode,
                                              region_state.speed, region_state.colors));
      TAVRIK_RETURN_IF_ERROR(write_led_brightness(d, n, zone.number, region_state.brightness));
    }
    // Reads the zones back only after all of them are written, under the same lock, and keeps the
    // profile name as passed.
    return led_snapshot(d, profile);
  });
}

}  // namespace tavrik
