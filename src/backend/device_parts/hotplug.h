// SPDX-License-Identifier: GPL-3.0-or-later
// Following supported mice as they are plugged in and unplugged: the appearing and vanishing
// of /dev/hidraw* entries, fed in by a watcher, become one "added" or "removed" event per
// mouse. Pure apart from its two seams (discovery and a trial open); time is passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct HotplugEvent {
  enum class Kind { kAdded, kRemoved };
  Kind kind = Kind::kAdded;
  // The mouse's preferred node (the first of its nodes in discovery order) as discovery
  // described it when the mouse arrived.
  DeviceSummary device;
  // Every node of the mouse, preferred first.
  std::vector<std::string> nodes;
};
// {"event": "added"|"removed", "node", "model", "serial", "productId", "nodes"}.
void to_json(Json& json, const HotplugEvent& event);

class HotplugTracker {
 public:
  struct Seams {
    std::function<Result<std::vector<DeviceSummary>>()> discover;
    // Opens the node for reading and writing and closes it again: 0 or the errno.
    std::function<int(const std::string& path)> try_open;
  };

  // A node is looked at this long after it appears, so that the sibling interfaces of a
  // mouse, which appear a moment apart, arrive as one mouse.
  static constexpr uint64_t kSettleMs = 100;
  // Between two looks at a node that cannot be opened yet.
  static constexpr uint64_t kRetryMs = 100;
  // How long after its appearance a node refused with EACCES is tried again: udev sets the
  // node's ACL a moment after creating it. After that, the mouse is reported anyway and
  // connecting to it reports the permission error.
  static constexpr uint64_t kAccessGraceMs = 2000;

  explicit HotplugTracker(Seams seams);

  // Takes the mice present now as known, without events.
  void start();
  // A /dev entry appeared or vanished; `name` is its file name. Other names than hidraw*
  // are ignored.
  std::vector<HotplugEvent> node_appeared(std::string_view name, uint64_t now_ms);
  std::vector<HotplugEvent> node_vanished(std::string_view name, uint64_t now_ms);
  // Looks at the appeared nodes that are due.
  std::vector<HotplugEvent> tick(uint64_t now_ms);
  // When tick() has work next; nothing when no node is waiting.
  std::optional<uint64_t> next_tick_ms() const;

 private:
  struct Mouse {
    DeviceSummary device;
    std::vector<std::string> nodes;
  };
  struct Pending {
    uint64_t appeared_ms = 0;
    uint64_t due_ms = 0;
  };

  Seams seams_;
  std::map<std::string, Mouse> mice_;       // by USB device
  std::map<std::string, Pending> pending_;  // by node path
};

}  // namespace tavrik
