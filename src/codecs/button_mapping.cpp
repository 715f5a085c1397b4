// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/button_mapping.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "codecs/json_read.h"
#include "codecs/value_maps.h"
#include "codecs/wire.h"

namespace tavrik {

using json_read::get_string;
using json_read::get_u16;
using json_read::get_u8;
using json_read::integer;
using json_read::is_true;
using json_read::member;

namespace {

// A stored function is seven bytes: class, length and up to five values. Decoding clamps the
// length to this limit, and encode_custom refuses a longer list.
constexpr size_t kMaxValueBytes = 5;

constexpr uint8_t kClassDisabled = 0x00;
constexpr uint8_t kClassMouse = 0x01;
constexpr uint8_t kClassKeyboard = 0x02;
// The macro classes 0x03, 0x04, 0x05 and 0x0F double as the codes in kMacroModes: decoding looks
// the class up there, and encoding takes the class from there. The constants and that table must
// change together.
constexpr uint8_t kClassMacroFixed = 0x03;
constexpr uint8_t kClassMacroHold = 0x04;
constexpr uint8_t kClassMacroToggle = 0x05;
constexpr uint8_t kClassDpiSwitch = 0x06;
constexpr uint8_t kClassProfileSwitch = 0x07;
constexpr uint8_t kClassSystem = 0x09;
constexpr uint8_t kClassConsumer = 0x0A;
constexpr uint8_t kClassMouseDouble = 0x0B;
constexpr uint8_t kClassHypershift = 0x0C;
constexpr uint8_t kClassKeyboardTurbo = 0x0D;
constexpr uint8_t kClassMouseTurbo = 0x0E;
constexpr uint8_t kClassMacroSequence = 0x0F;
constexpr uint8_t kClassScrollModeToggle = 0x12;

// These are the two DPI operations that encode with operands: fixed carries a stage, aim carries
// two 16-bit values. Both numbers must agree with the codes in kDpiSwitchOps.
constexpr uint8_t kDpiFixed = 3, kDpiAim = 5;
// The one profile operation that encodes with an operand, the profile's byte; it must agree with
// kProfileSwitchOps.
constexpr uint8_t kProfileFixed = 3;

// Names of the set bits, in table (ascending bit) order.
std::vector<std::string> bit_names(std::span<const NamedCode> table, uint8_t bits) {
  std::vector<std::string> names;
  for (const auto& entry : table) {
    // A set bit with no entry in the table yields no name, so it is absent when the names are
    // encoded again.
    if (bits & entry.code) names.emplace_back(entry.name);
  }
  return names;
}

// ORs the bits of a list of names; `what` prefixes the shape errors ("modifier",
// "system.fn") and `unknown` the unknown-name error.
Result<uint8_t> encode_bit_names(const Json* list, std::span<const NamedCode> table,
                                 std::string_view what, std::string_view unknown) {
  // A null pointer counts as an empty list, which makes the member optional for the callers.
  if (!list) return uint8_t{0};
  if (!list->is_array()) return fail(std::string(what) + " must be an array");
  uint8_t bits = 0;
  for (const auto& entry : *list) {
    if (!entry.is_string()) return fail(std::string(what) + " entries must be strings");
    const auto& name = entry.get_ref<const std::string&>();
    auto code = code_for_name(table, name);
    if (!code) return fail(quoted(unknown, name));
    // Because the bits are ORed, neither the order of the names nor a repeated name changes the
    // result.
    bits |= static_cast<uint8_t>(*code);
  }
  return bits;
}

// Keeps the raw class and value bytes for functions that have no named form, in the shape
// encode_custom reads, so they can be written back unchanged. Profile, button and hypershift stay
// as the caller set them.
ButtonMappingState custom_state(ButtonMappingState state, uint8_t fn_class,
                                std::span<const uint8_t> values) {
  state.category = "custom";
  state.payload = Json{{"fn_class", fn_class},
                       {"fn_value", std::vector<uint8_t>(values.begin(), values.end())}};
  return state;
}

// Fills in category and payload on a state that already names the button. A recognised class with
// too few bytes is an error, while unknown classes, and DPI or profile values in an unexpected
// shape, become "custom" with their bytes kept. Bytes beyond those a branch reads are ignored.
Result<ButtonMappingState> decode_function(ButtonMappingState state, uint8_t c,
                                           std::span<const uint8_t> v) {
  // v holds min(length, 5) bytes; p(i) is only read where the length checks allow it.
  auto p = [&](size_t i) { return v[i]; };
  const size_t n = v.size();
  // Moves the captured state out, so a branch must return its result at once and not touch state
  // afterwards.
  auto done = [&](std::string category, Json payload) -> Result<ButtonMappingState> {
    state.category = std::move(category);
    state.payload = std::move(payload);
    return std::move(state);
  };

  switch (c) {
    case kClassDisabled:
      return done("disabled", Json::object());

    case kClassMouse:
    // Single and double click share one layout; only the class tells them apart, and it survives
    // as double_click.
    case kClassMouseDouble: {
      if (n == 0) return fail("Mouse mapping payload too short");
      TAVRIK_ASSIGN_OR_RETURN(auto fn, decode_fn_mouse(p(0)));
      return done("mouse", Json{{"double_click", c == kClassMouseDouble}, {"fn", fn}});
    }

    case kClassMouseTurbo: {
      if (n == 0) return fail("Turbo mouse mapping payload too short");
      // The button code is decoded before the full length check, so a short record with an unknown
      // button reports the button first.
      TAVRIK_ASSIGN_OR_RETURN(auto fn, decode_fn_mouse(p(0)));
      if (n < 3) return fail("Turbo mouse mapping payload too short");
      // The rate follows the button code, high byte first: values fn, 0x01, 0xF4 give a turbo of
      // 500.
      return done("mouse", Json{{"fn", fn}, {"turbo", be16(v, 1)}});
    }

    case kClassKeyboard: {
      if (n == 0) return fail("Keyboard mapping payload too short");
      Json modifier = decode_modifiers(p(0));
      if (n < 2) return fail("Keyboard mapping payload too short");
      // Byte 0 holds the modifier bits and byte 1 the key code, which stays a number in the
      // payload.
      return done("keyboard", Json{{"key", p(1)}, {"modifier", std::move(modifier)}});
    }

    case kClassKeyboardTurbo: {
      if (n == 0) return fail("Turbo keyboard mapping payload too short");
      Json modifier = decode_modifiers(p(0));
      if (n < 4) return fail("Turbo keyboard mapping payload too short");
      // Same start as the plain keyboard layout, with the rate in bytes 2 and 3; hence the minimum
      // of four.
      return done("keyboard",
                  Json{{"key", p(1)}, {"modifier", std::move(modifier)}, {"turbo", be16(v, 2)}});
    }

    case kClassMacroFixed:
    case kClassMacroHold:
    case kClassMacroToggle:
    case kClassMacroSequence: {
      if (n < 2) return fail("Macro mapping payload too short");
      // Only the fixed class has a repeat count, and it may be absent. Class 0x03 with values
      // 0x12, 0x34, 0x03 gives macro 4660 played 3 times; without the third byte, or in another
      // mode, times is 1.
      const uint8_t times = (c == kClassMacroFixed && n != 2) ? p(2) : 1;
      // The mode lookup is dereferenced without a check, so kMacroModes must hold every class
      // listed in the case labels above.
      return done("macro", Json{{"macro_id", be16(v, 0)},
                                {"mode", *name_for_code(kMacroModes, c)},
                                {"times", times}});
    }

    case kClassDpiSwitch: {
      const auto op = n > 0 ? name_for_code(kDpiSwitchOps, p(0)) : std::nullopt;
      // The length picks the layout: one byte is an operation alone, two add a stage, five add two
      // DPI values. Three or four bytes fit none of these, so they are kept raw, as is an unknown
      // operation.
      if (!op || n == 3 || n == 4) return custom_state(std::move(state), c, v);
      if (n == 1) return done("dpi_switch", Json{{"fn", *op}});
      if (n == 2) return done("dpi_switch", Json{{"fn", *op}, {"stage", p(1)}});
      // Values 5, 0x03, 0x20, 0x06, 0x40 give a dpi of 800 and 1600.
      return done("dpi_switch", Json{{"dpi", {be16(v, 1), be16(v, 3)}}, {"fn", *op}});
    }

    case kClassProfileSwitch: {
      const auto op = n > 0 ? name_for_code(kProfileSwitchOps, p(0)) : std::nullopt;
      if (!op || n > 2) return custom_state(std::move(state), c, v);
      if (n == 1) return done("profile_switch", Json{{"fn", *op}});
      auto profile = profile_name(p(1));
      // A byte without a profile name goes to custom, so its value is not lost.
      if (!profile) return custom_state(std::move(state), c, v);
      return done("profile_switch", Json{{"fn", *op}, {"profile", *profile}});
    }

    case kClassSystem:
      if (n == 0) return fail("System mapping payload too short");
      return done("system", Json{{"fn", bit_names(kSystemFunctionBits, p(0))}});

    case kClassConsumer:
      if (n < 2) return fail("Consumer mapping payload too short");
      return done("consumer", Json{{"fn", be16(v, 0)}});

    case kClassHypershift:
      if (n == 0) return fail("Hypershift toggle payload too short");
      // The byte is passed through as a number, without a table of names; the scroll mode toggle
      // below does the same.
      return done("hypershift_toggle", Json{{"fn", p(0)}});

    case kClassScrollModeToggle:
      if (n == 0) return fail("Scroll mode toggle payload too short");
      return done("scroll_mode_toggle", Json{{"fn", p(0)}});

    default:
      // An unknown class is kept with its bytes instead of failing.
      return custom_state(std::move(state), c, v);
  }
}

// ---- encoder branches: each gives the class and the value bytes ----

Result<ButtonFunction> encode_mouse(const Json& payload) {
  TAVRIK_ASSIGN_OR_RETURN(auto name, get_string(payload, "fn"));
  TAVRIK_ASSIGN_OR_RETURN(uint8_t fn, fn_mouse_value(name));
  // A JSON null turbo counts as no turbo. When a rate is given it decides the class, and
  // double_click is not looked at.
  if (const Json* turbo = member(payload, "turbo"); turbo && !turbo->is_null()) {
    TAVRIK_ASSIGN_OR_RETURN(uint16_t rate, get_u16(payload, "turbo"));
    // The rate goes out high byte first, as the decoder reads it: 500 becomes 0x01, 0xF4.
    return ButtonFunction{kClassMouseTurbo, {fn, hi_byte(rate), lo_byte(rate)}};
  }
  const bool double_click = is_true(payload, "double_click");
  return ButtonFunction{double_click ? kClassMouseDouble : kClassMouse, {fn}};
}

Result<ButtonFunction> encode_keyboard(const Json& payload) {
  // A payload without "modifier" encodes as zero bits, but "key" is required.
  TAVRIK_ASSIGN_OR_RETURN(uint8_t bits, encode_modifiers(payload));
  TAVRIK_ASSIGN_OR_RETURN(uint8_t key, get_u8(payload, "key"));
  if (const Json* turbo = member(payload, "turbo"); turbo && !turbo->is_null()) {
    TAVRIK_ASSIGN_OR_RETURN(uint16_t rate, get_u16(payload, "turbo"));
    return ButtonFunction{kClassKeyboardTurbo, {bits, key, hi_byte(rate), lo_byte(rate)}};
  }
  return ButtonFunction{kClassKeyboard, {bits, key}};
}

Result<ButtonFunction> encode_macro(const Json& payload) {
  TAVRIK_ASSIGN_OR_RETURN(auto mode, get_string(payload, "mode"));
  // The code found for the mode is itself the function class, so no second mapping is needed.
  TAVRIK_ASSIGN_OR_RETURN(uint8_t fn_class, encode_macro_mode(mode));
  TAVRIK_ASSIGN_OR_RETURN(uint16_t id, get_u16(payload, "macro_id"));
  ButtonFunction f{fn_class, {hi_byte(id), lo_byte(id)}};
  if (fn_class == kClassMacroFixed) {
    // A times that is missing or does not read as a byte becomes 1 instead of an error. The other
    // modes send only the two id bytes.
    auto times = get_u8(payload, "times");
    f.values.push_back(times ? *times : uint8_t{1});
  }
  return f;
}

Result<ButtonFunction> encode_profile_switch(const Json& payload) {
  TAVRIK_ASSIGN_OR_RETURN(auto name, get_string(payload, "fn"));
  const auto op = code_for_name(kProfileSwitchOps, name);
  if (!op) return fail(quoted("Unknown profile switch op", name));
  // Operations other than fixed send just their own code, and a "profile" in the payload is
  // ignored.
  if (*op != kProfileFixed) return ButtonFunction{kClassProfileSwitch, {static_cast<uint8_t>(*op)}};
  TAVRIK_ASSIGN_OR_RETURN(auto profile, get_string(payload, "profile"));
  TAVRIK_ASSIGN_OR_RETURN(uint8_t id, profile_value(profile));
  return ButtonFunction{kClassProfileSwitch, {kProfileFixed, id}};
}

Result<ButtonFunction> encode_custom(const Json& payload) {
  TAVRIK_ASSIGN_OR_RETURN(uint8_t fn_class, get_u8(payload, "fn_class"));
  const Json* list = member(payload, "fn_value");
  if (!list || !list->is_array()) return fail("custom.fn_value must be an array");
  ButtonFunction f{fn_class, {}};
  for (const auto& entry : *list) {
    // Each entry must be an integer that fits a byte; 256 or a string fails the whole mapping.
    const auto byte = integer<uint8_t>(entry);
    if (!byte) return fail("custom.fn_value must contain bytes");
    f.values.push_back(*byte);
  }
  // encode_button_mapping copies the values without checking their count, so this limit keeps the
  // copy inside the record. An empty list is accepted.
  if (f.values.size() > kMaxValueBytes) return fail("Button mapping payload is too large");
  return f;
}

// The category names must match those decode_function assigns; a category added on one side only
// would not survive a round trip.
Result<ButtonFunction> encode_function(const std::string& category, const Json& payload) {
  if (category == "disabled") return ButtonFunction{kClassDisabled, {}};
  if (category == "mouse") return encode_mouse(payload);
  if (category == "keyboard") return encode_keyboard(payload);
  if (category == "macro") return encode_macro(payload);
  if (category == "consumer") {
    TAVRIK_ASSIGN_OR_RETURN(uint16_t fn, get_u16(payload, "fn"));
    return ButtonFunction{kClassConsumer, {hi_byte(fn), lo_byte(fn)}};
  }
  if (category == "system") {
    TAVRIK_ASSIGN_OR_RETURN(
        uint8_t bits, encode_bit_names(member(payload, "fn"), kSystemFunctionBits, "system.fn",
                                       "Unknown system function"));
    return ButtonFunction{kClassSystem, {bits}};
  }
  if (category == "dpi_switch") return encode_dpi_switch(payload);
  if (category == "profile_switch") return encode_profile_switch(payload);
  if (category == "hypershift_toggle" || category == "scroll_mode_toggle") {
    // The value is optional: if "fn" is missing or is not a byte, 1 is sent.
    auto fn = get_u8(payload, "fn");
    return ButtonFunction{
        category == "hypershift_toggle" ? kClassHypershift : kClassScrollModeToggle,
        {fn ? *fn : uint8_t{1}}};
  }
  if (category == "custom") return encode_custom(payload);
  return fail(quoted("Unsupported button mapping category", category));
}

}  // namespace

// Sorts the top level only: nested objects keep their own order, and anything other than an object
// is returned as it came.
Json with_sorted_keys(const Json& value) {
  if (!value.is_object()) return value;
  // Pointers to the values avoid copying them during the sort; they stay valid because value is
  // not changed until the copies are made below.
  std::vector<std::pair<std::string, const Json*>> members;
  members.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it)
    members.emplace_back(it.key(), &it.value());
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  Json sorted = Json::object();
  for (const auto& [key, v] : members) sorted[key] = *v;
  return sorted;
}

