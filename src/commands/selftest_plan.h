// SPDX-License-Identifier: GPL-3.0-or-later
// What the self-test checks. The read pass: every read command once, on every existing
// profile and both button layers, each answer described in a line. The write pass's plan:
// each writable setting of one profile as a record of how to read it, which part of it the
// test changes, a different valid value of that part, and the command that writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/selftest_runner.h"

namespace tavrik::selftest {

// Runs the read pass. Gives false when it was stopped.
bool read_pass(Pass& pass);

// One writable setting: how to read it, which part the test changes, a different valid value
// of that part, and the command that writes a value of it.
struct Setting {
  std::string capability;
  Call read;
  // The record the read and the write answer with that holds the setting.
  std::function<Json(const Json& answer)> record;
  std::function<Json(const Json& record)> part;
  // A different valid value of the part, or why there is none.
  std::function<Result<Json>(const Json& part)> changed;
  std::function<Call(const Json& part)> write;
  // A value of the part as the table shows it.
  std::function<std::string(const Json& part)> show = compact;
};

// The settings of the Basic section (DPI stages, polling rate, scrolling) of `profile`.
std::vector<Setting> basic_settings(const std::string& profile);
// Effect, colour and brightness of each of `regions` (the LED state's records) of `profile`.
std::vector<Setting> lighting_settings(const std::string& profile, const Json& regions);
Setting lift_mode_setting();
// The assignment of the button the write pass changes, on one layer of `profile`.
Setting button_setting(const std::string& profile, bool hypershift);
// The macro the write pass writes to an unused id: a key on no keyboard, pressed and let go.
Json test_macro(uint16_t id);

}  // namespace tavrik::selftest
