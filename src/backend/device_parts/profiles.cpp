// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/profiles.h"

#include "backend/device_parts/block_transfer.h"
#include "backend/device_parts/write_frame.h"
#include "codecs/protocol.h"
#include "codecs/value_maps.h"

namespace tavrik {

namespace {

// The profile is checked before the lock; the name shown afterwards only by the snapshot,
// after the slot has changed.
Result<DeviceState> change_slot(AppState& state, uint16_t command, const std::string& profile,
                                const std::string& show_after) {
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
  return with_device(state, [&](ConnectedDevice& d) -> Result<DeviceState> {
    // A refused request returns here without a snapshot. If only the snapshot fails, the caller
    // gets an error although the slot has already changed.
    TAVRIK_RETURN_IF_ERROR(d.sr_with(command, {n}));
    return snapshot(d, show_after);
  });
}

}  // namespace

// The profile name is resolved before the size is checked, so with both wrong the profile error is
// reported. Either failure returns before a chunk is sent.
Status write_profile_info(ConnectedDevice& device, const std::string& profile,
                          std::span<const uint8_t> block) {
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
  if (block.size() > kMaxBlockLength) return fail("Profile info is too large to write");
  // The key is the single byte that tells the chunk transfer which profile the block belongs to;
  // read_profile_info builds the same one.
  const uint8_t key[] = {n};
  return write_block_in_chunks(device, cmd::kWriteProfileInfoChunk, key, block);
}

// Takes the profile as a number, so unlike the write it does no name lookup and passes the value
// on unchecked.
Result<std::vector<uint8_t>> read_profile_info(ConnectedDevice& device, uint8_t profile) {
  const uint8_t key[] = {profile};
  return read_block_in_chunks(device, cmd::kReadProfileInfoChunk, key);
}

Result<DeviceState> create_profile(AppState& state, const std::string& profile,
                                   const std::string& current_profile) {
  return change_slot(state, cmd::kCreateProfile, profile, current_profile);
}

Result<DeviceState> delete_profile(AppState& state, const std::string& profile,
                                   const std::string& next_profile) {
  return change_slot(state, cmd::kDeleteProfile, profile, next_profile);
}

}  // namespace tavrik
