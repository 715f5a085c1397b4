// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 decoding for text that comes from the device or sysfs, where invalid sequences are
// replaced rather than trusted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrik {

struct Utf8Step {
  size_t length;  // bytes consumed: the code point, or the maximal invalid subpart
  bool valid;
  char32_t code_point;  // U+FFFD when invalid
};

// Decodes the sequence starting at `pos` (which must be inside `text`).
Utf8Step utf8_step(std::string_view text, size_t pos);

// `bytes` as UTF-8, every maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// `text` without leading and trailing white space (is_unicode_space); invalid sequences
// count as text.
std::string_view trim_white_space(std::string_view text);

// `text` made safe to print on a terminal: control characters (C0, DEL, C1) and the bytes
// of invalid sequences become \xNN (C1 characters \u0080 to \u009f), the bidirectional
// embeddings, overrides and isolates \u202a to \u202e and \u2066 to \u2069, and a
// backslash becomes \\, so that device strings can neither move the cursor, retitle the
// window nor reorder the line on screen.
std::string escape_for_terminal(std::string_view text);

// White space as Unicode defines it (White_Space property), ASCII included.
bool is_unicode_space(char32_t c);

}  // namespace tavrik
