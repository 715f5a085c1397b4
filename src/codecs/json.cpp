// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/json.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tavrik {

namespace {

// The deepest nesting of brackets outside strings, counting no further than `limit` + 1.
size_t nesting_depth(std::string_view text, size_t limit) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Why text is refused before it is parsed, if it is.
std::optional<std::string> refusal(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "contains a NUL character";
  if (nesting_depth(text, kMaxJsonDepth) > kMaxJsonDepth) {
    return "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  }
  return std::nullopt;
}

}  // namespace

Result<Json> parse_json_input(std::string_view text) {
  if (auto reason = refusal(text)) return fail(std::move(*reason));
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("is not valid JSON");
  return value;
}

Result<Json> parse_json_object(std::string_view text, const JsonObjectErrors& errors) {
  if (auto reason = refusal(text)) return fail(std::string(errors.refused) + *reason);
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return fail(std::string(errors.not_an_object));
  return value;
}

std::string dump_json_for_terminal(const Json& value) {
  const std::string text = dump_json(value);
  std::string out;
  out.reserve(text.size());
  // The dump is valid UTF-8, so 0xC2 is always the lead byte of U+0080 to U+00BF, and these
  // characters only occur inside strings, where an escape means the same.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (static_cast<unsigned char>(text[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 0xF];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tavrik
