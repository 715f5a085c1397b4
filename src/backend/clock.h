// SPDX-License-Identifier: GPL-3.0-or-later
// Time as a seam: the wall clock stamps log entries, sleeping paces device polling.
// Production uses the system clock; tests, the demo's seeding, trace replay and the fuzz
// targets inject one that never sleeps.
#pragma once

#include <cstdint>
#include <string>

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

// `wall_ms` (a Clock's wall time) in UTC, by the strftime `format`, to the second; at most
// 63 characters.
std::string utc_text(uint64_t wall_ms, const char* format);
// ISO 8601: "2023-11-14T22:13:20Z".
inline constexpr const char* kUtcIso8601 = "%Y-%m-%dT%H:%M:%SZ";
// For file names: "20231114T221320Z".
inline constexpr const char* kUtcCompact = "%Y%m%dT%H%M%SZ";

// A clock that never waits: wall time starts at a fixed moment and moves only by what is
// slept. For code that polls a mouse which answers at once (the demo's seeding, trace
// replay, the fuzz targets), where pacing would only cost time.
class NoSleepClock final : public Clock {
 public:
  uint64_t wall_ms() override { return now_ms_; }
  void sleep_ms(uint32_t ms) override { now_ms_ += ms; }

 private:
  uint64_t now_ms_ = 1'700'000'000'000;
};

}  // namespace tavrik
