// SPDX-License-Identifier: GPL-3.0-or-later
// Hexadecimal text: bytes to lower-case hex and back, single digits, and numbers rendered
// with a fixed number of digits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/result.h"

namespace tavrik {

// Lower-case hex, two digits per byte, no separators.
std::string bytes_to_hex_compact(std::span<const uint8_t> bytes);

// Inverse of bytes_to_hex_compact; white space anywhere is ignored.
Result<std::vector<uint8_t>> parse_hex_bytes(std::string_view text);

// The value of one hexadecimal digit (0-9, a-f, A-F); nothing for any other character.
std::optional<uint8_t> hex_digit_value(char c);

// `value` as lower-case hex, zero-padded to at least `digits` digits, without prefix.
std::string hex_number(uint32_t value, int digits);

}  // namespace tavrik
