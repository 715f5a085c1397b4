// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers inside report arguments: big-endian, most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrik {

// Splits 16- and 32-bit numbers into bytes and joins them again, in a span at an offset or at the
// end of a vector. The span functions check no bounds: two or four bytes must exist from `at` on.
inline uint8_t hi_byte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
inline uint8_t lo_byte(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

inline uint16_t be16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
inline uint32_t be32(std::span<const uint8_t> bytes, size_t at) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 does not fit
  // a signed int. 01 02 03 04 gives 0x01020304.
  return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
         static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

inline void put_be16(std::span<uint8_t> bytes, size_t at, uint16_t v) {
  bytes[at] = hi_byte(v);
  bytes[at + 1] = lo_byte(v);
}
inline void put_be32(std::span<uint8_t> bytes, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline void append_be16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(hi_byte(v));
  out.push_back(lo_byte(v));
}
inline void append_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace tavrik
