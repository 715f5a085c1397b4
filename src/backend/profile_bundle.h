// SPDX-License-Identifier: GPL-3.0-or-later
// One on-board profile's whole configuration as a single record: exported from a profile
// and imported into any profile, of this mouse or another.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/lighting.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/button_mapping.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct ProfileConfigBundle {
  BasicSettings basic;
  std::vector<ButtonMappingState> buttonMappings;
  LedState led;
  std::optional<std::string> profileInfoHex;  // absent: no block (or it could not be read)

  bool operator==(const ProfileConfigBundle&) const = default;
  // basic, buttonMappings and led required; profileInfoHex may be missing or null.
  static Result<ProfileConfigBundle> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const ProfileConfigBundle& bundle);

// The 26 (button, layer) pairs in the order they are exported.
std::vector<std::pair<std::string_view, bool>> bundle_button_order();

// Commands.
Result<ProfileConfigBundle> export_profile_config(AppState& state, const std::string& profile);
Result<DeviceState> import_profile_config(AppState& state, const std::string& profile,
                                          const ProfileConfigBundle& bundle);

}  // namespace tavrik
