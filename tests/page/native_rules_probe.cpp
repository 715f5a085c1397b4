// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the native side applies to what the page also checks, printed as one JSON
// object for rules_agreement.mjs: the DPI range and stage count, every key name with its
// code, and the code read for each line of standard input (null where none). With
// `plans`, standard input is one JSON array of restore plans (the page's field names) and
// the output the lines a person is shown for each.
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "backend/device_parts/dpi.h"
#include "codecs/key_names.h"
#include "commands/mouse_backup.h"

namespace {

int describe_plans() {
  const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : nlohmann::json::parse(text)) {
    tavrik::RestorePlan plan;
    plan.profiles_created = p.at("profilesCreated");
    plan.profiles_overwritten = p.at("profilesOverwritten");
    plan.profiles_unchanged = p.at("profilesUnchanged");
    plan.macros_added = p.at("macrosAdded");
    plan.macros_replaced = p.at("macrosReplaced");
    plan.macros_unchanged = p.at("macrosUnchanged");
    plan.macros_kept = p.at("macrosKept");
    plan.sensor_changed = p.at("sensorChanged");
    out.push_back(tavrik::describe_plan(plan));
  }
  std::cout << out.dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "plans") return describe_plans();
  nlohmann::json out = {{"dpiMin", tavrik::kMinDpi},
                        {"dpiMax", tavrik::kMaxDpi},
                        {"maxStages", tavrik::kMaxStages},
                        {"keyNames", tavrik::key_name_codes()},
                        {"read", nlohmann::json::array()}};
  for (std::string line; std::getline(std::cin, line);) {
    const auto code = tavrik::read_key_name(line);
    out["read"].push_back(code ? nlohmann::json(*code) : nlohmann::json(nullptr));
  }
  std::cout << out.dump() << '\n';
  return 0;
}
