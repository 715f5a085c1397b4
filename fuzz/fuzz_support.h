// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: the check that turns a broken property into a crash the
// fuzzer reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tavrik::fuzz {

// Aborts with `what` and `detail` when `condition` does not hold.
inline void check(bool condition, const char* what, std::string_view detail = {}) {
  if (condition) return;
  std::fprintf(stderr, "fuzz target: %s %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace tavrik::fuzz
