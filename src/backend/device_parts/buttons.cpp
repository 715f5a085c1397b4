// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/buttons.h"

#include <span>

#include "codecs/protocol.h"
#include "codecs/value_maps.h"

namespace tavrik {

// Turns one button assignment into device requests and back. The commands run the state functions
// inside the device frame, so a write and the read that confirms it share one hold of the device
// lock. Reading turns the profile and button names into ids first, and a name that fails this
// gives an error before that read is sent.
Result<ButtonMappingState> get_button_mapping_state(ConnectedDevice& device,
                                                    const std::string& profile,
                                                    const std::string& button, bool hypershift) {
  TAVRIK_ASSIGN_OR_RETURN(uint8_t profile_id, profile_value(profile));
  TAVRIK_ASSIGN_OR_RETURN(uint8_t button_id, button_value(button));
  const uint8_t layer = hypershift ? 1 : 0;
  // Ten argument bytes: three that pick the assignment, then seven zeros where the reply carries
  // its record.
  TAVRIK_ASSIGN_OR_RETURN(auto reply, device.sr_with(cmd::kGetButton, {profile_id, button_id, layer,
                                                                       0, 0, 0, 0, 0, 0, 0}));
  // Bytes 0-2 echo profile, button and layer; they are not checked.
  return decode_button_mapping(profile, button, hypershift,
                               std::span<const uint8_t, 7>(reply.data() + 3, 7));
}

Result<ButtonMappingState> set_button_mapping_state(ConnectedDevice& device,
                                                    const ButtonMappingState& mapping) {
  TAVRIK_ASSIGN_OR_RETURN(auto record, encode_button_mapping(mapping));
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetButton, record, 0));
  // The reply to the write is not used; if this second exchange fails, the caller gets an error
  // although the write went through.
  return get_button_mapping_state(device, mapping.profile, mapping.button, mapping.hypershift);
}

Result<ButtonMappingState> get_button_mapping(AppState& state, std::string profile,
                                              std::string button, bool hypershift) {
  return with_device(state, [&](ConnectedDevice& d) {
    return get_button_mapping_state(d, profile, button, hypershift);
  });
}

Result<ButtonMappingState> set_button_mapping(AppState& state, const ButtonMappingState& mapping) {
  return with_device(state,
                     [&](ConnectedDevice& d) { return set_button_mapping_state(d, mapping); });
}

}  // namespace tavrik
