// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/block_transfer.h"

#include <algorithm>

#include "codecs/wire.h"

namespace tavrik {

namespace {
// Moves a block between memory and the device in chunks, one request and reply at a time. Both
// loops check for a requested stop before each chunk and return the first error, so an interrupted
// read gives no partial block.
constexpr size_t kReadRequestAfterKey = 68;
}  // namespace

Status write_block_in_chunks(ConnectedDevice& device, uint16_t command,
                             std::span<const uint8_t> key, std::span<const uint8_t> block) {
  // A size above 65535 would be cut to its low 16 bits here, hence the caller's check.
  const auto total = static_cast<uint16_t>(block.size());
  for (size_t offset = 0; offset < block.size(); offset += kChunkLength) {
    TAVRIK_RETURN_IF_ERROR(device.check_not_stopped());
    // 150 bytes go out as 64, 64 and 22, at offsets 0, 64 and 128.
    const auto chunk = block.subspan(offset, std::min(kChunkLength, block.size() - offset));
    std::vector<uint8_t> args(key.begin(), key.end());
    append_be16(args, static_cast<uint16_t>(offset));
    append_be16(args, total);
    args.insert(args.end(), chunk.begin(), chunk.end());
    TAVRIK_RETURN_IF_ERROR(device.sr_with(command, args, kChunkTransferWait));
  }
  return ok_status();
}

Result<std::vector<uint8_t>> read_block_in_chunks(ConnectedDevice& device, uint16_t command,
                                                  std::span<const uint8_t> key) {
  std::vector<uint8_t> block;
  size_t offset = 0;
  size_t total = 0;
  do {
    TAVRIK_RETURN_IF_ERROR(device.check_not_stopped());
    std::vector<uint8_t> args(key.begin(), key.end());
    append_be16(args, static_cast<uint16_t>(offset));
    args.resize(key.size() + kReadRequestAfterKey, 0);
    TAVRIK_ASSIGN_OR_RETURN(auto reply, device.sr_with(command, args, kChunkTransferWait));
    const auto data = std::span<const uint8_t>(reply).subspan(key.size());
    total = be16(data, 0);
    // The total can shrink between replies; without the test, total - offset would wrap around and
    // 64 bytes would be copied.
    const size_t length = offset < total ? std::min(total - offset, kChunkLength) : 0;
    block.insert(block.end(), data.begin() + 2, data.begin() + 2 + static_cast<ptrdiff_t>(length));
    offset += length;
  } while (offset < total);
  return block;
}

}  // namespace tavrik
