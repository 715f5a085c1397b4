// SPDX-License-Identifier: GPL-3.0-or-later
// The device's vocabulary: every table that turns a name into the number the mouse uses
// and back lives here, once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/result.h"

namespace tavrik {

// The message for a name a table does not hold: `prefix` then the name in single quotes,
// as "Unsupported profile 'x'".
std::string quoted(std::string_view prefix, std::string_view name);

// ---- Generic name table ------------------------------------------------------------

struct NamedCode {
  std::string_view name;
  uint16_t code;
};

// First entry with this exact name.
std::optional<uint16_t> code_for_name(std::span<const NamedCode> table, std::string_view name);
// First entry with this code (tables list the preferred read-back name first).
std::optional<std::string_view> name_for_code(std::span<const NamedCode> table, uint16_t code);

// ---- On-board profiles -------------------------------------------------------------

// "direct" 0, "white"/"default" 1, "red" 2, "green" 3, "blue" 4, "cyan" 5.
Result<uint8_t> profile_value(std::string_view name);
Result<std::string> profile_name(uint8_t value);
// The six profile names in slot order (never "default").
std::span<const std::string_view> profile_names();

// ---- Scroll wheel ------------------------------------------------------------------

Result<uint8_t> scroll_mode_value(std::string_view name);  // "tactile" 0, "freespin" 1
Result<std::string> scroll_mode_name(uint8_t value);

// ---- Lighting ----------------------------------------------------------------------

Result<uint8_t> led_region_value(
    std::string_view name);  // "all" 0, "wheel" 1, "logo" 4, "strip" 10
Result<uint8_t> led_effect_value(std::string_view name);
Result<std::string> led_effect_name(uint8_t value);

// The three real zones in the order they are read and written.
struct LedZone {
  std::string_view name;
  uint8_t number;
};
std::span<const LedZone> led_zones();

// ---- Sensor ------------------------------------------------------------------------

struct LiftMode {
  std::string_view name;
  uint16_t code;
  uint8_t sensor_enable;  // written together with the code
  bool second_set;        // configuration blocks live in the second register set
};
Result<LiftMode> lift_mode_by_name(std::string_view name);
Result<LiftMode> lift_mode_by_code(uint16_t code);

Result<std::string> device_mode_name(uint8_t value);  // 0 normal, 1 bootloader, 2 test, 3 driver
Result<uint8_t> device_mode_value(std::string_view name);  // only "normal" and "driver"

// ---- Buttons -----------------------------------------------------------------------

Result<uint8_t> button_value(std::string_view name);
Result<uint8_t> fn_mouse_value(std::string_view name);
Result<std::string> decode_fn_mouse(uint8_t code);

extern const NamedCode kModifierBits[8];        // bit -> name, ascending bit order
extern const NamedCode kSystemFunctionBits[3];  // bit -> name, ascending bit order
extern const NamedCode kMacroModes[4];          // name -> function class
extern const NamedCode kDpiSwitchOps[6];
extern const NamedCode kProfileSwitchOps[5];

// ---- Macros ------------------------------------------------------------------------

// Mouse button flags of a macro's button operation, in the order they are read back.
extern const NamedCode kMacroButtonFlags[5];

// ---- Names each table accepts, in table order (aliases included) ---------------------

std::vector<std::string_view> accepted_profile_names();
std::vector<std::string_view> scroll_mode_names();
std::vector<std::string_view> led_region_names();
std::vector<std::string_view> led_effect_names();
std::vector<std::string_view> lift_mode_names();
std::vector<std::string_view> button_names();
std::vector<std::string_view> mouse_function_names();

}  // namespace tavrik
