// SPDX-License-Identifier: GPL-3.0-or-later
// The words a person reads and writes for keys and button actions on tavrikctl's command
// line, the same names the page's editors use: "ctrl+t", "f13", "macro 0x0001 fixed 3",
// "consumer volume_up". What `button` prints, `button set` takes back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::cli {

// A key as a name ("f13", "Left Ctrl"), "0x" and hexadecimal digits, or decimal digits: its
// Keyboard/Keypad usage code (0-255).
std::optional<int> read_key(const std::string& text);
// Every key name and alias, for the completions.
std::vector<std::string> key_names();
// A key's first name ("left_control"), or "0x" and two hexadecimal digits without one.
std::string key_word(int code);
// A key's name as macro text shows it ("Left Control"); empty for a code without a name.
std::string key_title(int code);

// The modifier names a shortcut takes before its key ("ctrl", "shift", "alt", "super", and
// "right_" of each), for the completions.
std::vector<std::string> modifier_words();
// The short names of consumer controls ("volume_up"), for the completions.
std::vector<std::string> consumer_words();

// A button mapping's action as `button set BUTTON` takes it: "keyboard ctrl+t", "mouse
// left", "macro 0x0001 fixed 3", "consumer volume_up", "system sleep", "disabled", else the
// category and its payload as JSON.
std::string action_words(const Json& mapping);

// The payload of `category` from the words after it: the forms action_words prints, the
// older "keyboard KEY [MODIFIER...]", or one JSON payload. The error says what was wrong.
Result<Json> action_payload(const std::string& category, const std::vector<std::string>& words);

}  // namespace tavrik::cli
