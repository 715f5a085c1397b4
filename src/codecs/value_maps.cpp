// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/value_maps.h"

#include <array>

#include "codecs/hex_text.h"

namespace tavrik {

namespace {

// Holds the name and number tables together with the lookups over them. Most lookups go through
// code_for_name or name_for_code, which scan a table from the front, and the wrappers turn a miss
// into an error that quotes the name or shows the number. Table order therefore matters: the first
// entry with a code decides its read-back name, and the name lists come out in the same order. The
// wrappers that return uint8_t narrow a 16-bit code, so entries in their tables have to stay at or
// below 0xFF.
const NamedCode kProfiles[] = {{"direct", 0}, {"white", 1}, {"red", 2},    {"green", 3},
                               {"blue", 4},   {"cyan", 5},  {"default", 1}};
// Indexed by profile value, so the order must match the codes in kProfiles. The alias "default" is
// left out, and 1 reads back as "white".
const std::string_view kProfileNames[] = {"direct", "white", "red", "green", "blue", "cyan"};

const NamedCode kScrollModes[] = {{"tactile", 0}, {"freespin", 1}};

const NamedCode kLedRegions[] = {{"all", 0}, {"wheel", 1}, {"logo", 4}, {"strip", 10}};
// "off" precedes "disabled" so that 0 reads back as "off".
const NamedCode kLedEffects[] = {{"off", 0},      {"disabled", 0}, {"static", 1},
                                 {"spectrum", 3}, {"wave", 4},     {"custom", 8}};
// Repeats the numbers of kLedRegions without "all"; a change to a zone has to be made in both
// tables.
const LedZone kLedZones[] = {{"wheel", 1}, {"logo", 4}, {"strip", 10}};

// Columns are name, code, sensor_enable and second_set. The sym and asym modes have sensor_enable
// 0 and the others 1; only config2 and calib2 use the second register set.
const LiftMode kLiftModes[] = {
    {"none", 0x0000, 1, false},    {"sym_1", 0x0100, 0, false},   {"sym_2", 0x0101, 0, false},
    {"sym_3", 0x0102, 0, false},   {"asym_12", 0x0200, 0, false}, {"asym_13", 0x0201, 0, false},
    {"asym_23", 0x0202, 0, false}, {"config1", 0x0300, 1, false}, {"config2", 0x0400, 1, true},
    {"calib1", 0x0500, 1, false},  {"calib2", 0x0600, 1, true},
};

const NamedCode kDeviceModes[] = {{"normal", 0}, {"bootloader", 1}, {"test", 2}, {"driver", 3}};

const NamedCode kButtons[] = {
    {"left", 0x01},           {"right", 0x02},    {"middle", 0x03},     {"backward", 0x04},
    {"forward", 0x05},        {"wheel_up", 0x09}, {"wheel_down", 0x0A}, {"wheel_left", 0x34},
    {"wheel_right", 0x35},    {"bottom", 0x0E},   {"aim", 0x0F},        {"middle_backward", 0x60},
    {"middle_forward", 0x6A},
};

// Not interchangeable with kButtons: wheel_left is 0x34 there but 0x68 here, and wheel_right is
// 0x35 there but 0x69 here.
const NamedCode kMouseFunctions[] = {
    {"left", 0x01},       {"right", 0x02},      {"middle", 0x03},
    {"backward", 0x04},   {"forward", 0x05},    {"wheel_up", 0x09},
    {"wheel_down", 0x0A}, {"wheel_left", 0x68}, {"wheel_right", 0x69},
};

}  // namespace

std::string quoted(std::string_view prefix, std::string_view name) {
  return std::string(prefix) + " '" + std::string(name) + "'";
}

// The extern declarations in the header give this and the following tables external linkage, which
// a namespace-scope const would otherwise lack. The array sizes must agree with the header.
const NamedCode kModifierBits[8] = {
    {"left_control", 0x01},  {"left_shift", 0x02},  {"left_alt", 0x04},  {"left_gui", 0x08},
    {"right_control", 0x10}, {"right_shift", 0x20}, {"right_alt", 0x40}, {"right_gui", 0x80},
};
const NamedCode kSystemFunctionBits[3] = {{"power_down", 0x01}, {"sleep", 0x02}, {"wake_up", 0x04}};
const NamedCode kMacroModes[4] = {
    {"macro_fixed", 0x03}, {"macro_hold", 0x04}, {"macro_toggle", 0x05}, {"macro_sequence", 0x0F}};
// Numbered differently from kProfileSwitchOps: next_loop is 6 here and 4 there, so a code must be
// looked up in its own table.
const NamedCode kDpiSwitchOps[6] = {{"next", 1}, {"prev", 2},      {"fixed", 3},
                                    {"aim", 5},  {"next_loop", 6}, {"prev_loop", 7}};
const NamedCode kProfileSwitchOps[5] = {
    {"next", 1}, {"prev", 2}, {"fixed", 3}, {"next_loop", 4}, {"prev_loop", 5}};
// Single-bit values, because the macro codec ORs them together and tests them one by one. Their
// order sets the order of names in the decoded text.
const NamedCode kMacroButtonFlags[5] = {
    {"LEFT", 0x01}, {"RIGHT", 0x02}, {"MIDDLE", 0x04}, {"BACKWARD", 0x08}, {"FORWARD", 0x10}};

// The comparison is exact and case-sensitive; a miss gives nullopt and leaves the error message to
// the caller.
std::optional<uint16_t> code_for_name(std::span<const NamedCode> table, std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return entry.code;
  }
  return std::nullopt;
}

