// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary JSON as the arguments of every command, against a state with no device and a
// platform that finds and opens nothing: this reaches all argument decoding (and every
// check made before the device lock) without any device I/O. An exception escaping a
// command is a programmer fault and counts as a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "backend/app_state.h"
#include "backend/clock.h"
#include "commands/command_table.h"
#include "fuzz_support.h"

using namespace tavrik;

namespace {

AppState& isolated_state() {
  static NoSleepClock clock;
  static AppState state([] {
    Platform platform;
    platform.discover = [] {
      return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{});
    };
    platform.open_node = [](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
      return fail("the fuzzer opens no device");
    };
    platform.clock = &clock;
    return platform;
  }());
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Json args = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  AppState& state = isolated_state();
  for (const auto& entry : command_table().entries()) {
    auto result = command_table().dispatch(state, entry.name, args);
    if (!result && std::string_view(result.error()).starts_with("Internal error")) {
      std::fprintf(stderr, "command %.*s: %s\n", static_cast<int>(entry.name.size()),
                   entry.name.data(), result.error().c_str());
      std::abort();
    }
  }
  return 0;
}
