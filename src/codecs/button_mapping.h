// SPDX-License-Identifier: GPL-3.0-or-later
// The button assignment codec: the device's button record (function class, length, up to
// five value bytes) to a ButtonMappingState of category and payload, and back. Pure: no
// device I/O.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct ButtonMappingState {
  std::string profile;
  std::string button;
  bool hypershift = false;
  std::string category;
  Json payload = Json::object();

  bool operator==(const ButtonMappingState&) const = default;
  // All five keys required, other keys ignored. The payload may be any JSON value here;
  // the encoder refuses one that is not an object.
  static Result<ButtonMappingState> from_json(const Json& json, std::string_view path = "");
};
// The payload is written with its keys in ascending order.
void to_json(Json& json, const ButtonMappingState& mapping);

// The complete ten-byte record sent to the device: profile id, button id, layer, function
// class, value length, five value bytes (zero past the length).
using ButtonRecordBytes = std::array<uint8_t, 10>;

// One function: its class byte and its value bytes (at most five).
struct ButtonFunction {
  uint8_t fn_class = 0;
  std::vector<uint8_t> values;
};

// `record` is the record from the function class on: class, length, five value bytes.
// The names and the layer flag are copied into the state as given.
Result<ButtonMappingState> decode_button_mapping(std::string_view profile, std::string_view button,
                                                 bool hypershift,
                                                 std::span<const uint8_t, 7> record);

Result<ButtonRecordBytes> encode_button_mapping(const ButtonMappingState& mapping);

// The "dpi_switch" branch of the encoder (class 0x06).
Result<ButtonFunction> encode_dpi_switch(const Json& payload);

// Modifier bits from the payload's `modifier` list (absent gives 0), and back to names in
// bit order.
Result<uint8_t> encode_modifiers(const Json& payload);
std::vector<std::string> decode_modifiers(uint8_t bits);

// The function class of a macro mode name.
Result<uint8_t> encode_macro_mode(std::string_view name);

// An object with the same members, its keys in ascending order (payload objects are
// always written that way). Values that are not objects are returned unchanged.
Json with_sorted_keys(const Json& value);

}  // namespace tavrik
