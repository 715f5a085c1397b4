// SPDX-License-Identifier: GPL-3.0-or-later
// Moves one profile from one configuration to another with the fewest writes: only the
// settings, buttons, zones and information block that differ are sent.
#pragma once

#include <string>

#include "backend/app_state.h"
#include "backend/profile_bundle.h"
#include "codecs/result.h"

namespace tavrik {

// Writes to `profile` what of `to` differs from `from`, the configuration `profile` holds
// now, in the order an import writes. Answers the number of settings written. Buttons and
// zones are matched by name; an entry of `to` that carries a read error is not written.
// The first failure ends it, and what was written before stays.
Result<int> apply_profile_difference(AppState& state, const std::string& profile,
                                     const ProfileConfigBundle& from,
                                     const ProfileConfigBundle& to);

}  // namespace tavrik
