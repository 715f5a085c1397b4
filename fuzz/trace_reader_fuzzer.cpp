// SPDX-License-Identifier: GPL-3.0-or-later
// A protocol trace file, any bytes, through everything that reads one: the reader, the
// replay through the command table (each command run again against the trace's replies)
// and the comparison with a fresh simulated mouse (tools/compare-trace). A trace is outside
// input: a user sends one with a bug report. Whatever it holds, each must answer with a
// result or an error naming what is wrong; an exception escaping a command counts as a
// crash (the table would turn it into an "Internal error" answer).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "fuzz_support.h"
#include "replay/replay.h"

using namespace tavrik;
using fuzz::check;

namespace {

// The application's table, each command aborting on an exception instead of answering it.
const CommandTable& checked_table() {
  static const CommandTable table([] {
    std::vector<CommandEntry> entries(command_table().entries().begin(),
                                      command_table().entries().end());
    for (auto& entry : entries) {
      entry.run = [run = entry.run](AppState& state, const Json& args, std::string_view name) {
        try {
          return run(state, args, name);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "command %.*s threw: %s\n", static_cast<int>(name.size()),
                       name.data(), e.what());
          std::abort();
        }
      };
    }
    return entries;
  }());
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto trace = replay::parse_trace(text);
  if (!trace) {
    check(!trace.error().empty(), "an empty error from the reader");
    return 0;
  }
  auto replayed = replay::replay_trace(*trace, checked_table());
  if (!replayed) check(!replayed.error().empty(), "an empty error from the replay");
  auto compared = replay::compare_with_simulator(*trace);
  if (!compared) {
    check(!compared.error().empty(), "an empty error from the comparison");
    return 0;
  }
  check(compared->differences.size() <= compared->exchanges, "more differences than exchanges");
  for (const auto& difference : compared->differences) {
    check(difference.note.empty() != difference.bytes.empty(), "a difference without content");
    check(!replay::describe(difference).empty(), "a difference not described");
  }
  return 0;
}
