// SPDX-License-Identifier: GPL-3.0-or-later
// Protocol traces read back: replaying one through the command table (every command run
// again, each report tavrik sends compared byte for byte with the trace's and answered
// with the trace's reply, each result compared with the recorded one), and comparing the
// trace's replies with what the simulated mouse answers to the same requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/command_table.h"

namespace tavrik::replay {

struct TraceLine {
  size_t number = 0;  // 1 for the first line of the file
  Json json;
};

// A trace file: its first line and the lines after it. (Moving one moves JSON values, which
// does not throw; the check cannot see through their move assignment.)
struct Trace {  // NOLINT(bugprone-exception-escape)
  Json header;
  std::vector<TraceLine> lines;
};

// Reads trace text; fails naming the line that is not a trace line, or the line and field
// that is missing or holds a value of the wrong kind (text where a number belongs, a number
// out of its range), so that the readers below take each field as what it is.
Result<Trace> parse_trace(std::string_view text);
Result<Trace> read_trace_file(const std::string& path);

struct ReplaySummary {
  size_t commands = 0;
  size_t exchanges = 0;
  size_t left_out = 0;  // commands that look at the machine (the setup checks, diagnostics)
};

// Runs every recorded command again through `table` against the trace itself: each
// discovery, node opened and reply comes from the trace, each report sent must be the
// trace's, byte for byte, and each result must equal the recorded one, but for what belongs
// to the machine and the moment of the recording: times from the wall clock, and where the
// self-test's backup was written (the replay writes its own into a temporary directory,
// removed afterwards, and hands it to a later restore that names the recorded one). Fails
// at the first difference, naming the exchange and byte or the command and the part of its
// result. Events outside any command (such as the exchanges of a program closing) are not
// replayed, nor are the commands whose answers come from the machine: the setup checks and
// the diagnostics report. Time is simulated: nothing sleeps.
Result<ReplaySummary> replay_trace(const Trace& trace, const CommandTable& table = command_table());

// One reply where the simulated mouse answers otherwise than the trace says the mouse did.
struct ReplyDifference {
  uint64_t exchange = 0;  // the exchange's "n"
  size_t line = 0;
  uint16_t command = 0;
  size_t attempt = 0;
  struct Byte {
    size_t offset = 0;  // in the 90-byte report
    uint8_t recorded = 0;
    uint8_t simulated = 0;
  };
  std::vector<Byte> bytes;
  std::string note;  // instead of bytes: what else differs (an ioctl error)
};

struct Comparison {
  size_t exchanges = 0;  // compared
  std::vector<ReplyDifference> differences;
};

// Sends the trace's requests, in order, to a fresh simulated mouse of each product the
// trace opened (taking the trace's serial) and compares every reply it recorded, but busy
// ones (timing, not content) and failed reads. Requests whose send failed are skipped.
Result<Comparison> compare_with_simulator(const Trace& trace);

// One line per difference: "exchange 12 (line 40) cmd 0x0082 attempt 1: byte 8: trace
// 0x58, simulated 0x50; ...".
std::string describe(const ReplyDifference& difference);

}  // namespace tavrik::replay
