// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/arg_values.h"

#include "codecs/text.h"
#include "codecs/value_maps.h"

namespace tavrik {

namespace {

// Knows which arguments accept only fixed values and checks a call against them. The accepted
// texts are copied once from the codec tables into a shared read-only set, arg_values picks the
// list for a command and key, and check_arg_values looks up each key of an entry there, stopping
// at the first mismatch.
std::vector<std::string> texts(const std::vector<std::string_view>& names) {
  return {names.begin(), names.end()};
}

struct Tables {
  ArgValues profile{"Unsupported profile", texts(accepted_profile_names())};
  ArgValues region{"Unsupported LED region", texts(led_region_names())};
  ArgValues effect{"Unsupported LED effect", texts(led_effect_names())};
  ArgValues scroll_mode{"Unsupported scroll mode", texts(scroll_mode_names())};
  ArgValues lift_mode{"Unknown lift mode", texts(lift_mode_names())};
  ArgValues button{"Unsupported button", texts(button_names())};
  ArgValues polling{"Unsupported polling interval", {}, true};

  // Runs after the member initialisers, so `polling` already has its message and number flag; only
  // its values are added, as decimal text such as "16".
  Tables() {
    for (const auto& choice : polling_choices()) {
      polling.values.push_back(std::to_string(choice.interval_ms));
    }
  }
};

const Tables& tables() {
  // Built on first use and kept until the program ends, so the pointers that arg_values hands out
  // stay valid.
  static const Tables kTables;
  return kTables;
}

}  // namespace

std::vector<PollingChoice> polling_choices() {
  return {{1, 1000}, {2, 500}, {4, 250}, {8, 125}, {16, 63}};
}

const ArgValues* arg_values(std::string_view command, std::string_view key) {
  const Tables& t = tables();
  if (key == "profile" || key == "currentProfile" || key == "nextProfile") return &t.profile;
  if (key == "region" && command != "apply_led_to_all_regions") return &t.region;
  if (key == "effect") return &t.effect;
  // set_led_effect has a "mode" key too, so the command name must decide; otherwise its mode would
  // be checked against the scroll modes.
  if (key == "mode" && command == "set_scroll_mode") return &t.scroll_mode;
  if (key == "liftMode") return &t.lift_mode;
  if (key == "button" && command == "get_button_mapping") return &t.button;
  if (key == "pollingRateMs") return &t.polling;
  return nullptr;
}

std::string not_one_of(std::string_view what, std::string_view value,
                       const std::vector<std::string>& values) {
  return quoted(what, value) + " (one of: " + join(values, ", ") + ")";
}

Status check_arg_values(const CommandEntry& entry, const Json& args) {
  if (!args.is_object()) return ok_status();
  for (const auto key : entry.keys) {
    const ArgValues* table = arg_values(entry.name, key);
    const auto it = args.find(std::string(key));
    if (!table || it == args.end()) continue;
    std::string text;
    // A quoted "8" for pollingRateMs is skipped here, while the number 8 goes on to be compared.
    if (it->is_string() != !table->numbers) continue;
    if (it->is_string()) {
      text = it->get<std::string>();
    } else if (it->is_number_unsigned()) {
      text = std::to_string(it->get<uint64_t>());
    } else if (it->is_number_integer() && it->get<int64_t>() >= 0) {
      // A value built in code rather than parsed is a signed integer.
      text = std::to_string(it->get<int64_t>());
    } else {
      // Negative numbers, fractions, booleans and null given for a number table end up here.
      continue;
    }
    bool found = false;
    for (const auto& value : table->values) found = found || value == text;
    if (!found) return fail(not_one_of(table->what, text, table->values));
  }
  return ok_status();
}

}  // namespace tavrik
