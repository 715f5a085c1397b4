// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/action_words.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <utility>

#include "cli/cli.h"
#include "codecs/hex_text.h"
#include "codecs/key_names.h"
#include "codecs/value_maps.h"
#include "commands/arg_values.h"

namespace tavrik::cli {

namespace {

// Lower-case letters and digits; any other run of characters becomes one "_", and none at
// either end: "Left Ctrl" is "left_ctrl".
std::string normalised(const std::string& text) {
  // Built in one pass: a separator is appended only after a kept character and never twice in a
  // row, so " Left--Ctrl " gives "left_ctrl_" before the last loop drops the tail. Text without a
  // letter or digit gives an empty string, which matches no name in the tables below.
  std::string name;
  for (char c : text) {
    // The casts to unsigned char are needed because isalnum and tolower are undefined for negative
    // values, which a plain char holds for non-ASCII bytes where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// ---- Modifiers -----------------------------------------------------------------------------

// Each modifier's short word (as a shortcut prints it) and the names it is known by.
struct Modifier {
  const char* name;  // as the mapping record names it
  // read_modifier compares only `name` and `aliases`, so a word that differs from `name` has to be
  // repeated among the aliases. Otherwise action_words would print a shortcut that
  // keyboard_payload refuses.
  const char* word;
  // Compared with normalised text, so an entry must itself be lower case with single underscores:
  // "Left-Ctrl" finds "left_ctrl", but an alias spelt "Left-Ctrl" would never match.
  std::vector<const char*> aliases;
};
const std::vector<Modifier>& modifiers() {
  // The order matters: keyboard_payload and action_words both walk this table to order their
  // output, so moving a row changes the stored modifier list and the printed shortcut.
  static const std::vector<Modifier> kModifiers = {
      {"left_control", "ctrl", {"ctrl", "control", "left_ctrl", "lctrl"}},
      {"left_shift", "shift", {"shift", "lshift"}},
      {"left_alt", "alt", {"alt", "lalt"}},
      {"left_gui", "super", {"super", "gui", "meta", "win", "left_super", "left_meta", "lgui"}},
      {"right_control", "right_ctrl", {"right_ctrl", "rctrl"}},
      {"right_shift", "right_shift", {"rshift"}},
      {"right_alt", "right_alt", {"ralt", "altgr"}},
      {"right_gui", "right_super", {"right_super", "right_meta", "rgui"}},
  };
  return kModifiers;
}

// The pointer leads into the static table, so it stays valid for the life of the program and must
// not be freed. Unknown or empty text gives null.
const Modifier* read_modifier(const std::string& text) {
  const std::string name = normalised(text);
  for (const auto& m : modifiers()) {
    if (name == m.name) return &m;
    for (const char* alias : m.aliases) {
      if (name == alias) return &m;
    }
  }
  return nullptr;
}

// ---- Consumer controls ---------------------------------------------------------------------

// The Consumer page controls the page's Button list names, by the same names in snake case.
const std::vector<std::pair<int, const char*>>& consumer_names() {
  // consumer_payload compares normalised input with these names, so each has to stay in snake
  // case. A code missing here can still be given and printed as a number.
  static const std::vector<std::pair<int, const char*>> kNames = {
      {0x006f, "brightness_up"},
      {0x0070, "brightness_down"},
      {0x00b0, "play"},
      {0x00b1, "pause"},
      {0x00b2, "record"},
      {0x00b3, "fast_forward"},
      {0x00b4, "rewind"},
      {0x00b5, "next_track"},
      {0x00b6, "previous_track"},
      {0x00b7, "stop"},
      {0x00b8, "eject"},
      {0x00cd, "play_pause"},
      {0x00e2, "mute"},
      {0x00e9, "volume_up"},
      {0x00ea, "volume_down"},
      {0x0183, "media_player"},
      {0x018a, "mail"},
      {0x0192, "calculator"},
      {0x0194, "file_browser"},
      {0x0221, "search"},
      {0x0223, "browser_home"},
      {0x0224, "browser_back"},
      {0x0225, "browser_forward"},
      {0x0226, "browser_stop"},
      {0x0227, "browser_refresh"},
      {0x022a, "bookmarks"},
  };
  return kNames;
}

// ---- Numbers -------------------------------------------------------------------------------

// Decimal, or "0x" and hexadecimal digits, within `max`.
std::optional<unsigned> read_unsigned(const std::string& text, unsigned max) {
  // The digit limits keep std::stoul from throwing: eight hexadecimal digits reach at most
  // 0xffffffff and nine decimal ones 999999999, both within unsigned long. regex_match needs the
  // whole text to fit, so "12x", "-1" and "0X10" are refused.
  static const std::regex kHex("0x([0-9a-fA-F]{1,8})");
  static const std::regex kDecimal("\\+?[0-9]{1,9}");
  std::smatch match;
  unsigned long value = 0;
  if (std::regex_match(text, match, kHex)) {
    value = std::stoul(match[1].str(), nullptr, 16);
  } else if (std::regex_match(text, kDecimal)) {
    // Base 10 is the default, so a leading zero does not mean octal: "010" is 10.
    value = std::stoul(text);
  } else {
    return std::nullopt;
  }
  if (value > max) return std::nullopt;
  return static_cast<unsigned>(value);
}

std::string hex4(unsigned value) { return "0x" + hex_number(value, 4); }

std::vector<std::string> names_of(std::vector<std::string_view> views) {
  return {views.begin(), views.end()};
}

// The macro modes by the words `button` prints.
constexpr std::pair<const char*, const char*> kMacroModeWords[] = {
    {"fixed", "macro_fixed"},
    {"hold", "macro_hold"},
    {"toggle", "macro_toggle"},
    {"sequence", "macro_sequence"},
};

const char* system_names[] = {"power_down", "sleep", "wake_up"};

// `words` must not be empty, which action_payload checks before calling. The first word is split
// at each "+", its last piece is the key, and the other pieces together with all later words are
// modifiers, so "ctrl+t shift" mixes both forms and holds two.
Result<Json> keyboard_payload(const std::vector<std::string>& words) {
  // "ctrl+t", or the older "t left_control ...".
  std::vector<std::string> pieces;
  const std::string& shortcut = words[0];
  size_t start = 0;
  // Each search starts one character past the start of the piece, so a "+" that opens a piece
  // belongs to it. "ctrl++" splits at index 4 and leaves "+" as the key, and a lone "+" is not
  // split at all.
  for (size_t plus = shortcut.find('+', 1); plus != std::string::npos;
       plus = shortcut.find('+', start + 1)) {
    pieces.push_back(shortcut.substr(start, plus - start));
    start = plus + 1;
  }
  pieces.push_back(shortcut.substr(start));
  // Copied, not referenced, because the next line removes the element, leaving only modifiers in
  // `pieces`.
  const std::string key_text = pieces.back();
  pieces.pop_back();
  pieces.insert(pieces.end(), words.begin() + 1, words.end());
  auto key = read_key(key_text);
  if (!key) {
    return fail(quoted("Unknown key", key_text) + " (a name such as a, f13 or enter, or a code)");
  }
  std::vector<std::string> held;
  for (const auto& piece : pieces) {
    const Modifier* m = read_modifier(piece);
    if (!m) {
      std::vector<std::string> known;
      for (const auto& each : modifiers()) known.emplace_back(each.word);
      return fail(not_one_of("Unknown modifier", piece, known));
    }
    // Two spellings of one modifier count once: "ctrl+lctrl+t" holds left_control a single time.
    if (std::find(held.begin(), held.end(), m->name) == held.end()) held.emplace_back(m->name);
  }
  // In bit order, as the mouse stores them.
  Json modifier = Json::array();
  // Walking the table instead of `held` makes the result independent of the typing order:
  // "shift+ctrl+t" also gives left_control, then left_shift.
  for (const auto& m : modifiers()) {
    if (std::find(held.begin(), held.end(), m.name) != held.end()) modifier.push_back(m.name);
  }
  return Json{{"modifier", modifier}, {"key", *key}};
}

// `words` must hold at least the ID. The mode defaults to fixed and the count to 1, so "macro 5"
// gives macro_id 5, macro_fixed, times 1.
Result<Json> macro_payload(const std::vector<std::string>& words) {
  auto id = read_unsigned(words[0], 0xFFFF);
  if (!id) return fail(quoted("Unknown macro", words[0]) + " (an ID from 0 to 0xffff)");
  const std::string mode_word = words.size() > 1 ? words[1] : "fixed";
  const char* mode = nullptr;
  std::vector<std::string> known;
  for (const auto& [word, name] : kMacroModeWords) {
    known.emplace_back(word);
    // Both the short word and the payload's own name are taken, "toggle" as well as
    // "macro_toggle". The loop runs on after a match because it also gathers the words for the
    // error message.
    if (mode_word == word || mode_word == name) mode = name;
  }
  if (!mode) return fail(not_one_of("Unknown macro mode", mode_word, known));
  unsigned times = 1;
  // Only a fixed macro may carry a count, though the payload of the other modes still has times 1.
  // Four or more words skip this block and fail below, once the ID and mode have been accepted.
  if (words.size() == 3) {
    if (std::string_view(mode) != "macro_fixed") return fail("only a fixed macro takes a count");
    auto count = read_unsigned(words[2], 255);
    // read_unsigned refuses 256 and above through its limit, but 0 passes it and needs a test of
    // its own.
    if (!count || *count == 0) return fail("a macro's count is a number from 1 to 255");
    times = *count;
  }
  if (words.size() > 3) return fail("macro takes an ID, a mode and a count");
  return Json{{"macro_id", *id}, {"mode", mode}, {"times", times}};
}

Result<Json> consumer_payload(const std::string& word) {
  // A number is tried first, so codes without a name work too, up to 0xffff. Otherwise "Volume Up"
  // as one argument becomes volume_up and gives 0x00e9.
  if (auto code = read_unsigned(word, 0xFFFF)) return Json{{"fn", *code}};
  const std::string name = normalised(word);
  for (const auto& [code, each] : consumer_names()) {
    if (name == each) return Json{{"fn", code}};
  }
  return fail(quoted("Unknown consumer control", word) + " (a name such as volume_up, or a code)");
}

Result<Json> system_payload(const std::vector<std::string>& words) {
  Json fn = Json::array();
  for (const auto& word : words) {
    // Compared exactly, without normalising: "wake_up" is accepted, "Wake Up" is not. The
    // functions keep the order they were typed in, repeats included.
    if (std::find(std::begin(system_names), std::end(system_names), word) ==
        std::end(system_names)) {
      return fail(not_one_of("Unknown system function", word,
                             {std::begin(system_names), std::end(system_names)}));
    }
    fn.push_back(word);
  }
  return Json{{"fn", fn}};
}

}  // namespace

std::optional<int> read_key(const std::string& text) { return read_key_name(text); }

std::vector<std::string> key_names() {
  std::vector<std::string> names;
  for (const auto& [code, list] : named_keys()) names.insert(names.end(), list.begin(), list.end());
  return names;
}

std::string key_word(int code) {
  if (auto name = key_first_name(code)) return *name;
  return "0x" + hex_number(static_cast<unsigned>(code), 2);
}

std::string key_title(int code) {
  const auto name = key_first_name(code);
  if (!name) return "";
  std::string title;
  // True at the beginning and after each underscore, so only the first letter of a word is raised
  // and the rest stays as the name has it.
  bool start = true;
  for (char c : *name) {
    if (c == '_') {
      title += ' ';
      start = true;
    } else {
      title += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      start = false;
    }
  }
  return title;
}

std::vector<std::string> modifier_words() {
  std::vector<std::string> words;
  for (const auto& m : modifiers()) words.emplace_back(m.word);
  return words;
}

std::vector<std::string> consumer_words() {
  std::vector<std::string> words;
  for (const auto& [code, name] : consumer_names()) words.emplace_back(name);
  return words;
}

// Gives the short form only where action_payload can rebuild the action from it; what the words
// cannot express falls through to JSON at the end. `mapping` must be an object, as value() throws
// on other types.
std::string action_words(const Json& mapping) {
  const std::string category = mapping.value("category", "");
  // The presence test comes first because operator[] on a const Json may not be given a missing
  // key.
  const Json& payload = mapping.contains("payload") ? mapping["payload"] : Json(nullptr);
  // An optional keeps a stored 0 apart from a missing value, so key 0 or macro 0 still counts as
  // present. Negative numbers and other types give nothing.
  const auto number = [&](const char* key) -> std::optional<unsigned> {
    if (!payload.is_object() || !payload.contains(key) || !payload[key].is_number_unsigned()) {
      return std::nullopt;
    }
    return payload[key].get<unsigned>();
  };
  // The short forms have no word for turbo, so a mapping that sets it has to be printed as JSON or
  // the setting would be lost.
  const auto no_turbo = [&] {
    return !payload.is_object() || !payload.contains("turbo") || payload["turbo"].is_null();
  };
  if (category == "disabled") return "disabled";
  if (category == "keyboard" && no_turbo() && number("key") && payload.contains("modifier")) {
    std::string words;
    // The table is the outer loop, so modifiers print in its order whatever the payload's:
    // left_shift, left_control and the key t give "ctrl+shift+t".
    for (const auto& m : modifiers()) {
      for (const auto& held : payload["modifier"]) {
        if (held == m.name) words += std::string(m.word) + "+";
      }
    }
    return "keyboard " + words + key_word(static_cast<int>(*number("key")));
  }
  // "mouse left" reads back with double_click false, so a double click cannot use this form.
  if (category == "mouse" && no_turbo() && payload.value("double_click", false) == false &&
      payload.contains("fn") && payload["fn"].is_string()) {
    return "mouse " + payload["fn"].get<std::string>();
  }
  if (category == "macro" && number("macro_id") && payload.contains("mode")) {
    for (const auto& [word, name] : kMacroModeWords) {
      if (payload["mode"] != name) continue;
      std::string words = "macro " + hex4(*number("macro_id")) + " " + word;
      // The count is printed for fixed macros alone, since macro_payload refuses one after another
      // mode. A missing count prints as 1, the default on reading. A mode not in the table leaves
      // the loop and ends as JSON.
      if (std::string_view(name) == "macro_fixed") {
        words += " " + std::to_string(number("times").value_or(1));
      }
      return words;
    }
  }
  if (category == "consumer" && number("fn")) {
    for (const auto& [code, name] : consumer_names()) {
      if (static_cast<unsigned>(code) == *number("fn")) return "consumer " + std::string(name);
    }
    // A code without a name prints as four digits, such as 0x0001, which consumer_payload reads
    // back as a number.
    return "consumer " + hex4(*number("fn"));
  }
  // An empty list goes to JSON, because a bare "system" would be refused for having no words.
  if (category == "system" && payload.contains("fn") && payload["fn"].is_array() &&
      !payload["fn"].empty()) {
    std::string words = "system";
    for (const auto& fn : payload["fn"]) {
      if (!fn.is_string()) return category + " " + dump_json_for_terminal(payload);
      words += " " + fn.get<std::string>();
    }
    return words;
  }
  return category + " " + dump_json_for_terminal(payload);
}

Result<Json> action_payload(const std::string& category, const std::vector<std::string>& words) {
  if (category == "disabled") {
    if (!words.empty()) return fail("disabled takes nothing after it");
    return Json::object();
  }
  // The helpers below read words[0] unchecked, so this test has to stay ahead of them.
  if (words.empty()) return fail(category + " needs what the button should do");
  // One JSON payload (or @FILE, or -) for any category.
  if (words.size() == 1 &&
      (words[0].starts_with('{') || words[0].starts_with('@') || words[0] == "-")) {
    // Tested before the categories, so a JSON payload works for each except disabled, and it is
    // returned as parsed. The dash must be the whole word.
    auto text = argument_text(words[0]);
    if (!text) return fail(text.error());
    auto parsed = parse_json_input(*text);
    if (!parsed) return fail("JSON-PAYLOAD " + parsed.error());
    return parsed;
  }
  if (category == "keyboard") return keyboard_payload(words);
  if (category == "mouse" && words.size() == 1) {
    const auto functions = names_of(mouse_function_names());
    if (std::find(functions.begin(), functions.end(), words[0]) == functions.end()) {
      return fail(not_one_of("Unsupported mouse function", words[0], functions));
    }
    return Json{{"double_click", false}, {"fn", words[0]}};
  }
  if (category == "macro") return macro_payload(words);
  if (category == "consumer" && words.size() == 1) return consumer_payload(words[0]);
  if (category == "system") return system_payload(words);
  // Also reached by mouse or consumer with more than one word: "consumer volume up" typed as two
  // arguments ends here, while "volume_up" does not.
  return fail(category + " takes a JSON payload, as {\"fn\":1}");
}

}  // namespace tavrik::cli
