// SPDX-License-Identifier: GPL-3.0-or-later
// The application-wide in-memory debug log: every report exchanged with the device and
// every outcome, shared by the state and every connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "backend/poisonable_mutex.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct DebugLogEntry {
  uint64_t timestampMs = 0;
  std::string level;  // "tx", "rx", "info", "warn" or "error"
  std::string message;
};
void to_json(Json& json, const DebugLogEntry& entry);

// Oldest entry first, bounded to kCapacity entries.
class DebugLog {
 public:
  static constexpr size_t kCapacity = 500;

  // Never fails: with the lock poisoned the entry is dropped silently.
  void append(uint64_t timestamp_ms, std::string_view level, std::string message);
  Result<std::vector<DebugLogEntry>> entries();
  Status clear();

  PoisonableMutex& mutex() { return mutex_; }

 private:
  PoisonableMutex mutex_;
  std::deque<DebugLogEntry> entries_;
};

}  // namespace tavrik
