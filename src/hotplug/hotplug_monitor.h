// SPDX-License-Identifier: GPL-3.0-or-later
// The hotplug watcher: a GLib file monitor (inotify) on /dev that feeds the appearing and
// vanishing hidraw entries to a HotplugTracker, with timers for the tracker's looks. Works
// with udev and without it (the simulated mice), and never talks to a mouse. Runs on the
// thread-default main context of the thread that starts it; events arrive there.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend/device_parts/hotplug.h"
#include "codecs/result.h"

namespace tavrik {

class HotplugMonitor {
 public:
  using Listener = std::function<void(const HotplugEvent&)>;

  // Watches `dev_dir` for supported mice coming and going, with real discovery and real
  // trial opens. The mice present at the start are known and give no event.
  static Result<std::unique_ptr<HotplugMonitor>> start(Listener listener,
                                                       const std::string& dev_dir = "/dev");
  ~HotplugMonitor();
  HotplugMonitor(const HotplugMonitor&) = delete;
  HotplugMonitor& operator=(const HotplugMonitor&) = delete;

  struct Impl;

 private:
  explicit HotplugMonitor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrik
