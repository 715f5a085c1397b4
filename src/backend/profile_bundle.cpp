// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/profile_bundle.h"

#include "backend/device_parts/buttons.h"
#include "backend/device_parts/dpi.h"
#include "backend/device_parts/profiles.h"
#include "backend/device_parts/scroll.h"
#include "backend/device_parts/snapshot.h"
#include "codecs/hex_text.h"
#include "codecs/json_read.h"
#include "codecs/value_maps.h"

namespace tavrik {

namespace {

// The order here is the order of the entries in an exported bundle.
constexpr std::string_view kExportButtons[] = {
    "aim",      "left",       "middle",          "right",
    "forward",  "wheel_up",   "middle_forward",  "wheel_left",
    "backward", "wheel_down", "middle_backward", "wheel_right",
    "bottom"};

// Stands in for an assignment that could not be read, so the export still lists all 26.
ButtonMappingState fallback_mapping(const std::string& profile, std::string_view button,
                                    bool hypershift, const std::string& error) {
  return ButtonMappingState{
      profile, std::string(button), hypershift, "custom",
      Json{{"fn_class", 0}, {"fn_value", Json::array()}, {"read_error", error}}};
}

}  // namespace

// Gives each button twice in a row, plain and then with hypershift: aim false, aim true, left
// false, and so on. The views point at string literals, so they stay valid after the return.
std::vector<std::pair<std::string_view, bool>> bundle_button_order() {
  std::vector<std::pair<std::string_view, bool>> order;
  for (auto button : kExportButtons) {
    order.emplace_back(button, false);
    order.emplace_back(button, true);
  }
  return order;
}

// An absent profileInfoHex is written as null rather than left out, so the record has the same
// four keys every time.
void to_json(Json& json, const ProfileConfigBundle& b) {
  json = Json{{"basic", b.basic},
              {"buttonMappings", b.buttonMappings},
              {"led", b.led},
              {"profileInfoHex", optional_json(b.profileInfoHex)}};
}

// The first field that fails to read ends the call with its error, so a caller never gets a partly
// filled bundle.
Result<ProfileConfigBundle> ProfileConfigBundle::from_json(const Json& json,
                                                           std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(
      auto f,
      Fields::open(json, path, {"basic", "buttonMappings", "led", "profileInfoHex"}, false));
  ProfileConfigBundle b;
  TAVRIK_ASSIGN_OR_RETURN(b.basic, f.read("basic", record_at<BasicSettings>));
  TAVRIK_ASSIGN_OR_RETURN(b.buttonMappings,
                          f.read_list("buttonMappings", record_at<ButtonMappingState>));
  TAVRIK_ASSIGN_OR_RETURN(b.led, f.read("led", record_at<LedState>));
  TAVRIK_ASSIGN_OR_RETURN(b.profileInfoHex, f.read_optional("profileInfoHex", string_at));
  return b;
}

Result<ProfileConfigBundle> export_profile_config(AppState& state, const std::string& profile) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<ProfileConfigBundle> {
    ProfileConfigBundle bundle;
    TAVRIK_ASSIGN_OR_RETURN(auto device_state, snapshot(d, profile));
    bundle.basic = std::move(device_state.basic);

    for (const auto& [button, hypershift] : bundle_button_order()) {
      auto mapping = get_button_mapping_state(d, profile, std::string(button), hypershift);
      if (mapping) {
        bundle.buttonMappings.push_back(std::move(mapping).value());
        continue;
      }
      // A button that cannot be read must not cost the user the rest of the profile.
      d.append_log("warn", "profile export fallback for " + std::string(button) +
                               " hypershift=" + (hypershift ? "true" : "false") + " on profile " +
                               profile + ": " + mapping.error());
      bundle.buttonMappings.push_back(
          fallback_mapping(profile, button, hypershift, mapping.error()));
    }

    TAVRIK_ASSIGN_OR_RETURN(bundle.led, led_snapshot(d, profile));

    TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
    // A failed read leaves profileInfoHex unset, which an import takes as nothing to write.
    if (auto block = read_profile_info(d, n)) bundle.profileInfoHex = bytes_to_hex_compact(*block);
    return bundle;
  });
}

// Settings are written one after another and the first error returns at once, so whatever was
// written before it stays on the mouse. A caller that gets an error should read the state again
// rather than assume nothing changed.
Result<DeviceState> import_profile_config(AppState& state, const std::string& profile,
                                          const ProfileConfigBundle& bundle) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<DeviceState> {
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
    const BasicSettings& basic = bundle.basic;
    // Resolved before the first write, as is the profile name, so an unknown name in either place
    // fails with the mouse unchanged.
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t scroll_mode, scroll_mode_value(basic.scrollMode));

    // Stored values go back as they are: no range checks on import.
    TAVRIK_RETURN_IF_ERROR(write_scroll_mode(d, n, scroll_mode));
    TAVRIK_RETURN_IF_ERROR(write_scroll_acceleration(d, n, basic.scrollAcceleration));
    TAVRIK_RETURN_IF_ERROR(write_scroll_smart_reel(d, n, basic.scrollSmartReel));
    TAVRIK_RETURN_IF_ERROR(write_polling_rate(d, n, basic.pollingRateMs));
    TAVRIK_RETURN_IF_ERROR(write_dpi_xy(d, n, basic.dpiXy));
    // The stage list and the active stage go out in one call, as they belong together.
    TAVRIK_RETURN_IF_ERROR(write_dpi_stages(d, n, basic.dpiStages, basic.activeDpiStage));

    // The target profile is the one named by the caller, never the one inside the bundle.
    for (ButtonMappingState mapping : bundle.buttonMappings) {
      if (json_read::member(mapping.payload, "read_error")) {
        // An export stand-in for a button it could not read: writing it would disable the
        // button, so the button keeps what the mouse has.
        d.append_log("warn", "profile import skipped " + mapping.button + " hypershift=" +
                                 (mapping.hypershift ? "true" : "false") + " on profile " +
                                 profile + ": the bundle entry carries read_error");
        continue;
      }
      // Works on the loop's own copy, since the bundle is const. It has to precede the write,
      // because the mapping is the only argument that tells set_button_mapping_state which profile
      // to change.
      mapping.profile = profile;
      TAVRIK_RETURN_IF_ERROR(set_button_mapping_state(d, mapping));
    }

    for (const LedRegionState& region : bundle.led.regions) {
      // Both names of a region are turned into values before anything is written for it, so an
      // unknown effect does not leave that region half changed. Regions earlier in the list have
      // been written by then.
      TAVRIK_ASSIGN_OR_RETURN(const uint8_t zone, led_region_value(region.region));
      TAVRIK_ASSIGN_OR_RETURN(const uint8_t effect, led_effect_value(region.effect));
      TAVRIK_RETURN_IF_ERROR(
          write_led_effect(d, n, zone, effect, region.mode, region.speed, region.colors));
      TAVRIK_RETURN_IF_ERROR(write_led_brightness(d, n, zone, region.brightness));
    }

    // Without this block in the bundle, no profile info is written and the step is skipped.
    if (bundle.profileInfoHex) {
      TAVRIK_ASSIGN_OR_RETURN(const auto block, parse_hex_bytes(*bundle.profileInfoHex));
      TAVRIK_RETURN_IF_ERROR(write_profile_info(d, profile, block));
    }
    // Reads the profile again after the writes, so the caller gets the state taken from the mouse
    // instead of an echo of the bundle. If this read fails, the call reports an error although the
    // writes have succeeded.
    return snapshot(d, profile);
  });
}

}  // namespace tavrik
