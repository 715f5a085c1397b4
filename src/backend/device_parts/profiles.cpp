#include "backend/device_parts/profiles.h"

#include <algorithm>
#include <array>
#include <vector>

#include "backend/value_maps.h"

namespace tavrik {

namespace {

constexpr size_t kMaxInfoBlock = 65535;  // the length travels as 16 bits
constexpr size_t kInfoChunk = 64;

// The profile is checked before the lock; the name shown afterwards only by the snapshot,
// after the slot has changed.
Result<DeviceState> change_slot(AppState& state, uint16_t command, const std::string& profile,
                                const std::string& show_after) {
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
  return with_device(state, [&](ConnectedDevice& d) -> Result<DeviceState> {
    TAVRIK_RETURN_IF_ERROR(d.sr_with(command, {n}));
    return snapshot(d, show_after);
  });
}

}  // namespace

Status set_profile_info(ConnectedDevice& device, const std::string& profile,
                        std::span<const uint8_t> block) {
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
  if (block.size() > kMaxInfoBlock) return fail("Profile info is too large to write");
  const auto total = static_cast<uint16_t>(block.size());
  for (size_t offset = 0; offset < block.size(); offset += kInfoChunk) {
    const size_t length = std::min(kInfoChunk, block.size() - offset);
    std::vector<uint8_t> args{n};
    append_be16(args, static_cast<uint16_t>(offset));
    append_be16(args, total);
    args.insert(args.end(), block.begin() + static_cast<ptrdiff_t>(offset),
                block.begin() + static_cast<ptrdiff_t>(offset + length));
    TAVRIK_RETURN_IF_ERROR(device.sr_with(0x0508, args, 1));
  }
  return ok_status();
}

Result<std::vector<uint8_t>> get_profile_info(ConnectedDevice& device, uint8_t profile) {
  std::vector<uint8_t> block;
  size_t offset = 0;
  size_t total = 0;
  do {
    std::array<uint8_t, 69> args{};
    args[0] = profile;
    args[1] = hi_byte(static_cast<uint16_t>(offset));
    args[2] = lo_byte(static_cast<uint16_t>(offset));
    TAVRIK_ASSIGN_OR_RETURN(auto reply, device.sr_with(0x0588, args, 1));
    total = be16(reply, 1);  // taken from every reply
    const size_t length = offset < total ? std::min(total - offset, kInfoChunk) : 0;
    block.insert(block.end(), reply.begin() + 3,
                 reply.begin() + 3 + static_cast<ptrdiff_t>(length));
    offset += length;
  } while (offset < total);
  return block;
}

Result<DeviceState> create_profile(AppState& state, const std::string& profile,
                                   const std::string& currentProfile) {
  return change_slot(state, 0x0502, profile, currentProfile);
}

Result<DeviceState> delete_profile(AppState& state, const std::string& profile,
                                   const std::string& nextProfile) {
  return change_slot(state, 0x0503, profile, nextProfile);
}

}  // namespace tavrik
