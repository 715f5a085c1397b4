// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/hotplug.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tavrik {

namespace {

constexpr std::string_view kNodePrefix = "hidraw";

std::string node_path(std::string_view name) { return "/dev/" + std::string(name); }

// The mouse a node belongs to: discovery's probe group, the USB device above the node's
// interface, which every interface of one mouse shares.
const std::string& mouse_key(const DeviceSummary& device) { return device.probeGroup; }

}  // namespace

void to_json(Json& json, const HotplugEvent& event) {
  json = Json{{"event", event.kind == HotplugEvent::Kind::kAdded ? "added" : "removed"},
              {"node", event.device.path},
              {"model", event.device.supportedName},
              {"serial", optional_json(event.device.serial)},
              {"productId", event.device.productId},
              {"nodes", event.nodes}};
}

HotplugTracker::HotplugTracker(Seams seams) : seams_(std::move(seams)) {}

void HotplugTracker::start() {
  mice_.clear();
  pending_.clear();
  auto devices = seams_.discover();
  if (!devices) return;
  for (auto& device : *devices) {
    Mouse& mouse = mice_[mouse_key(device)];
    if (mouse.nodes.empty()) mouse.device = device;
    mouse.nodes.push_back(device.path);
  }
}

std::vector<HotplugEvent> HotplugTracker::node_appeared(std::string_view name, uint64_t now_ms) {
  if (!name.starts_with(kNodePrefix)) return {};
  const std::string path = node_path(name);
  for (const auto& [key, mouse] : mice_) {
    if (std::ranges::find(mouse.nodes, path) != mouse.nodes.end()) return {};
  }
  pending_[path] = Pending{now_ms, now_ms + kSettleMs};
  return {};
}

std::vector<HotplugEvent> HotplugTracker::node_vanished(std::string_view name, uint64_t) {
  if (!name.starts_with(kNodePrefix)) return {};
  const std::string path = node_path(name);
  pending_.erase(path);
  for (auto it = mice_.begin(); it != mice_.end(); ++it) {
    if (std::ranges::find(it->second.nodes, path) == it->second.nodes.end()) continue;
    // The first node to vanish takes the mouse with it: its other interfaces follow within
    // moments, and nothing may be sent to any of them any more.
    HotplugEvent event{HotplugEvent::Kind::kRemoved, std::move(it->second.device),
                       std::move(it->second.nodes)};
    mice_.erase(it);
    return {std::move(event)};
  }
  return {};
}

std::vector<HotplugEvent> HotplugTracker::tick(uint64_t now_ms) {
  const bool any_due = std::ranges::any_of(
      pending_, [now_ms](const auto& entry) { return entry.second.due_ms <= now_ms; });
  if (!any_due) return {};

  // Every waiting node is looked at once one is due: the interfaces of a mouse appear a
  // moment apart and belong in one event.
  auto devices = seams_.discover();
  std::map<std::string, Mouse> arrived;
  std::vector<std::string> arrival_order;
  for (auto it = pending_.begin(); it != pending_.end();) {
    Pending& pending = it->second;
    const std::string& path = it->first;
    const bool grace_left = now_ms - pending.appeared_ms < kAccessGraceMs;
    if (!devices) {
      // Discovery can fail while another device is half removed: look again shortly.
      if (grace_left) {
        pending.due_ms = now_ms + kRetryMs;
        ++it;
      } else {
        it = pending_.erase(it);
      }
      continue;
    }
    const auto found = std::ranges::find(*devices, path, &DeviceSummary::path);
    if (found == devices->end()) {
      // Not a supported mouse (the kernel lists a node in sysfs before creating it).
      it = pending_.erase(it);
      continue;
    }
    const int error = seams_.try_open(path);
    if ((error == EACCES || error == EPERM) && grace_left) {
      pending.due_ms = now_ms + kRetryMs;
      ++it;
      continue;
    }
    if (error == ENOENT) {  // gone again before it could be opened
      it = pending_.erase(it);
      continue;
    }
    const std::string key = mouse_key(*found);
    if (auto known = mice_.find(key); known != mice_.end()) {
      known->second.nodes.push_back(path);  // a late sibling of a mouse already reported
    } else {
      if (!arrived.contains(key)) arrival_order.push_back(key);
      arrived[key].nodes.push_back(path);
    }
    it = pending_.erase(it);
  }

  std::vector<HotplugEvent> events;
  for (const std::string& key : arrival_order) {
    Mouse& mouse = arrived[key];
    // Preferred node first: the order discovery gives.
    std::vector<std::string> ordered;
    for (const auto& device : *devices) {
      if (std::ranges::find(mouse.nodes, device.path) == mouse.nodes.end()) continue;
      if (ordered.empty()) mouse.device = device;
      ordered.push_back(device.path);
    }
    mouse.nodes = std::move(ordered);
    events.push_back({HotplugEvent::Kind::kAdded, mouse.device, mouse.nodes});
    mice_[key] = std::move(mouse);
  }
  return events;
}

std::optional<uint64_t> HotplugTracker::next_tick_ms() const {
  std::optional<uint64_t> next;
  for (const auto& [path, pending] : pending_) {
    if (!next || pending.due_ms < *next) next = pending.due_ms;
  }
  return next;
}

}  // namespace tavrik
