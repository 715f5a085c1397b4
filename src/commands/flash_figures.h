// SPDX-License-Identifier: GPL-3.0-or-later
// The flash figures of an information state as every reader shows them (tavrikctl's info,
// the self-test, and the page's Info section, which computes them the same way): used =
// total - free, available = free - recycled (none where that would go below zero), in the
// storage units the mouse counts in, which it does not name.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/json.h"

namespace tavrik {

struct FlashFigures {
  uint32_t total = 0;
  uint32_t used = 0;
  uint32_t available = 0;
  uint32_t recycled = 0;
};

// From an InfoState's flashTotal, flashFree and flashRecycled (missing ones read as 0).
FlashFigures flash_figures(const Json& info);

// "122880 in use, 925696 available, 0 recycled of 1048576 flash units".
std::string flash_text(const FlashFigures& flash);

}  // namespace tavrik