void to_json(Json& json, const ButtonMappingState& m) {
  // Sorting the payload gives the same text for payloads that differ only in the order in which
  // their top-level members were added.
  json = Json{{"profile", m.profile},
              {"button", m.button},
              {"hypershift", m.hypershift},
              {"category", m.category},
              {"payload", with_sorted_keys(m.payload)}};
}

// Reads the shape of a mapping only. Names of profiles, buttons and categories are not looked up
// here; encode_button_mapping does that and reports the unknown ones.
Result<ButtonMappingState> ButtonMappingState::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(
      auto f,
      Fields::open(json, path, {"profile", "button", "hypershift", "category", "payload"}, false));
  ButtonMappingState m;
  TAVRIK_ASSIGN_OR_RETURN(m.profile, f.read("profile", string_at));
  TAVRIK_ASSIGN_OR_RETURN(m.button, f.read("button", string_at));
  TAVRIK_ASSIGN_OR_RETURN(m.hypershift, f.read("hypershift", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(m.category, f.read("category", string_at));
  TAVRIK_ASSIGN_OR_RETURN(auto payload, f.get("payload"));
  // Copied as it stands, whatever its JSON type; the encoder is where a payload that is not an
  // object is refused.
  m.payload = *payload;
  return m;
}

// The record starts with class and length, followed by five value bytes; profile, button and
// hypershift are not in it, so the caller supplies them. For example 02 02 01 04 00 00 00 is a
// keyboard mapping with modifier bits 0x01 and key 4.
Result<ButtonMappingState> decode_button_mapping(std::string_view profile, std::string_view button,
                                                 bool hypershift,
                                                 std::span<const uint8_t, 7> record) {
  ButtonMappingState state;
  state.profile = std::string(profile);
  state.button = std::string(button);
  state.hypershift = hypershift;
  // The length byte comes from the record and may exceed what follows: a length of 9 is cut to 5,
  // since a longer subspan would run past the seven bytes.
  const auto values = record.subspan(2, std::min<size_t>(record[1], kMaxValueBytes));
  return decode_function(std::move(state), record[0], values);
}

// The encoded record is longer than the one decode_button_mapping takes: profile, button and
// hypershift come first, then class, length and values. Bytes 3 onward therefore match the
// decoder's input, so its record begins at index 3 here.
Result<ButtonRecordBytes> encode_button_mapping(const ButtonMappingState& mapping) {
  // Zero-filled at the start, so value bytes the function does not use go out as zero.
  ButtonRecordBytes record{};
  TAVRIK_ASSIGN_OR_RETURN(record[0], profile_value(mapping.profile));
  TAVRIK_ASSIGN_OR_RETURN(record[1], button_value(mapping.button));
  record[2] = mapping.hypershift ? 1 : 0;
  // Checked once here because the branches of encode_function look members up by name.
  if (!mapping.payload.is_object()) return fail("Button mapping payload must be an object");
  TAVRIK_ASSIGN_OR_RETURN(auto function, encode_function(mapping.category, mapping.payload));
  // Every branch gives at most five value bytes; custom checks its own list.
  record[3] = function.fn_class;
  record[4] = static_cast<uint8_t>(function.values.size());
  std::copy(function.values.begin(), function.values.end(), record.begin() + 5);
  return record;
}

// What must be in the payload depends on the operation: "stage" for fixed, "dpi" for aim, and
// nothing more for the others.
Result<ButtonFunction> encode_dpi_switch(const Json& payload) {
  TAVRIK_ASSIGN_OR_RETURN(auto name, get_string(payload, "fn"));
  const auto op = code_for_name(kDpiSwitchOps, name);
  if (!op) return fail(quoted("Unknown DPI switch op", name));
  if (*op == kDpiFixed) {
    TAVRIK_ASSIGN_OR_RETURN(uint8_t stage, get_u8(payload, "stage"));
    return ButtonFunction{kClassDpiSwitch, {kDpiFixed, stage}};
  }
  if (*op == kDpiAim) {
    const Json* dpi = member(payload, "dpi");
    if (!dpi || !dpi->is_array()) return fail("dpi_switch.dpi must be an array");
    // Only the low 16 bits of each number are sent; larger values are not refused.
    std::array<uint16_t, 2> xy{};
    for (size_t i = 0; i < 2; ++i) {
      // Entries after the second are ignored. Too short a list and an entry that is not an
      // unsigned integer both give the same "missing" error.
      const auto v = i < dpi->size() ? integer<uint64_t>((*dpi)[i]) : std::nullopt;
      if (!v) return fail("dpi_switch.dpi[" + std::to_string(i) + "] missing");
      // For example 66336, which is 65536 + 800, is sent as 800.
      xy[i] = static_cast<uint16_t>(*v & 0xFFFF);
    }
    return ButtonFunction{
        kClassDpiSwitch, {kDpiAim, hi_byte(xy[0]), lo_byte(xy[0]), hi_byte(xy[1]), lo_byte(xy[1])}};
  }
  return ButtonFunction{kClassDpiSwitch, {static_cast<uint8_t>(*op)}};
}

// The reverse of decode_modifiers over the same table; a missing "modifier" gives 0.
Result<uint8_t> encode_modifiers(const Json& payload) {
  return encode_bit_names(member(payload, "modifier"), kModifierBits, "modifier",
                          "Unknown modifier");
}

std::vector<std::string> decode_modifiers(uint8_t bits) { return bit_names(kModifierBits, bits); }

// The result is used directly as the function class by encode_macro.
Result<uint8_t> encode_macro_mode(std::string_view name) {
  if (auto code = code_for_name(kMacroModes, name)) return static_cast<uint8_t>(*code);
  return fail(quoted("Unknown macro mode", name));
}

}  // namespace tavrik
