// SPDX-License-Identifier: GPL-3.0-or-later
// What the payloads of button assignments and macro steps hold, category by category: for
// the help of the commands that take them, and for refusals that say what was expected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"

namespace tavrik::cli {

// One category of payload: an example and its fields with their values.
struct PayloadShape {
  std::string_view category;
  std::string_view example;  // a whole payload, as JSON
  std::string fields;
};
const std::vector<PayloadShape>& button_payload_shapes();
const std::vector<PayloadShape>& macro_step_shapes();
const PayloadShape* find_shape(const std::vector<PayloadShape>& shapes, std::string_view category);

// The categories' names, in table order.
std::vector<std::string> category_names(const std::vector<PayloadShape>& shapes);

// The encoders' field errors ("Missing byte field 'key'") said as what is wrong with the
// field in `payload` and what it takes: "'key' is 999, not a number from 0 to 255". Other
// errors are returned as they are.
std::string explain_field_error(const std::string& error, const Json& payload);

// The lines `help COMMAND` adds under a record argument of `command`: its keys, and each
// category of payload with an example and its fields; none for other arguments.
std::vector<std::string> record_help(std::string_view command, std::string_view key);

}  // namespace tavrik::cli
