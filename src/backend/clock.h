// SPDX-License-Identifier: GPL-3.0-or-later
// Time as a seam: the wall clock stamps log entries, sleeping paces device polling.
// Production uses the system clock; tests inject a fake one and never sleep.
#pragma once

#include <cstdint>

namespace tavrik {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch; 0 when the clock reads earlier than the epoch.
  virtual uint64_t wall_ms() = 0;
  virtual void sleep_ms(uint32_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  uint64_t wall_ms() override;
  void sleep_ms(uint32_t ms) override;
};

// The process-wide system clock.
Clock& system_clock();

}  // namespace tavrik
