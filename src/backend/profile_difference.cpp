// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/profile_difference.h"

#include <algorithm>

#include "backend/device_parts/buttons.h"
#include "backend/device_parts/dpi.h"
#include "backend/device_parts/profiles.h"
#include "backend/device_parts/scroll.h"
#include "codecs/hex_text.h"
#include "codecs/json_read.h"
#include "codecs/value_maps.h"

namespace tavrik {

namespace {

// Turns two configurations of one profile into the writes that lead from the first to the second.
// The function looks up each button and zone of the wanted configuration in the old one by name,
// compares the values and writes those that differ through the open device. Helpers answer null
// where the old configuration has no such entry, which counts as different. Scroll, polling and
// sensitivity settings go first, then buttons, zones and the information block, and one counter
// runs through them all.
const ButtonMappingState* find_mapping(const ProfileConfigBundle& bundle,
                                       const ButtonMappingState& like) {
  for (const auto& mapping : bundle.buttonMappings) {
    if (mapping.button == like.button && mapping.hypershift == like.hypershift) return &mapping;
  }
  return nullptr;
}

const LedRegionState* find_region(const ProfileConfigBundle& bundle, const std::string& name) {
  for (const auto& region : bundle.led.regions) {
    if (region.region == name) return &region;
  }
  return nullptr;
}

bool unread(const ButtonMappingState& mapping) {
  return json_read::member(mapping.payload, "read_error") != nullptr;
}

}  // namespace

Result<int> apply_profile_difference(AppState& state, const std::string& profile,
                                     const ProfileConfigBundle& from,
                                     const ProfileConfigBundle& to) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<int> {
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
    const BasicSettings &was = from.basic, &basic = to.basic;
    // Looked up before the first write, even when the mode is unchanged, so that a scroll mode
    // without a value fails while the profile is still untouched.
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t scroll_mode, scroll_mode_value(basic.scrollMode));
    int writes = 0;
    // Each write that went through counts.
    auto count = [&writes](auto written) {
      // Hands the outcome on unchanged, so that the macro around the call still returns on
      // failure. The active stage and its list are one write and count once; a zone whose effect
      // and brightness both differ counts twice.
      if (written) ++writes;
      return written;
    };
    if (basic.scrollMode != was.scrollMode) {
      TAVRIK_RETURN_IF_ERROR(count(write_scroll_mode(d, n, scroll_mode)));
    }
    if (basic.scrollAcceleration != was.scrollAcceleration) {
      TAVRIK_RETURN_IF_ERROR(count(write_scroll_acceleration(d, n, basic.scrollAcceleration)));
    }
    if (basic.scrollSmartReel != was.scrollSmartReel) {
      TAVRIK_RETURN_IF_ERROR(count(write_scroll_smart_reel(d, n, basic.scrollSmartReel)));
    }
    if (basic.pollingRateMs != was.pollingRateMs) {
      TAVRIK_RETURN_IF_ERROR(count(write_polling_rate(d, n, basic.pollingRateMs)));
    }
    const bool stages_differ =
        basic.dpiStages != was.dpiStages || basic.activeDpiStage != was.activeDpiStage;
    // The stages are written after the sensitivity, as an import does; a mouse that takes
    // the active stage's sensitivity with the stages gets its own written again after them.
    if (basic.dpiXy != was.dpiXy) TAVRIK_RETURN_IF_ERROR(count(write_dpi_xy(d, n, basic.dpiXy)));
    if (stages_differ) {
      TAVRIK_RETURN_IF_ERROR(count(write_dpi_stages(d, n, basic.dpiStages, basic.activeDpiStage)));
    }

    // Each mapping is copied because its profile name is replaced below: `to` may have been
    // exported from another profile. Buttons that stand only in `from` are left as they are.
    for (ButtonMappingState mapping : to.buttonMappings) {
      if (unread(mapping)) continue;  // the mouse keeps what it has for a button not read
      const ButtonMappingState* old = find_mapping(from, mapping);
      // An old entry with a read error says nothing about what the mouse holds, so the button is
      // written even if category and payload match.
      if (old && !unread(*old) && old->category == mapping.category &&
          old->payload == mapping.payload) {
        continue;
      }
      mapping.profile = profile;
      TAVRIK_RETURN_IF_ERROR(count(set_button_mapping_state(d, mapping)));
    }

    for (const LedRegionState& region : to.led.regions) {
      const LedRegionState* old = find_region(from, region.region);
      TAVRIK_ASSIGN_OR_RETURN(const uint8_t zone, led_region_value(region.region));
      if (!old || old->effect != region.effect || old->mode != region.mode ||
          old->speed != region.speed || old->colors != region.colors) {
        TAVRIK_ASSIGN_OR_RETURN(const uint8_t effect, led_effect_value(region.effect));
        TAVRIK_RETURN_IF_ERROR(
            count(write_led_effect(d, n, zone, effect, region.mode, region.speed, region.colors)));
      }
      if (!old || old->brightness != region.brightness) {
        TAVRIK_RETURN_IF_ERROR(count(write_led_brightness(d, n, zone, region.brightness)));
      }
    }

    // Without a block in `to` the profile keeps its own; without one in `from` the block is
    // written. The hex texts are compared as text, so a difference in letter case alone also
    // causes a write.
    if (to.profileInfoHex && to.profileInfoHex != from.profileInfoHex) {
      TAVRIK_ASSIGN_OR_RETURN(const auto block, parse_hex_bytes(*to.profileInfoHex));
      TAVRIK_RETURN_IF_ERROR(count(write_profile_info(d, profile, block)));
    }
    return writes;
  });
}

}  // namespace tavrik
