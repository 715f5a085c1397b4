// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the native side applies to what the page also checks, printed as one JSON
// object for rules_agreement.mjs: the DPI range and stage count, every key name with its
// code, and the code read for each line of standard input (null where none).
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "backend/device_parts/dpi.h"
#include "codecs/key_names.h"

int main() {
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
