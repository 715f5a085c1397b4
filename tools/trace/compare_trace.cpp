// SPDX-License-Identifier: GPL-3.0-or-later
// tavrik-compare-trace: runs a protocol trace's requests against a fresh simulated mouse
// of the trace's model and lists every exchange whose recorded reply the simulated mouse
// does not give: where our model of the mouse differs from the mouse that was recorded.
#include <iostream>
#include <string>
#include <string_view>

#include "replay/replay.h"

namespace {

constexpr const char* kUsage = R"(Usage: tavrik-compare-trace FILE

Sends the requests of the protocol trace FILE (tavrik --trace, tavrikctl --trace), in
order, to a fresh simulated mouse of each model the trace talked to, and lists every
exchange whose recorded reply the simulated mouse does not give: exchange number, trace
line, command code, poll attempt, and each differing byte offset of the 90-byte report
with the recorded and the simulated value. Busy replies (timing) and failed reads are not
compared; the simulated mouse takes the trace's serial number.

Exit status: 0 when every reply matches, 1 when any differs, 2 when FILE cannot be read
or is not a well-formed trace (the message names the line and the field).
)";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view arg = argc == 2 ? argv[1] : "";
  if (arg == "--help" || arg == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 2 || arg.starts_with("-")) {
    std::cerr << kUsage;
    return 2;
  }
  auto trace = tavrik::replay::read_trace_file(argv[1]);
  if (!trace) {
    std::cerr << "compare-trace: " << trace.error() << '\n';
    return 2;
  }
  auto comparison = tavrik::replay::compare_with_simulator(*trace);
  if (!comparison) {
    std::cerr << "compare-trace: " << argv[1] << ": " << comparison.error() << '\n';
    return 2;
  }
  for (const auto& difference : comparison->differences) {
    std::cout << tavrik::replay::describe(difference) << '\n';
  }
  const size_t differ = comparison->differences.size();
  std::cout << "compare-trace: " << (differ == 0 ? "all " : std::to_string(differ) + " of ")
            << comparison->exchanges << " exchanges "
            << (differ == 0 ? "match the simulated mouse" : "differ from the simulated mouse")
            << '\n';
  return differ == 0 ? 0 : 1;
}
