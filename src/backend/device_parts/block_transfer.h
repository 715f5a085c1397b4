// SPDX-License-Identifier: GPL-3.0-or-later
// Opaque blocks that outgrow one report (a profile's information block, a macro's info
// block) move in chunks of at most 64 bytes, each request starting with the key of the
// block (the profile number, or the macro id) and naming the chunk's offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "backend/device_parts/transport.h"
#include "codecs/result.h"

namespace tavrik {

// The longest block: its length travels as 16 bits.
constexpr size_t kMaxBlockLength = 0xFFFF;

// The most one chunk request carries, here and in the macro functions' own chunked moves.
constexpr size_t kChunkLength = 64;

// The wait power of every chunk request.
constexpr uint8_t kChunkTransferWait = 1;

// Writes `block` (at most kMaxBlockLength bytes; the caller checks) with `command`, one
// request per chunk: key, offset (16 bits), total length (16 bits), the chunk. An empty
// block sends nothing; a failing chunk ends the write and earlier chunks stay written.
Status write_block_in_chunks(ConnectedDevice& device, uint16_t command,
                             std::span<const uint8_t> key, std::span<const uint8_t> block);

// Reads a block with `command`, one request per chunk: key, offset (16 bits), zeros up to
// 68 bytes after the key. The reply echoes the key, then gives the total length (16 bits,
// taken from every reply) and the chunk at that offset. An empty block takes one request.
Result<std::vector<uint8_t>> read_block_in_chunks(ConnectedDevice& device, uint16_t command,
                                                  std::span<const uint8_t> key);

}  // namespace tavrik
