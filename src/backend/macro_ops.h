// Macros in the mouse's flash: the function byte stream codec (pure), and the device
// operations and commands that list, read, write, delete and erase them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/core.h"
#include "backend/device_parts/transport.h"
#include "backend/json.h"
#include "backend/result.h"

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

// Device operations (the caller holds the device lock).
Result<std::vector<uint16_t>> get_macro_list(ConnectedDevice& device);
// Erases the macro flash and waits for the device to finish, polling up to 20 times.
Status reset_macro_flash(ConnectedDevice& device);

// Commands.
Result<std::vector<uint16_t>> list_macros(AppState& state);
Result<MacroDefinition> get_macro_definition(AppState& state, uint16_t macro_id);
Result<std::vector<uint16_t>> set_macro_definition(AppState& state, uint16_t macro_id,
                                                   MacroDefinition definition);
Result<std::vector<uint16_t>> delete_macro(AppState& state, uint16_t macro_id);
Result<std::vector<uint16_t>> reset_macro_flash(AppState& state);
Result<InfoState> reset_flash(AppState& state);

}  // namespace tavrik
