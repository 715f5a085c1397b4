#include "backend/clock.h"

#include <chrono>
#include <thread>

namespace tavrik {

uint64_t SystemClock::wall_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

void SystemClock::sleep_ms(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace tavrik
