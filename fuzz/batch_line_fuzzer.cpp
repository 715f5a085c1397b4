// SPDX-License-Identifier: GPL-3.0-or-later
// Whole `tavrikctl batch` input, any bytes, one request per line, against one state whose
// discovery lists a simulated mouse and whose clock never sleeps: lines that connect and
// then read, write, import or reset reach the device code; any other bytes reach the line
// and argument checks. Every line must get exactly one answer line that is valid JSON, an
// object with "ok" or a non-empty "error"; an exception escaping a command counts as a
// crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "backend/clock.h"
#include "codecs/json.h"
#include "codecs/text.h"
#include "commands/batch_line.h"
#include "fuzz_support.h"
#include "sim_platform.h"
#include "simulator/sim_mouse.h"

using namespace tavrik;
using fuzz::check;
using fuzz::kNode;
using fuzz::simulated_platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh mouse and state per input, so that each input is replayed alone.
  NoSleepClock clock;
  auto mouse = std::make_shared<sim::SimulatedMouse>(0x00AB);
  AppState state(simulated_platform(mouse, clock));

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string_view line : split_lines(input)) {
    const std::string text = dump_json(answer_batch_line(state, line));
    check(text.find('\n') == std::string::npos, "an answer spans lines:", text);
    const Json answer = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    check(answer.is_object() && answer.size() == 1, "an answer is not one-key object:", text);
    if (answer.contains("error")) {
      check(answer["error"].is_string() && !answer["error"].get<std::string>().empty(),
            "an empty error:", text);
      check(!answer["error"].get<std::string>().starts_with("Internal error"),
            "a command threw:", text);
    } else {
      check(answer.contains("ok"), "neither ok nor error:", text);
    }
  }
  return 0;
}
