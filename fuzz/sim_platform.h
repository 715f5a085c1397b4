// SPDX-License-Identifier: GPL-3.0-or-later
// The platform of the targets that run commands: one simulated wireless Basilisk V3 Pro
// listed at kNode, opened through the simulated mouse given, on the clock given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "backend/clock.h"
#include "simulator/sim_mouse.h"

namespace tavrik::fuzz {

inline constexpr const char* kNode = "/dev/hidraw0";

inline Platform simulated_platform(const std::shared_ptr<sim::SimulatedMouse>& mouse,
                                   Clock& clock) {
  Platform platform;
  platform.discover = [] {
    DeviceSummary s;
    s.path = kNode;
    s.vendorId = kRazerVendorId;
    s.productId = 0x00AB;
    s.productName = "Razer Basilisk V3 Pro";
    s.interfaceNumber = 0;
    s.supportedName = *supported_model_name(0x00AB);
    s.probeGroup = "/sys/devices/usb1/1-2";
    return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{s});
  };
  platform.open_node = [mouse](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
    if (path != kNode) return fail("No such file or directory");
    return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
  };
  platform.clock = &clock;
  return platform;
}

}  // namespace tavrik::fuzz
