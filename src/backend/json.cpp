/*
 * Turns text into a JSON value or an error. Linear scans for NUL characters and bracket depth run
 * before the parser, so deeply nested text is refused before a tree is built from it.
 */
#include "backend/json.h"

#include <algorithm>

namespace tavrik {

namespace {

// The deepest nesting of brackets outside strings, counting no further than `limit` + 1.
size_t nesting_depth(std::string_view text, size_t limit) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets behind it stay uncounted.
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

}  // namespace

Result<Json> parse_json_input(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail("contains a NUL character");
  if (nesting_depth(text, kMaxJsonDepth) > kMaxJsonDepth) {
    return fail("nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  // With exceptions off, a syntax error yields a discarded value.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail(std::string(kNotValidJson));
  return value;
}

}  // namespace tavrik
