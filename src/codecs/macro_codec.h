// SPDX-License-Identifier: GPL-3.0-or-later
// Macros as records and the function byte stream they are stored as: the operations of a
// macro to the stream the mouse keeps and back. Pure: no device I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct MacroOperationState {
  std::string category;
  Json payload = Json::object();

  bool operator==(const MacroOperationState&) const = default;
  // Both keys required; the payload may be any JSON value here (the encoder refuses one
  // that is not an object).
  static Result<MacroOperationState> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const MacroOperationState& op);

struct MacroDefinition {
  uint16_t macroId = 0;
  std::optional<std::string> macroInfoHex;  // nullopt: no info (unreadable, or none to write)
  std::vector<MacroOperationState> operations;

  bool operator==(const MacroDefinition&) const = default;
  // `macroId` and `operations` required; `macroInfoHex` may be missing or null.
  static Result<MacroDefinition> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const MacroDefinition& definition);

// The function byte stream to operations, front to back; fails on the first unknown op
// byte or truncated operation.
Result<std::vector<MacroOperationState>> decode_macro_function(std::span<const uint8_t> bytes);
// Operations to the function byte stream; fails on the first operation it refuses.
Result<std::vector<uint8_t>> encode_macro_function(std::span<const MacroOperationState> operations);

}  // namespace tavrik
