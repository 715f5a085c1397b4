// SPDX-License-Identifier: GPL-3.0-or-later
// JSON through nlohmann/json. Records keep their keys in the documented order, so the
// ordered variant is used everywhere; payload objects are built with ascending keys.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/result.h"

namespace tavrik {

using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects accepted in JSON text from outside the process.
// Far more than any command needs; without a limit, nesting tens of thousands deep
// overflows the stack when the value is copied, printed or destroyed.
constexpr size_t kMaxJsonDepth = 64;

// Reads JSON text that comes from outside the process: the page's command messages,
// tavrikctl's input, the simulated mice's control lines. Refuses nesting deeper than
// kMaxJsonDepth and text holding a NUL character (which a C string would cut short) before
// anything is built. Its errors follow a noun that names the input ("Input line is not
// valid JSON", "Input line nests deeper than 64 levels").
Result<Json> parse_json_input(std::string_view text);

// How the caller of parse_json_object words its two failures.
struct JsonObjectErrors {
  // The whole error when the text is not JSON, or is JSON but not an object.
  std::string_view not_an_object;
  // Put before parse_json_input's reason when the text is refused before it is read (a NUL
  // character, nesting too deep): "JSON-ARGS " gives "JSON-ARGS contains a NUL character".
  std::string_view refused;
};

// parse_json_input for text that must hold a JSON object.
Result<Json> parse_json_object(std::string_view text, const JsonObjectErrors& errors);

// Serialises for output; invalid UTF-8 (never produced by our own records) is replaced
// instead of throwing.
inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// As dump_json, for a terminal: the C1 control characters (U+0080 to U+009F), which many
// terminals act on (U+009B starts a control sequence), are written as \u0080 to \u009f
// escapes instead of raw; the text is the same JSON value. (dump_json already escapes C0.)
std::string dump_json_for_terminal(const Json& value);

// An optional record field: its value, or JSON null when it is absent.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace tavrik
