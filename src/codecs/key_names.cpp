// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/key_names.h"

#include <cctype>
#include <cstdint>
#include <regex>
#include <utility>
#include <vector>

namespace tavrik {

namespace {

// Every key with a name, in the order the names are listed: letters, F1 to F24, the keypad's
// digits, then the named keys. The first name of each is the one shown.
std::vector<std::pair<int, std::vector<std::string>>> build_named_keys() {
  // Each name must already be in the form read_key_name reduces its input to: lower case, single
  // underscores, none at the ends. Otherwise no input could match it. Underscores are never
  // dropped from input, so "page_up" and "pageup" need separate entries.
  const std::pair<int, std::vector<std::string>> named[] = {
      {40, {"enter", "return"}},
      {41, {"escape", "esc"}},
      {42, {"backspace"}},
      {43, {"tab"}},
      {44, {"space", "spacebar"}},
      {57, {"caps_lock", "capslock"}},
      {70, {"print_screen", "printscreen"}},
      {71, {"scroll_lock", "scrolllock"}},
      {72, {"pause"}},
      {73, {"insert"}},
      {74, {"home"}},
      {75, {"page_up", "pageup", "pgup"}},
      {76, {"delete", "delete_forward"}},
      {77, {"end"}},
      {78, {"page_down", "pagedown", "pgdown"}},
      {79, {"right_arrow", "rightarrow", "right"}},
      {80, {"left_arrow", "leftarrow", "left"}},
      {81, {"down_arrow", "downarrow", "down"}},
      {82, {"up_arrow", "uparrow", "up"}},
      {83, {"num_lock", "kp_num_lock"}},
      {84, {"kp_slash", "numpad_slash"}},
      {85, {"kp_asterisk", "numpad_asterisk"}},
      {86, {"kp_minus", "numpad_minus"}},
      {87, {"kp_plus", "numpad_plus"}},
      {88, {"kp_enter", "numpad_enter"}},
      {98, {"kp_0", "numpad_0"}},
      {99, {"kp_period", "numpad_period"}},
      {101, {"application", "menu"}},
      {102, {"power"}},
      {224, {"left_control", "left_ctrl", "lctrl"}},
      {225, {"left_shift", "lshift"}},
      {226, {"left_alt", "lalt"}},
      {227, {"left_gui", "left_super", "left_meta", "lgui"}},
      {228, {"right_control", "right_ctrl", "rctrl"}},
      {229, {"right_shift", "rshift"}},
      {230, {"right_alt", "ralt"}},
      {231, {"right_gui", "right_super", "right_meta", "rgui"}},
  };
  std::vector<std::pair<int, std::vector<std::string>>> keys;
  keys.reserve(26 + 24 + 9 + std::size(named));
  // Letters take consecutive codes: a is 4, z is 29.
  for (int i = 0; i < 26; ++i)
    keys.push_back({4 + i, {std::string(1, static_cast<char>('a' + i))}});
  // The function keys form two separate runs: F1 to F12 are 58 to 69, F13 to F24 are 104 to 115.
  for (int n = 1; n <= 24; ++n)
    keys.push_back({n <= 12 ? 57 + n : 91 + n, {"f" + std::to_string(n)}});
  // Keypad 1 to 9 are 89 to 97; keypad 0 comes after 9, at 98, so it sits in the table above.
  for (int i = 0; i < 9; ++i) {
    keys.push_back({89 + i, {"kp_" + std::to_string(i + 1), "numpad_" + std::to_string(i + 1)}});
  }
  keys.insert(keys.end(), std::begin(named), std::end(named));
  return keys;
}

}  // namespace

const std::vector<std::pair<int, std::vector<std::string>>>& named_keys() {
  // Built on the first call and kept until the process ends, so callers may hold the reference.
  static const auto kKeys = build_named_keys();
  return kKeys;
}

const std::map<std::string, int>& key_name_codes() {
  static const auto kCodes = [] {
    std::map<std::string, int> codes;
    for (const auto& [code, names] : named_keys()) {
      // A name given to two keys would silently keep the later code, so names must be unique
      // across the table.
      for (const auto& name : names) codes[name] = code;
    }
    return codes;
  }();
  return kCodes;
}

std::optional<std::string> key_first_name(int code) {
  // Every entry needs at least one name, or front() would be undefined.
  for (const auto& [key, names] : named_keys()) {
    if (key == code) return names.front();
  }
  return std::nullopt;
}

std::optional<int> read_key_name(const std::string& text) {
  // The limit of eight digits keeps std::stoul within range. Only a lower-case "0x" matches:
  // "0X28" is looked up as a name and finds nothing.
  static const std::regex kHex("0x\\+?([0-9a-fA-F]{1,8})");
  static const std::regex kDecimal("\\+?[0-9]{1,8}");
  std::smatch match;
  // Eight hexadecimal digits can exceed an int: read as unsigned 32 bits.
  uint64_t code = 256;
  // Numbers are tried before names, so "7" is code 7, not a digit key. A numeric code needs no
  // name to be accepted.
  if (std::regex_match(text, match, kHex)) {
    code = std::stoul(match[1].str(), nullptr, 16);
  } else if (std::regex_match(text, kDecimal)) {
    // Base 10 even with leading zeros: "010" gives 10.
    code = std::stoul(text);
  } else {
    std::string name;
    // " Left--Ctrl " becomes "left_ctrl", code 224: separators before the first letter add
    // nothing, and a run adds one "_".
    for (char c : text) {
      const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
      if (word)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      else if (!name.empty() && name.back() != '_')
        name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    const auto& codes = key_name_codes();
    if (auto it = codes.find(name); it != codes.end()) code = it->second;
  }
  // An unknown name leaves the initial 256 and is refused here too. The check precedes the
  // narrowing, so 0xFFFFFFFF cannot turn into a negative int.
  if (code > 255) return std::nullopt;
  return static_cast<int>(code);
}

}  // namespace tavrik
