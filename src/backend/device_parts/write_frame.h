// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of a command that changes one setting of a profile and answers with the
// profile's snapshot. The setting parts write through it; the snapshot composes their reads
// (snapshot.cpp implements it), so this header is all of the snapshot a setting part sees,
// and the includes point one way: snapshot.cpp to the setting parts, not back.
#pragma once

#include <cstdint>
#include <string>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/result.h"
#include "codecs/value_maps.h"

namespace tavrik {

// The full DeviceState of one profile, named as the caller passed it.
Result<DeviceState> snapshot(ConnectedDevice& device, const std::string& profile);

// Under the device lock, looks up the profile number, runs `write(device, number)` and
// answers with the snapshot of the profile as the caller named it.
template <class Write>
Result<DeviceState> write_then_snapshot(AppState& state, const std::string& profile,
                                        Write&& write) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<DeviceState> {
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
    TAVRIK_RETURN_IF_ERROR(write(d, n));
    return snapshot(d, profile);
  });
}

}  // namespace tavrik
