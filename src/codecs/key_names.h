// SPDX-License-Identifier: GPL-3.0-or-later
// Key names as a user writes them for a keyboard button: a name such as "enter", "Left Ctrl"
// or "f13", or a Keyboard/Keypad usage code in hexadecimal ("0x28") or decimal digits. The
// page's key editor reads the same names (ui/src/app/formats/key_names.ts);
// tests/page/rules_agreement.mjs holds the two together.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrik {

// Every key with a name: its usage code and its names, the first the one shown; in a fixed
// order (letters, F1 to F24, the keypad's digits, then the named keys).
const std::vector<std::pair<int, std::vector<std::string>>>& named_keys();
// Every name and alias with its usage code.
const std::map<std::string, int>& key_name_codes();
// The name a key is shown by ("left_control"), or nothing for a code without one.
std::optional<std::string> key_first_name(int code);

// The usage code `text` names: "0x" and 1 to 8 hexadecimal digits (an optional "+" after the
// prefix), 1 to 8 decimal digits with an optional leading "+", or a name, compared in lower
// case with every run of other characters than letters and digits read as one "_" and
// those at either end dropped. Nothing when it names no key or the code is above 255.
std::optional<int> read_key_name(const std::string& text);

}  // namespace tavrik
