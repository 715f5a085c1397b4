// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/hex_text.h"

#include <cstdio>

#include "codecs/utf8.h"

namespace tavrik {

std::string bytes_to_hex_compact(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // The high nibble goes first, the order parse_hex_bytes reads back: 0x3f gives "3f".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

Result<std::vector<uint8_t>> parse_hex_bytes(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Step step = utf8_step(text, pos);
    // Malformed UTF-8 is kept rather than skipped, so it reaches the digit check below and is
    // refused there.
    if (!(step.valid && is_unicode_space(step.code_point))) {
      compact.append(text.substr(pos, step.length));
    }
    pos += step.length;
  }
  // Counted in bytes once white space is gone: "a b" passes as "ab", "abc" fails. An even size
  // keeps compact[i + 1] in range below; empty input yields an empty vector.
  if (compact.size() % 2 != 0) return fail("Hex input must contain an even number of characters");

  std::vector<uint8_t> out;
  out.reserve(compact.size() / 2);
  for (size_t i = 0; i < compact.size(); i += 2) {
    const auto hi = hex_digit_value(compact[i]);
    const auto lo = hex_digit_value(compact[i + 1]);
    if (!hi || !lo) {
      // Show whole characters: a pair that cuts a multi-byte character is widened to the
      // characters it touches, so the message is always valid UTF-8.
      size_t begin = i;
      while (begin > 0 && (static_cast<unsigned char>(compact[begin]) & 0xC0) == 0x80) --begin;
      // For "a€" (61 e2 82 ac) the first pair ends inside the euro sign, so end moves from 2 to 4.
      size_t end = i + 2;
      while (end < compact.size() && (static_cast<unsigned char>(compact[end]) & 0xC0) == 0x80) {
        ++end;
      }
      return fail("Invalid hex byte '" + compact.substr(begin, end - begin) + "'");
    }
    out.push_back(static_cast<uint8_t>(*hi << 4 | *lo));
  }
  return out;
}

std::optional<uint8_t> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  // The offset continues after 9: 'c' gives 2 + 10 = 12.
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::string hex_number(uint32_t value, int digits) {
  char text[16];
  // The width is only a minimum: 0x123 with 2 digits stays "123". Snprintf cuts the result at 15
  // characters.
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

}  // namespace tavrik
