// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: the check that turns a broken property into a crash the
// fuzzer reports, and a clock whose sleeps only move its own time forward.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "backend/clock.h"

namespace tavrik::fuzz {

// Aborts with `what` and `detail` when `condition` does not hold.
inline void check(bool condition, const char* what, std::string_view detail = {}) {
  if (condition) return;
  std::fprintf(stderr, "fuzz target: %s %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

class NoSleepClock final : public Clock {
 public:
  uint64_t wall_ms() override { return now_ms_; }
  void sleep_ms(uint32_t ms) override { now_ms_ += ms; }

 private:
  uint64_t now_ms_ = 1'700'000'000'000;
};

}  // namespace tavrik::fuzz
