// SPDX-License-Identifier: GPL-3.0-or-later
// The values an argument of the command table may take, where a table of names fixes them:
// for help texts, shell completions and the command line's checks before a call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/arg_decoding.h"

namespace tavrik {

struct ArgValues {
  // The start of the message for a value outside the table, as "Unsupported LED effect".
  std::string_view what;
  // Every accepted value, as text, in table order.
  std::vector<std::string> values;
  // Whether the values are numbers (JSON integers) rather than names (JSON strings).
  bool numbers = false;
};

// The polling intervals in milliseconds that the Basic section offers, fastest first, and
// the rates in Hz they stand for.
struct PollingChoice {
  uint8_t interval_ms;
  unsigned hz;
};
std::vector<PollingChoice> polling_choices();

// The table of `key` of `command`, or nothing when any value of its type goes.
const ArgValues* arg_values(std::string_view command, std::string_view key);

// `what` and the value in single quotes, then the allowed ones: "Unsupported LED effect
// 'rainbow' (one of: off, disabled, static, ...)".
std::string not_one_of(std::string_view what, std::string_view value,
                       const std::vector<std::string>& values);

// Whether every argument with a table holds one of its values; the first that does not
// gives not_one_of. Arguments that are missing or of another type are left to the
// dispatcher, whose errors name them.
Status check_arg_values(const CommandEntry& entry, const Json& args);

}  // namespace tavrik
