// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/utf8.h"

#include "codecs/hex_text.h"

namespace tavrik {

// Decodes UTF-8 one sequence at a time and builds lossy conversion, trimming and terminal escaping
// on that step. The step reports at least one consumed byte even for invalid input, so the loops
// that add its length to their position come to an end. It reads text[pos] unchecked, which is why
// callers test pos against the size first. For E2 82 AC the code point grows from 0x02 to 0x82 to
// 0x20AC.
Utf8Step utf8_step(std::string_view text, size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {1, true, b0};
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    // The narrowed bounds reject overlong forms after E0 and F0, surrogates after ED, and values
    // above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0xFFFD};
  }
  for (size_t k = 1; k <= need; ++k) {
    if (pos + k >= text.size()) return {k, false, 0xFFFD};
    const auto c = static_cast<unsigned char>(text[pos + k]);
    // The offending byte is not consumed: E2 82 41 gives an invalid step of length 2, and 'A' is
    // decoded next.
    if (c < lo || c > hi) return {k, false, 0xFFFD};
    // Only the first continuation byte has narrowed bounds.
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
  }
  return {need + 1, true, cp};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, pos);
    if (step.valid) {
      out.append(bytes.substr(pos, step.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    pos += step.length;
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Step step = utf8_step(text, begin);
    if (!(step.valid && is_unicode_space(step.code_point))) break;
    begin += step.length;
  }
  // Trailing white space: find where the last non-space character ends.
  size_t end = begin;
  // Scans forward because sequences are decoded from their first byte. All-space text leaves end
  // at begin, giving an empty view.
  for (size_t pos = begin; pos < text.size();) {
    const Utf8Step step = utf8_step(text, pos);
    pos += step.length;
    if (!(step.valid && is_unicode_space(step.code_point))) end = pos;
  }
  return text.substr(begin, end - begin);
}

namespace {

// The embeddings, overrides and isolates that reorder the text after them on screen.
bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Step step = utf8_step(text, pos);
    const char32_t c = step.code_point;
    if (!step.valid) {
      for (size_t k = 0; k < step.length; ++k) {
        out += "\\x" + hex_number(static_cast<unsigned char>(text[pos + k]), 2);
      }
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x" + hex_number(c, 2);
    } else if ((c >= 0x80 && c <= 0x9F) || is_bidi_control(c)) {
      out += "\\u" + hex_number(c, 4);
    } else if (c == '\\') {
      // Doubling keeps a literal backslash distinct from the escapes added above.
      out += "\\\\";
    } else {
      out.append(text.substr(pos, step.length));
    }
    pos += step.length;
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace tavrik
