// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/flash_figures.h"

namespace tavrik {

namespace {

uint32_t counter(const Json& info, const char* key) {
  // A missing key, a negative number, a fraction or a value that is not an object all read as 0.
  if (!info.is_object() || !info.contains(key) || !info[key].is_number_unsigned()) return 0;
  const auto value = info[key].get<uint64_t>();
  // Clamped, because a plain cast would wrap 4294967296 to 0.
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace

FlashFigures flash_figures(const Json& info) {
  const uint32_t total = counter(info, "flashTotal");
  const uint32_t free = counter(info, "flashFree");
  const uint32_t recycled = counter(info, "flashRecycled");
  // Total 1048576, free 925696 and recycled 0 give 122880 used and 925696 available. Each
  // comparison precedes its unsigned subtraction, which would otherwise wrap.
  return {total, free > total ? 0 : total - free, recycled > free ? 0 : free - recycled, recycled};
}

std::string flash_text(const FlashFigures& flash) {
  return std::to_string(flash.used) + " in use, " + std::to_string(flash.available) +
         " available, " + std::to_string(flash.recycled) + " recycled of " +
         std::to_string(flash.total) + " flash units";
}

}  // namespace tavrik
