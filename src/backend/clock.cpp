// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/clock.h"

#include <sys/prctl.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace tavrik {

uint64_t SystemClock::wall_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

void SystemClock::sleep_ms(uint32_t ms) {
  // Device polls sleep 10 ms at a time; the default 50 us timer slack per wake-up would
  // add a measurable share to every exchange, so ask for precise wake-ups on this thread.
  thread_local const bool kPreciseWakeUps = ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
  (void)kPreciseWakeUps;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

std::string utc_text(uint64_t wall_ms, const char* format) {
  const auto seconds = static_cast<std::time_t>(wall_ms / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[64];
  const size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

}  // namespace tavrik
