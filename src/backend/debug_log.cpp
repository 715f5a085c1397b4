// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/debug_log.h"

namespace tavrik {

// Keeps the newest log entries in a deque and hands out copies of them. Appending, copying and
// clearing each hold the same mutex to their end; on a poisoned lock, reading and clearing report
// an error.
void to_json(Json& json, const DebugLogEntry& entry) {
  json =
      Json{{"timestampMs", entry.timestampMs}, {"level", entry.level}, {"message", entry.message}};
}

void DebugLog::append(uint64_t timestamp_ms, std::string_view level, std::string message) {
  auto guard = mutex_.lock();
  if (!guard) return;
  entries_.push_back({timestamp_ms, std::string(level), std::move(message)});
  // One entry goes in per call, so a full log of 500 reaches 501 and loses its oldest.
  if (entries_.size() > kCapacity) {
    const auto surplus = static_cast<std::ptrdiff_t>(entries_.size() - kCapacity);
    entries_.erase(entries_.begin(), entries_.begin() + surplus);
  }
}

Result<std::vector<DebugLogEntry>> DebugLog::entries() {
  auto guard = mutex_.lock();
  if (!guard) return fail("Debug log lock was poisoned");
  return std::vector<DebugLogEntry>(entries_.begin(), entries_.end());
}

Status DebugLog::clear() {
  auto guard = mutex_.lock();
  if (!guard) return fail("Debug log lock was poisoned");
  entries_.clear();
  return ok_status();
}

}  // namespace tavrik
