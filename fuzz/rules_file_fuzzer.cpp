// SPDX-License-Identifier: GPL-3.0-or-later
// The rules file of profiles that follow the application, any bytes, as a person may have
// left it: the reader answers with rules or with "line N: reason", never more rules than
// its bound, each naming an id a rule may hold and one of the five stored profiles; and
// the rules, written again as the app writes them, read back as the same rules.
#include <cstdint>
#include <string>

#include "desktop/rules_file.h"
#include "fuzz_support.h"

using namespace tavrik;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto rules = desktop::parse_rules(text);
  if (!rules) {
    check(rules.error().rfind("line ", 0) == 0, "an error names its line");
    return 0;
  }
  check(rules->rules.size() <= desktop::kMaxRules, "no more rules than the bound");
  for (const auto& rule : rules->rules) {
    check(desktop::valid_app_id(rule.app), "every id is one a rule may hold");
    check(desktop::is_rule_profile(rule.profile), "every profile is a stored one");
  }
  auto again = desktop::parse_rules(desktop::write_rules(*rules));
  check(again.ok(), "the written rules read back");
  check(*again == *rules, "as the same rules");
  return 0;
}
