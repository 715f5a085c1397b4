// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "backend/clock.h"

namespace tavrik {
namespace {

TEST(Clock, UtcText) {
  struct Case {
    uint64_t wall_ms;
    const char* format;
    std::string text;
  };
  const Case cases[] = {
      {0, kUtcIso8601, "1970-01-01T00:00:00Z"},
      {1'700'000'000'999, kUtcIso8601, "2023-11-14T22:13:20Z"},  // to the second, not rounded
      {1'700'000'000'000, kUtcCompact, "20231114T221320Z"},
      {951'782'400'000, "%Y-%m-%d %H:%M:%S UTC", "2000-02-29 00:00:00 UTC"},  // a leap day
      {0, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utc_text(c.wall_ms, c.format), c.text) << c.wall_ms;
}

}  // namespace
}  // namespace tavrik
