// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl's verbs for everyday tasks: each a thin layer over the command table, with text
// for people by default and the commands' JSON with --json.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "action_words.h"
#include "backend/device_parts/dpi.h"
#include "cli.h"
#include "codecs/hex_text.h"
#include "codecs/json.h"
#include "codecs/key_names.h"
#include "codecs/macro_codec.h"
#include "codecs/utf8.h"
#include "codecs/value_maps.h"
#include "commands/arg_values.h"
#include "commands/flash_figures.h"
#include "payloads.h"
#include "yaml_json.h"

namespace tavrik::cli {

// Macro text's comments: a keyboard step's key (the only payload with is_up) by its name.
std::string key_comment(const Json& object, const std::string& key) {
  // The integer test comes before get<int>, so a key held as anything else gets an empty comment
  // instead of a conversion error. The macro export hands this function to write_yaml.
  if (key != "key" || !object.contains("is_up") || !object[key].is_number_integer()) return "";
  return key_title(object[key].get<int>());
}

namespace {

// ---- Output ---------------------------------------------------------------------------

void print_json(const Json& value) { std::cout << dump_json_for_terminal(value) << '\n'; }

// A string is taken as it is because dump() would wrap it in quotes; other values print as compact
// JSON. Both ways go through escape_for_terminal, so control characters from the mouse or a file
// do not reach the terminal raw.
std::string text_of(const Json& value) {
  return escape_for_terminal(value.is_string() ? value.get<std::string>() : value.dump());
}

// An empty target and "-" both mean standard output. The export verbs pass an empty string when
// the user names no file.
int write_text(const std::string& text, const std::string& target) {
  if (target.empty() || target == "-") {
    std::cout << text;
    return kExitOk;
  }
  // Binary mode keeps the line endings exactly as built on every platform, and trunc replaces the
  // contents of an existing file.
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file << text;
  // Output is buffered, so a full disk may show only when the buffer is written out. Flushing
  // first lets the one test below catch a failed open, a failed write and a failed flush alike.
  file.flush();
  if (!file) return report("Could not write " + target);
  return kExitOk;
}

// Unsigned decimal within `max`.
std::optional<unsigned> read_number(const std::string& text, unsigned max) {
  // At most nine digits, so the largest match, 999999999, fits an unsigned long and stoul cannot
  // throw. An empty word, a minus sign, spaces and trailing letters are all refused here; "+800"
  // reads as 800.
  static const std::regex kDecimal("\\+?[0-9]{1,9}");
  if (!std::regex_match(text, kDecimal)) return std::nullopt;
  const unsigned long value = std::stoul(text);
  if (value > max) return std::nullopt;
  return static_cast<unsigned>(value);
}

// A command's result printed as JSON with --json, else by `text`.
template <class Text>
int show(Session& session, const Result<Json>& result, Text text) {
  // The error is handled first, for both output forms, so the text callbacks passed here can
  // assume a successful result and need no check of their own.
  if (!result) return report(result.error());
  if (session.options().json) {
    print_json(*result);
  } else {
    text(*result);
  }
  return kExitOk;
}

// ---- info, dpi, polling ---------------------------------------------------------------------

}  // namespace

int run_info(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("info");
  // Both calls must succeed before anything is printed, so a failure in the second does not leave
  // half a report on standard output.
  auto device = session.call("refresh_device_state", Json{{"profile", session.profile()}});
  if (!device) return report(device.error());
  auto info = session.call("get_info_state", Json::object());
  if (!info) return report(info.error());
  if (session.options().json) {
    print_json(Json{{"device", *device}, {"info", *info}});
    return kExitOk;
  }
  const Json& d = *device;
  std::string profiles;
  for (const auto& p : d["profiles"]) profiles += (profiles.empty() ? "" : ", ") + text_of(p);
  std::cout << "Model:     " << text_of(d["device"]["supportedName"]) << '\n'
            << "Node:      " << text_of(d["device"]["path"]) << '\n'
            << "Serial:    " << text_of(d["serial"]) << '\n'
            << "Firmware:  " << text_of(d["firmware"]) << '\n'
            << "Profiles:  " << profiles << '\n'
            << "Flash:     " << flash_text(flash_figures(*info)) << '\n'
            << "Macros:    " << (*info)["macroCount"] << '\n';
  // A null percentage leaves the whole battery line out instead of printing "null%". Comparing the
  // charging flag with true means a null flag simply adds no "(charging)".
  const Json& percent = (*info)["batteryPercent"];
  if (!percent.is_null()) {
    std::cout << "Battery:   " << percent << '%'
              << ((*info)["batteryCharging"] == true ? " (charging)" : "") << '\n';
  }
  return kExitOk;
}

namespace {

std::string dpi_text(const Json& pair) {
  return std::to_string(pair[0].get<unsigned>()) + "x" + std::to_string(pair[1].get<unsigned>());
}

// "DPI: 800x800" and "Stages: 800x800 1600x1600 --active 2": the words after each colon are
// what `dpi set` and `dpi stages` take.
void print_dpi(const Json& state) {
  // Reading the DPI and both ways of setting it end here, so the results of refresh_device_state,
  // set_dpi_xy and set_dpi_stages all need the same "basic" object.
  const Json& basic = state["basic"];
  std::cout << "DPI: " << dpi_text(basic["dpiXy"]) << "\nStages:";
  for (const auto& pair : basic["dpiStages"]) std::cout << ' ' << dpi_text(pair);
  std::cout << " --active " << basic["activeDpiStage"].get<unsigned>() << '\n';
}

std::optional<unsigned> read_dpi_value(const std::string& text) {
  // read_number applies only the upper bound; the lower one is tested here. An empty optional
  // covers both text that is not a number and a number out of range.
  auto value = read_number(text, kMaxDpi);
  if (!value || *value < kMinDpi) return std::nullopt;
  return value;
}

// "1600" or "1600x800".
std::optional<std::pair<unsigned, unsigned>> read_dpi(const std::string& text) {
  // Without an "x", find gives npos, substr(0, npos) is the whole word and the one value serves
  // both axes: "1600" gives 1600 and 1600. "1600x800" gives 1600 and 800. "1600x" fails because
  // its second half is empty, and "800x800x800" because its second half is not a number.
  const size_t x = text.find('x');
  auto first = read_dpi_value(text.substr(0, x));
  auto second = x == std::string::npos ? first : read_dpi_value(text.substr(x + 1));
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

}  // namespace

int run_dpi(Session& session, const Words& words) {
  const std::string profile = session.profile();
  if (words.empty()) {
    return show(session, session.call("refresh_device_state", Json{{"profile", profile}}),
                print_dpi);
  }
  if (words[0] == "set" && (words.size() == 2 || words.size() == 3)) {
    // X [Y], or XxY as `dpi` prints it.
    auto xy = words.size() == 2 ? read_dpi(words[1]) : std::nullopt;
    // A single word goes through read_dpi, two words through read_dpi_value one by one. So "set
    // 1600x800" and "set 1600 800" mean the same, while "set 1600x800 800" is refused because the
    // first word is not a plain number.
    auto x = xy ? std::optional(xy->first) : read_dpi_value(words[1]);
    auto y = xy ? std::optional(xy->second) : words.size() == 3 ? read_dpi_value(words[2]) : x;
    // The limits are written out in this message and in the one for stages, but tested through
    // kMinDpi and kMaxDpi; a change to those constants has to be carried into both texts.
    if (!x || !y) return usage_error("a DPI value is a number from 100 to 25600");
    return show(session,
                session.call("set_dpi_xy", Json{{"profile", profile}, {"x", *x}, {"y", *y}}),
                print_dpi);
  }
  if (words[0] == "stages" && words.size() >= 2) {
    Json stages = Json::array();
    for (size_t i = 1; i < words.size(); ++i) {
      auto dpi = read_dpi(words[i]);
      if (!dpi) return usage_error("a DPI stage is DPI or XxY, each from 100 to 25600");
      stages.push_back(Json::array({dpi->first, dpi->second}));
    }
    // Stages count from 1, and the first is active unless --active says otherwise. With two stages
    // given, --active 2 passes and --active 3 is refused before the mouse is asked to change
    // anything.
    const int active = session.options().active.value_or(1);
    if (active < 1 || active > static_cast<int>(stages.size())) {
      return usage_error("--active is a stage from 1 to " + std::to_string(stages.size()));
    }
    return show(
        session,
        session.call("set_dpi_stages",
                     Json{{"profile", profile}, {"dpiStages", stages}, {"activeStage", active}}),
        print_dpi);
  }
  return wrong_arguments("dpi");
}

namespace {

// "Polling rate: 1000 Hz" (what `polling set` takes) and the interval between reports.
void print_polling(const Json& state) {
  const unsigned ms = state["basic"]["pollingRateMs"].get<unsigned>();
  // An interval that matches no entry of the table prints no rate line; the interval line below
  // still shows what the mouse reported.
  for (const auto& choice : polling_choices()) {
    if (choice.interval_ms == ms) std::cout << "Polling rate: " << choice.hz << " Hz\n";
  }
  std::cout << "Report interval: " << ms << " ms\n";
}

}  // namespace

int run_polling(Session& session, const Words& words) {
  const std::string profile = session.profile();
  if (words.empty()) {
    return show(session, session.call("refresh_device_state", Json{{"profile", profile}}),
                print_polling);
  }
  // HZ, or "HZ Hz" as `polling` prints it.
  const bool unit = words.size() == 3 && (words[2] == "Hz" || words[2] == "hz");
  // The word list is not empty here, as the reading form returned above. "set 1000" and "set 1000
  // Hz" pass; a third word other than Hz or hz is refused.
  if (words[0] != "set" || (words.size() != 2 && !unit)) return wrong_arguments("polling");
  std::vector<std::string> rates;
  std::optional<uint8_t> interval;
  // The loop runs to the end even after a match, so that the list of rates is complete for the
  // error message. Rates are compared as text, so "+1000" does not match "1000".
  for (const auto& choice : polling_choices()) {
    rates.push_back(std::to_string(choice.hz));
    if (rates.back() == words[1]) interval = choice.interval_ms;
  }
  // The user names a rate in Hz, but the command takes the interval in milliseconds that belongs
  // to it: 1000 Hz is sent as 1.
  if (!interval) return report(not_one_of("Unsupported polling rate (Hz)", words[1], rates));
  return show(
      session,
      session.call("set_polling_rate", Json{{"profile", profile}, {"pollingRateMs", *interval}}),
      print_polling);
}

namespace {

// ---- led -----------------------------------------------------------------------------

struct EffectChoice {
  // The key is the word the user types; effect and mode are what the command is sent for it.
  // Several keys may share one effect: wave_clockwise is "wave" with mode 1, wave_counter is
  // "wave" with mode 2.
  std::string_view key;
  std::string_view effect;
  int mode;
};
// The order of the rows matters: print_led falls back to the first row of an effect when no mode
// matches, and the error for an unknown effect lists the keys in this order.
constexpr EffectChoice kEffectChoices[] = {
    {"off", "off", 0},         {"static", "static", 0},       {"spectrum", "spectrum", 1},
    {"wave_fixed", "wave", 0}, {"wave_clockwise", "wave", 1}, {"wave_counter", "wave", 2},
};

// "strip: wave_clockwise --speed 50 --brightness 128": the words after the colon are what
// `led set strip` takes. An effect `led set` cannot make is shown by its own name and mode.
void print_led(const Json& state) {
  for (const auto& region : state["regions"]) {
    // The choice of the same effect and mode, else of the same effect with --mode.
    const EffectChoice* choice = nullptr;
    for (const auto& c : kEffectChoices) {
      if (region["effect"] != c.effect) continue;
      // Remember the first row with this effect, and replace it only if a later one matches the
      // mode too. A wave of mode 2 ends at wave_counter; a wave of mode 7 keeps wave_fixed and
      // gets "--mode 7" appended below.
      if (!choice) choice = &c;
      if (region["mode"] == c.mode) {
        choice = &c;
        break;
      }
    }
    const bool same_mode = choice && region["mode"] == choice->mode;
    std::cout << text_of(region["region"]) << ": ";
    const bool moving = choice && (choice->effect == "spectrum" || choice->effect == "wave");
    if (choice) {
      std::cout << choice->key;
    } else {
      std::cout << text_of(region["effect"]) << " --mode " << region["mode"];
    }
    for (const auto& color : region["colors"]) {
      // Two digits for each of red, green and blue, so that the colour has the six digits that the
      // pattern in run_led requires.
      std::cout << " #" << hex_number(color[0].get<unsigned>(), 2)
                << hex_number(color[1].get<unsigned>(), 2)
                << hex_number(color[2].get<unsigned>(), 2);
    }
    // The speed where it counts, or where it is not what `led set` would send.
    if (!choice || moving || region["speed"] != 0) std::cout << " --speed " << region["speed"];
    std::cout << " --brightness " << region["brightness"];
    // The mode is needed only when the key would send a different one. An effect outside the table
    // had its mode printed beside its name already.
    if (choice && !same_mode) std::cout << " --mode " << region["mode"];
    std::cout << '\n';
  }
}

}  // namespace

int run_led(Session& session, const Words& words) {
  const std::string profile = session.profile();
  if (words.empty()) {
    return show(session, session.call("get_led_state", Json{{"profile", profile}}), print_led);
  }
  // The form is "set REGION EFFECT [COLOUR]"; speed, mode and brightness come from the session's
  // options, not from the words. The region is not checked here but passed on as typed.
  if (words[0] != "set" || words.size() < 3 || words.size() > 4) return wrong_arguments("led");
  const std::string& region = words[1];
  const EffectChoice* choice = nullptr;
  std::vector<std::string> keys;
  for (const auto& c : kEffectChoices) {
    keys.emplace_back(c.key);
    if (c.key == words[2]) choice = &c;
  }
  if (!choice) return report(not_one_of("Unsupported LED effect", words[2], keys));
  Json colors = Json::array();
  static const std::regex kColor("#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})");
  if (words.size() == 4) {
    std::smatch match;
    if (!std::regex_match(words[3], match, kColor)) {
      return usage_error("a colour is # and six hexadecimal digits, as #00ff88");
    }
    // Each pair of digits is read in base 16, so "#00ff88" becomes [0, 255, 136]. The pattern has
    // already matched, which is why stoi cannot fail.
    colors.push_back(
        Json::array({std::stoi(match[1].str(), nullptr, 16), std::stoi(match[2].str(), nullptr, 16),
                     std::stoi(match[3].str(), nullptr, 16)}));
  }
  if (choice->key == "static" && colors.empty()) {
    return usage_error("static needs a colour, as #00ff88");
  }
  if (choice->key != "static" && !colors.empty()) {
    return usage_error("only static takes a colour");
  }
  const bool moving = choice->effect == "spectrum" || choice->effect == "wave";
  // A moving effect gets speed 180 unless --speed is given, a still one 0. print_led relies on
  // that 0: it leaves the speed of a still effect out unless it differs.
  const int speed = session.options().speed.value_or(moving ? 180 : 0);
  if (speed < 0 || speed > 255) return usage_error("--speed is a number from 0 to 255");
  // --mode overrides the mode of the table, not the effect: "wave_fixed --mode 7" sends "wave"
  // with mode 7. This is how the line print_led writes for an unlisted mode can be typed back.
  const int mode = session.options().mode.value_or(choice->mode);
  if (mode < 0 || mode > 255) return usage_error("--mode is a number from 0 to 255");
  auto result = session.call("set_led_effect", Json{{"profile", profile},
                                                    {"region", region},
                                                    {"effect", choice->effect},
                                                    {"mode", mode},
                                                    {"speed", speed},
                                                    {"colors", colors}});
  // Brightness has a command of its own, called only when the effect was accepted and the option
  // was given. Its result replaces the first one, so show() prints the state after the second
  // write, or the error of whichever call failed.
  if (result && session.options().brightness) {
    const int brightness = *session.options().brightness;
    if (brightness < 0 || brightness > 255) {
      return usage_error("--brightness is a number from 0 to 255");
    }
    result =
        session.call("set_led_brightness",
                     Json{{"profile", profile}, {"region", region}, {"brightness", brightness}});
  }
  return show(session, result, print_led);
}

namespace {

// ---- button, lift ------------------------------------------------------------------------

// "forward: keyboard ctrl+t": the words after the colon are what `button set forward`
// takes (with --hypershift for the Hypershift layer).
void print_button(const Json& mapping) {
  std::cout << text_of(mapping["button"]) << (mapping["hypershift"] == true ? " (hypershift)" : "")
            << ": " << escape_for_terminal(action_words(mapping)) << '\n';
}

}  // namespace

int run_button(Session& session, const Words& words) {
  const std::string profile = session.profile();
  const bool hypershift = session.options().hypershift;
  // A single word is the name of a button to read. "set" on its own is kept out, so that it ends
  // in the usage error below rather than being looked up as a button.
  if (words.size() == 1 && words[0] != "set") {
    return show(
        session,
        session.call("get_button_mapping",
                     Json{{"profile", profile}, {"button", words[0]}, {"hypershift", hypershift}}),
        print_button);
  }
  if (words.size() < 3 || words[0] != "set") return wrong_arguments("button");
  const std::string& button = words[1];
  const std::string& category = words[2];
  // The shape carries the example and the field list that the messages below quote, so an unknown
  // category has to be turned away before any of them is built.
  const PayloadShape* shape = find_shape(button_payload_shapes(), category);
  if (!shape) {
    return report(not_one_of("Unsupported button mapping category", category,
                             category_names(button_payload_shapes())));
  }
  // The categories without words of their own take one JSON object (or @FILE, or -).
  static constexpr std::string_view kWorded[] = {"disabled", "keyboard", "mouse",
                                                 "macro",    "consumer", "system"};
  const bool worded =
      std::find(std::begin(kWorded), std::end(kWorded), category) != std::end(kWorded);
  // Bare words after a JSON-only category are caught here, where the message can show an example.
  // Only the first character is looked at: '{' for an object in place, '@' for a file, or "-"
  // alone for standard input.
  if (!worded && words.size() > 3 && !words[3].starts_with('{') && !words[3].starts_with('@') &&
      words[3] != "-") {
    return usage_error("the payload of " + category + " is a JSON object, as '" +
                       std::string(shape->example) + "' (" + shape->fields +
                       "; see tavrikctl help set_button_mapping)");
  }
  // At least three words are present, so this range is valid; it is empty for a category given
  // without further words, as in "button set forward disabled".
  auto payload = action_payload(category, Words(words.begin() + 3, words.end()));
  if (!payload) {
    // The start of the text is what tells a mistake in how the payload was typed, which gets the
    // usage error, from any other failure. Rewording that message in action_payload would change
    // which path it takes.
    if (payload.error().starts_with("JSON-PAYLOAD ")) return usage_error(payload.error());
    return report(payload.error());
  }
  // The earlier check sees neither the contents of a file nor those of standard input, so the
  // parsed value is tested again: an array read from a file is refused here.
  if (!payload->is_object()) {
    return usage_error("the payload of " + category + " is a JSON object, as '" +
                       std::string(shape->example) + "' (" + shape->fields +
                       "; see tavrikctl help set_button_mapping)");
  }
  // The button's name is checked here, with the names listed: the mapping record itself
  // reports it without them.
  std::vector<std::string> buttons;
  for (auto name : button_names()) buttons.emplace_back(name);
  if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) {
    return report(not_one_of("Unsupported button", button, buttons));
  }
  auto result = session.call("set_button_mapping", Json{{"mapping",
                                                         {{"profile", profile},
                                                          {"button", button},
                                                          {"hypershift", hypershift},
                                                          {"category", category},
                                                          {"payload", *payload}}}});
  if (!result) {
    // An unchanged text means there was nothing to explain about a payload field, so the error is
    // reported bare. Only an explained one gets the category in front and the list of fields
    // behind.
    const std::string explained = explain_field_error(result.error(), *payload);
    if (explained == result.error()) return report(explained);
    return report("The payload of " + category + ": " + explained + " (" + shape->fields + ")");
  }
  return show(session, result, print_button);
}

namespace {

void print_sensor(const Json& sensor) {
  std::cout << "Lift mode: " << text_of(sensor["liftMode"])
            << "\nDevice mode: " << text_of(sensor["deviceMode"]) << '\n';
}

}  // namespace

int run_lift(Session& session, const Words& words) {
  if (words.empty())
    return show(session, session.call("get_sensor_state", Json::object()), print_sensor);
  // The mode word goes to the command as typed; there is no list of accepted modes here to keep in
  // step.
  if (words[0] != "set" || words.size() != 2) return wrong_arguments("lift");
  return show(session, session.call("set_sensor_lift_mode", Json{{"liftMode", words[1]}}),
              print_sensor);
}

// The text of a file a verb imports: a path (or @PATH), or - for standard input.
Result<std::string> imported_file_text(const std::string& word) {
  // A bare path gets the "@" that makes argument_text read a file instead of taking the word
  // itself as the text: "macros.yaml" becomes "@macros.yaml". A file whose own name starts with
  // "@" can be given as "./@name".
  return argument_text(word == "-" || word.starts_with('@') ? word : "@" + word);
}

// ---- macro ----------------------------------------------------------------------------

// The operations of a Macro YAML value, by the Macros section's rules.
Result<Json> operations_from_value(const Json& value) {
  // Two spellings of a step, an object with category and payload or a two-item pair, are brought
  // to the one object form that check_macro_steps and set_macro_definition are given. The first
  // bad step ends the conversion.
  if (!value.is_array()) return fail("Macro YAML must be a list of operations");
  Json operations = Json::array();
  for (const auto& item : value) {
    Json category;
    Json payload;
    if (item.is_object()) {
      if (!item.contains("category")) return fail("Macro operation object is missing category");
      category = item["category"];
      // A missing payload becomes null here and is not an error yet; whether the category can do
      // without one is settled by check_macro_steps.
      payload = item.value("payload", Json(nullptr));
    } else if (item.is_array()) {
      if (item.size() != 2) return fail("Macro operation pair must contain exactly two items");
      category = item[0];
      payload = item[1];
    } else {
      return fail("Macro operation must be a [category, payload] pair or object");
    }
    // This must come before the step is stored: check_macro_steps reads the category with
    // get<std::string>, which throws for other types.
    if (!category.is_string()) return fail("Macro operation category must be a string");
    // A keyboard step's key may be written by name where its code goes.
    if (category == "keyboard" && payload.is_object() && payload.contains("key") &&
        payload["key"].is_string()) {
      const auto name = payload["key"].get<std::string>();
      // Only a key written as text is looked up; a number stays as it is. Exported macros hold the
      // number, with the name beside it merely as a YAML comment.
      auto code = read_key(name);
      if (!code) return fail("Unknown key name in a keyboard operation: " + name);
      payload["key"] = *code;
    }
    operations.push_back(Json{{"category", category}, {"payload", payload}});
  }
  return operations;
}

// Whether the mouse would take every step, as the macro encoder reads them; else which
// step is refused, and why.
Status check_macro_steps(const Json& operations) {
  for (size_t i = 0; i < operations.size(); ++i) {
    const Json& op = operations[i];
    const std::string category = op["category"].get<std::string>();
    // Steps are numbered from 1 in messages, so the first item of the list is "step 1".
    const std::string step = "step " + std::to_string(i + 1) + " (" + category + ")";
    const PayloadShape* shape = find_shape(macro_step_shapes(), category);
    if (!shape) {
      return fail(step + ": " +
                  not_one_of("Unsupported macro operation category", category,
                             category_names(macro_step_shapes())));
    }
    auto state = MacroOperationState::from_json(op);
    if (!state) return fail(step + ": " + state.error());
    // Each step is encoded alone and the bytes are dropped; only the verdict is wanted. Encoding
    // the whole list at once would not tell which step was refused.
    if (auto encoded = encode_macro_function(std::span(&*state, 1)); !encoded) {
      return fail(step + ": " + explain_field_error(encoded.error(), op["payload"]) + " (" +
                  shape->fields + ")");
    }
  }
  return ok_status();
}

// A key of the all-macros mapping that names a macro: decimal digits with an optional
// leading "+", at most 65535.
std::optional<uint16_t> macro_id_from_key(const std::string& key) {
  // The bound makes the cast below lossless: "65535" is accepted and "65536" is not. Leading zeros
  // and a plus sign are allowed, so "7", "+7" and "007" all give 7.
  auto value = read_number(key, 0xFFFF);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

int run_macro(Session& session, const Words& words) {
  if (words.size() == 1 && words[0] == "list") {
    return show(session, session.call("list_macros", Json::object()), [](const Json& ids) {
      // The list shows IDs in hexadecimal, whereas export and import use decimal keys: the macro
      // listed as 0x0010 is exported under "16".
      for (const auto& id : ids) std::cout << "0x" << hex_number(id.get<unsigned>(), 4) << '\n';
    });
  }
  if (!words.empty() && words[0] == "export" && words.size() <= 2) {
    auto ids = session.call("list_macros", Json::object());
    if (!ids) return report(ids.error());
    // Keyed by the decimal ID, in ascending order of the key text ("10" before "2").
    std::map<std::string, Json> macros;
    // Definitions are fetched one macro at a time, and the first failure ends the export. The
    // output is written only after the loop, so an existing target file is not truncated by a
    // failed read.
    for (const auto& id : *ids) {
      auto definition = session.call("get_macro_definition", Json{{"macroId", id}});
      if (!definition) return report(definition.error());
      Json pairs = Json::array();
      for (const auto& op : (*definition)["operations"]) {
        // The pair form is one of the two that operations_from_value reads, so an exported file
        // can be imported again.
        pairs.push_back(Json::array({op["category"], op["payload"]}));
      }
      macros[std::to_string(id.get<unsigned>())] = std::move(pairs);
    }
    Json all = Json::object();
    for (auto& [key, pairs] : macros) all[key] = std::move(pairs);
    auto text = write_yaml(all, key_comment);
    if (!text) return report("Could not serialize macros: " + text.error());
    return write_text(*text, words.size() == 2 ? words[1] : "");
  }
  if (words.size() == 2 && words[0] == "import") {
    auto text = imported_file_text(words[1]);
    if (!text) return report(text.error());
    auto all = read_yaml(*text);
    // A document of the wrong kind is turned into an error in the same variable, so that it and a
    // parse failure share the one report below.
    if (all && !all->is_object()) {
      all = fail("All macros YAML must be a mapping from macro IDs to operations");
    }
    if (!all) return report("Could not parse all-macros YAML: " + all.error());
    std::map<std::string, Json> entries;
    // The map sorts by key text, which also fixes the order of writing: "10" is imported before
    // "2".
    for (const auto& [key, value] : all->items()) entries.emplace(key, value);
    // Everything is checked before anything is written: a key that names no macro and a
    // step the mouse would refuse leave the mouse as it was.
    std::string not_ids;
    // All bad keys are gathered before reporting, so the user sees the full list at once and not
    // just the first.
    for (const auto& [key, value] : entries) {
      if (!macro_id_from_key(key)) not_ids += (not_ids.empty() ? "'" : ", '") + key + "'";
    }
    if (!not_ids.empty()) {
      return report("Not a macro ID (a decimal number from 0 to 65535): " + not_ids +
                    "; nothing was imported");
    }
    std::vector<std::pair<uint16_t, Json>> macros;
    // The macros in import order: a failure while writing says which were written.
    std::vector<uint16_t> ids;
    ids.reserve(entries.size());
    // The dereference is sound because any key without an ID has already ended the import. This
    // list and macros are both filled by walking entries, so an index means the same macro in
    // each.
    for (const auto& [key, value] : entries) ids.push_back(*macro_id_from_key(key));
    // Counts the finished writes and so is also the index of the macro being written, which is
    // what stopped() uses it for.
    size_t done = 0;
    auto stopped = [&](const std::string& error) {
      auto list = [](auto first, auto last) {
        std::string text;
        for (auto it = first; it != last; ++it) {
          text += (text.empty() ? "0x" : ", 0x") + hex_number(*it, 4);
        }
        return text.empty() ? std::string("none") : text;
      };
      // Valid only while a write is in progress, when done is below the number of IDs. With keys
      // "1", "2" and "3" and a failure on the second, done is 1: the report stops at 0x0002, names
      // 0x0001 as imported and 0x0003 as not imported.
      const auto at = ids.begin() + static_cast<std::ptrdiff_t>(done);
      std::string text = error + " (stopped at macro 0x" + hex_number(*at, 4) +
                         "; imported before it: " + list(ids.begin(), at);
      if (at + 1 != ids.end()) text += "; not imported: " + list(at + 1, ids.end());
      return report(text + ")");
    };
    // A full pass over every macro that only converts and checks. Writing waits for a loop of its
    // own; merged into this one, a bad last macro would be found after the earlier ones had been
    // stored.
    for (const auto& [key, value] : entries) {
      auto operations = operations_from_value(value);
      if (!operations) {
        return report("Could not parse imported macro " + key + ": " + operations.error() +
                      "; nothing was imported");
      }
      if (auto refused = check_macro_steps(*operations); !refused) {
        return report("Could not import macro " + key + ": " + refused.error() +
                      "; nothing was imported");
      }
      macros.emplace_back(*macro_id_from_key(key), std::move(operations).value());
    }
    for (const auto& [id, operations] : macros) {
      auto written = session.call(
          "set_macro_definition",
          Json{{"macroId", id}, {"definition", {{"macroId", id}, {"operations", operations}}}});
      if (!written) return stopped(written.error());
      ++done;
    }
    // The list is read again after the writes, so the count covers everything stored on the mouse,
    // including macros that were there before the import.
    return show(session, session.call("list_macros", Json::object()), [](const Json& list) {
      std::cout << "All macros imported (" << list.size() << " stored).\n";
    });
  }
  return wrong_arguments("macro");
}

namespace {

// ---- profile --------------------------------------------------------------------------

// A profile's name as the mouse lists its slots ("default" is white), or the table's
// refusal with the names listed.
Result<std::string> profile_slot(const std::string& name) {
  // Going from name to value and back gives one spelling for each slot, so "default" comes out as
  // "white" and can be compared with the names the mouse reports.
  auto value = profile_value(name);
  if (!value) {
    std::vector<std::string> names;
    for (auto accepted : accepted_profile_names()) names.emplace_back(accepted);
    return fail(not_one_of("Unsupported profile", name, names));
  }
  return profile_name(*value);
}

}  // namespace

int run_profile(Session& session, const Words& words) {
  if (words.size() == 1 && words[0] == "list") {
    return show(session, session.call("refresh_device_state", Json{{"profile", "direct"}}),
                [](const Json& state) {
                  // The loop walks the known names, not those the mouse returned, so that slots it
                  // does not hold are listed too, as "missing". The tab keeps the two columns easy
                  // to split in a script.
                  for (auto name : profile_names()) {
                    bool available = false;
                    for (const auto& p : state["profiles"]) available = available || p == name;
                    std::cout << name << '\t' << (available ? "available" : "missing") << '\n';
                  }
                });
  }
  if (words.size() >= 2 && words.size() <= 3 && words[0] == "export") {
    auto bundle = session.call("export_profile_config", Json{{"profile", words[1]}});
    if (!bundle) return report(bundle.error());
    auto text = write_yaml(*bundle);
    if (!text) return report("Could not serialize profile YAML: " + text.error());
    return write_text(*text, words.size() == 3 ? words[2] : "");
  }
  if (words.size() == 3 && words[0] == "import") {
    auto text = imported_file_text(words[2]);
    if (!text) return report(text.error());
    auto bundle = read_yaml(*text);
    if (bundle && !bundle->is_object()) {
      bundle = fail("Profile YAML must be a mapping with basic, buttonMappings and led");
    }
    if (!bundle) return report("Could not parse profile YAML: " + bundle.error());
    // The mouse takes writes to a slot it does not hold and keeps none of them.
    auto slot = profile_slot(words[1]);
    if (!slot) return report(slot.error());
    // The file has been read and parsed and the name accepted by now, so mistakes in either are
    // reported without a call to the mouse.
    auto state = session.call("refresh_device_state", Json{{"profile", "direct"}});
    if (!state) return report(state.error());
    const Json& present = (*state)["profiles"];
    // The search uses the slot's listed name, not the word typed: looking for "default" would miss
    // a profile that the mouse lists as "white".
    if (std::find(present.begin(), present.end(), Json(*slot)) == present.end()) {
      return report("Profile '" + words[1] +
                    "' does not exist on this mouse; create it with `tavrikctl profile create " +
                    words[1] + "`");
    }
    return show(
        session,
        session.call("import_profile_config", Json{{"profile", words[1]}, {"bundle", *bundle}}),
        [](const Json&) { std::cout << "Profile YAML imported.\n"; });
  }
  // Create and delete both finish with this, so each shows the profiles that remain in the state
  // its command returned.
  auto list_profiles = [](const Json& state) {
    std::string names;
    for (const auto& p : state["profiles"]) names += (names.empty() ? "" : ", ") + text_of(p);
    std::cout << "Profiles: " << names << '\n';
  };
  // The direct profile is always there: the mouse refuses to create or delete it.
  if (words.size() == 2 && (words[0] == "create" || words[0] == "delete")) {
    // Comparing the resolved slot means any accepted spelling of the direct profile is caught, not
    // just the word "direct".
    auto slot = profile_slot(words[1]);
    if (!slot) return report(slot.error());
    if (*slot == "direct") {
      return report("The direct profile is always there and cannot be " +
                    std::string(words[0] == "create" ? "created" : "deleted") +
                    "; the stored profiles are white, red, green, blue and cyan");
    }
  }
  if (words.size() == 2 && words[0] == "create") {
    return show(session,
                session.call("create_profile",
                             Json{{"profile", words[1]}, {"currentProfile", session.profile()}}),
                list_profiles);
  }
  if (words.size() == 2 && words[0] == "delete") {
    const std::string current = session.profile();
    // The command also needs a profile to go on with. That is the session's own, unless it is the
    // one named for deletion; then it is "direct", which cannot be deleted.
    return show(session,
                session.call("delete_profile",
                             Json{{"profile", words[1]},
                                  {"nextProfile", current == words[1] ? "direct" : current}}),
                list_profiles);
  }
  return wrong_arguments("profile");
}

}  // namespace tavrik::cli
