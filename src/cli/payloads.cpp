// SPDX-License-Identifier: GPL-3.0-or-later
#include "payloads.h"

#include <regex>

#include "codecs/utf8.h"
#include "codecs/value_maps.h"

namespace tavrik::cli {

namespace {

// Joins names as a sentence would: one name stays bare, two give "a or b", three give "a, b or c",
// and an empty list gives an empty text.
std::string names_with_or(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

// The table is built at the first call and then lives as long as the program, so references to it
// and pointers from find_shape() stay valid. Only the mouse function names are taken from the
// value tables; the other field texts are written by hand and must be changed along with what the
// encoders accept.
const std::vector<PayloadShape>& button_payload_shapes() {
  static const std::vector<PayloadShape> kShapes = {
      {"disabled", "{}", "no fields"},
      {"mouse", R"({"fn":"left","double_click":false})",
       "fn: " + names_with_or(mouse_function_names()) +
           "; double_click: true or false; turbo: 0 to 65535 (instead of double_click)"},
      {"keyboard", R"({"key":4,"modifier":["left_shift"]})",
       "key: a HID key code, 0 to 255; modifier: a list of left_control, left_shift, left_alt, "
       "left_gui, right_control, right_shift, right_alt, right_gui; turbo: 0 to 65535 "
       "(optional)"},
      {"macro", R"({"mode":"macro_fixed","macro_id":1,"times":1})",
       "mode: macro_fixed, macro_hold, macro_toggle or macro_sequence; macro_id: 0 to 65535; "
       "times: 0 to 255, with macro_fixed only (default 1)"},
      {"dpi_switch", R"({"fn":"fixed","stage":2})",
       "fn: next, prev, fixed, aim, next_loop or prev_loop; stage: 0 to 255 (with fixed); dpi: "
       "[X, Y] (with aim)"},
      {"profile_switch", R"({"fn":"fixed","profile":"red"})",
       "fn: next, prev, fixed, next_loop or prev_loop; profile: a profile name (with fixed)"},
      {"system", R"({"fn":["sleep"]})", "fn: a list of power_down, sleep and wake_up"},
      {"consumer", R"({"fn":233})", "fn: a HID consumer usage, 0 to 65535"},
      {"hypershift_toggle", R"({"fn":1})", "fn: 0 to 255 (default 1)"},
      {"scroll_mode_toggle", R"({"fn":1})", "fn: 0 to 255 (default 1)"},
      {"custom", R"({"fn_class":8,"fn_value":[1,2]})",
       "fn_class: the function class, 0 to 255; fn_value: a list of up to 5 bytes"},
  };
  return kShapes;
}

// Kept apart from the button table because the same category can mean other fields: "keyboard"
// takes is_up here and a modifier list there. Look a category up in the table that fits its use.
const std::vector<PayloadShape>& macro_step_shapes() {
  static const std::vector<PayloadShape> kShapes = {
      {"keyboard", R"({"key":4,"is_up":false})",
       "key: a HID key code, 0 to 255; is_up: false presses the key, true releases it"},
      {"mouse_button", R"({"button":"LEFT"})",
       "button: NONE, LEFT, RIGHT, MIDDLE, BACKWARD or FORWARD, several joined with |"},
      {"mouse_wheel", R"({"value":1})", "value: -128 to 127"},
      {"delay", R"({"value":100})", "value: 0 to 65535"},
      {"system", R"({"key":1,"is_b":false})", "key: 0 to 255; is_b: true or false"},
      {"consumer", R"({"key":233,"is_b":false})",
       "key: a HID consumer usage, 0 to 65535; is_b: true or false"},
  };
  return kShapes;
}

// Compares the whole name, case included. The result points into `shapes`, so it must not outlive
// that vector, and it is null for an unknown category.
const PayloadShape* find_shape(const std::vector<PayloadShape>& shapes, std::string_view category) {
  for (const auto& shape : shapes) {
    if (shape.category == category) return &shape;
  }
  return nullptr;
}

std::vector<std::string> category_names(const std::vector<PayloadShape>& shapes) {
  std::vector<std::string> names;
  names.reserve(shapes.size());
  for (const auto& shape : shapes) names.emplace_back(shape.category);
  return names;
}

std::string explain_field_error(const std::string& error, const Json& payload) {
  static const std::regex kFieldError("Missing (byte|u16|string) field '(.*)'");
  std::smatch match;
  // The whole text has to match, so a reworded encoder message is passed on unchanged instead of
  // being explained.
  if (!std::regex_match(error, match, kFieldError)) return error;
  const std::string kind = match[1].str();
  const std::string key = match[2].str();
  const std::string wanted = kind == "byte"  ? "a number from 0 to 255"
                             : kind == "u16" ? "a number from 0 to 65535"
                                             : "text";
  // The object check comes first because only an object can hold the key, and both guard the
  // lookup below. For {"fn":"fixed"} and "Missing byte field 'stage'" the answer is "'stage' is
  // missing (a number from 0 to 255)".
  if (!payload.is_object() || !payload.contains(key)) {
    return "'" + key + "' is missing (" + wanted + ")";
  }
  // The value is shown as JSON, so a number given as text keeps its quotes and can be told from a
  // real number.
  return "'" + key + "' is " + dump_json_for_terminal(payload[key]) + ", not " + wanted;
}

// Command and key must both match, since the key alone does not say which table of shapes applies.
std::vector<std::string> record_help(std::string_view command, std::string_view key) {
  const std::vector<PayloadShape>* shapes = nullptr;
  std::vector<std::string> lines;
  if (command == "set_button_mapping" && key == "mapping") {
    lines.emplace_back(
        "{\"profile\": NAME, \"button\": NAME, \"hypershift\": true or false, \"category\": "
        "CATEGORY, \"payload\": {...}}, where CATEGORY and its payload are one of:");
    shapes = &button_payload_shapes();
  } else if (command == "set_macro_definition" && key == "definition") {
    lines.emplace_back(
        "{\"macroId\": ID, \"operations\": [{\"category\": CATEGORY, \"payload\": {...}}, "
        "...]}, where each step's CATEGORY and payload are one of:");
    shapes = &macro_step_shapes();
  } else {
    // Returning here also ensures that `shapes` is set when the loop below uses it.
    return lines;
  }
  for (const auto& shape : *shapes) {
    // One indented line for each category, such as: mouse_wheel {"value":1}: value: -128 to 127
    lines.push_back("  " + std::string(shape.category) + " " + std::string(shape.example) + ": " +
                    shape.fields);
  }
  return lines;
}

}  // namespace tavrik::cli