std::optional<std::string_view> name_for_code(std::span<const NamedCode> table, uint16_t code) {
  for (const auto& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return std::nullopt;
}

Result<uint8_t> profile_value(std::string_view name) {
  if (auto code = code_for_name(kProfiles, name)) return static_cast<uint8_t>(*code);
  return fail(quoted("Unsupported profile", name));
}

// Uses the value as an index, so 5 gives "cyan" and 6 fails.
Result<std::string> profile_name(uint8_t value) {
  if (value < std::size(kProfileNames)) return std::string(kProfileNames[value]);
  return fail("Unknown profile value " + std::to_string(value));
}

std::span<const std::string_view> profile_names() { return kProfileNames; }

Result<uint8_t> scroll_mode_value(std::string_view name) {
  if (auto code = code_for_name(kScrollModes, name)) return static_cast<uint8_t>(*code);
  return fail(quoted("Unsupported scroll mode", name));
}

Result<std::string> scroll_mode_name(uint8_t value) {
  if (auto name = name_for_code(kScrollModes, value)) return std::string(*name);
  return fail("Unknown scroll mode value " + std::to_string(value));
}

Result<uint8_t> led_region_value(std::string_view name) {
  if (auto code = code_for_name(kLedRegions, name)) return static_cast<uint8_t>(*code);
  return fail(quoted("Unsupported LED region", name));
}

// "off" and "disabled" both give 0, so a name written as "disabled" reads back as "off".
Result<uint8_t> led_effect_value(std::string_view name) {
  if (auto code = code_for_name(kLedEffects, name)) return static_cast<uint8_t>(*code);
  return fail(quoted("Unsupported LED effect", name));
}

Result<std::string> led_effect_name(uint8_t value) {
  if (auto name = name_for_code(kLedEffects, value)) return std::string(*name);
  return fail("Unknown LED effect value " + std::to_string(value));
}

std::span<const LedZone> led_zones() { return kLedZones; }

// Returns the whole entry, so the caller gets the code along with the sensor_enable and second_set
// values that belong to it.
Result<LiftMode> lift_mode_by_name(std::string_view name) {
  for (const auto& mode : kLiftModes) {
    if (mode.name == name) return mode;
  }
  return fail(quoted("Unknown lift mode", name));
}

Result<LiftMode> lift_mode_by_code(uint16_t code) {
  for (const auto& mode : kLiftModes) {
    if (mode.code == code) return mode;
  }
  return fail("Unknown lift mode 0x" + hex_number(code, 4));
}

Result<std::string> device_mode_name(uint8_t value) {
  if (auto name = name_for_code(kDeviceModes, value)) return std::string(*name);
  return fail("Unknown device mode " + std::to_string(value));
}

Result<uint8_t> device_mode_value(std::string_view name) {
  // Only these two modes are ever written; the others are read-only states of the device.
  if (name == "normal" || name == "driver") {
    // The dereference relies on both names being present in kDeviceModes; removing or renaming
    // either entry there would make it undefined behaviour.
    return static_cast<uint8_t>(*code_for_name(kDeviceModes, name));
  }
  return fail(quoted("Unknown device mode", name));
}

Result<uint8_t> button_value(std::string_view name) {
  if (auto code = code_for_name(kButtons, name)) return static_cast<uint8_t>(*code);
  return fail(quoted("Unsupported button", name));
}

Result<uint8_t> fn_mouse_value(std::string_view name) {
  if (auto code = code_for_name(kMouseFunctions, name)) return static_cast<uint8_t>(*code);
  return fail(quoted("Unsupported mouse function", name));
}

// Searches the function table only: 0x68 gives "wheel_left", while 0x34, the button number of that
// name, is an error.
Result<std::string> decode_fn_mouse(uint8_t code) {
  if (auto name = name_for_code(kMouseFunctions, code)) return std::string(*name);
  return fail("Unknown mouse function value " + std::to_string(code));
}

namespace {
// The views point at string literals, so they stay valid after the returned vector is gone.
std::vector<std::string_view> names_of(std::span<const NamedCode> table) {
  std::vector<std::string_view> names;
  names.reserve(table.size());
  for (const auto& entry : table) names.push_back(entry.name);
  return names;
}
}  // namespace

// Gives seven names, "default" included, whereas profile_names gives six.
std::vector<std::string_view> accepted_profile_names() { return names_of(kProfiles); }
std::vector<std::string_view> scroll_mode_names() { return names_of(kScrollModes); }
std::vector<std::string_view> led_region_names() { return names_of(kLedRegions); }
std::vector<std::string_view> led_effect_names() { return names_of(kLedEffects); }
// Has its own loop because kLiftModes holds LiftMode entries, which names_of does not take.
std::vector<std::string_view> lift_mode_names() {
  std::vector<std::string_view> names;
  for (const auto& mode : kLiftModes) names.push_back(mode.name);
  return names;
}
std::vector<std::string_view> button_names() { return names_of(kButtons); }
std::vector<std::string_view> mouse_function_names() { return names_of(kMouseFunctions); }

}  // namespace tavrik
