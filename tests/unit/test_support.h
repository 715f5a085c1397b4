// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixtures: a fake clock that never sleeps, and an AppState connected to a
// simulated mouse. No test here ever touches a real device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/app_state.h"
#include "backend/clock.h"
#include "codecs/hex_text.h"
#include "codecs/value_maps.h"
#include "commands/command_table.h"
#include "simulator/sim_mouse.h"

namespace tavrik::testing {

// Bytes written as hex text, white space allowed: hex("00 0190") is {0x00, 0x01, 0x90}.
inline std::vector<uint8_t> hex(std::string_view text) { return parse_hex_bytes(text).value(); }

// Records every sleep and advances its wall clock by it; `on_sleep`, when set, runs at each
// sleep (a test's way to act while a command waits).
class FakeClock final : public Clock {
 public:
  uint64_t now_ms = 1'700'000'000'000;
  std::vector<uint32_t> sleeps;
  std::function<void()> on_sleep;
  uint64_t wall_ms() override { return now_ms; }
  void sleep_ms(uint32_t ms) override {
    sleeps.push_back(ms);
    now_ms += ms;
    if (on_sleep) on_sleep();
  }
  uint64_t total_sleep_ms() const {
    uint64_t total = 0;
    for (auto s : sleeps) total += s;
    return total;
  }
};

// A platform that finds nothing and opens nothing, so that a test can never reach a
// real device by accident.
inline Platform isolated_platform(Clock& clock) {
  Platform platform;
  platform.discover = [] {
    return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{});
  };
  platform.open_node = [](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
    return fail("test platform refuses to open " + path);
  };
  platform.clock = &clock;
  return platform;
}

inline DeviceSummary sim_summary(uint16_t product_id = 0x00AB, std::string path = "/dev/hidraw7") {
  DeviceSummary s;
  s.path = std::move(path);
  s.vendorId = kRazerVendorId;
  s.productId = product_id;
  s.productName = "Razer Basilisk V3 Pro";
  s.manufacturer = "Razer";
  s.interfaceNumber = 0;
  s.supportedName = supported_model_name(product_id).value_or("?");
  s.probeGroup = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";
  return s;
}

// An AppState whose device slot holds a connection to one simulated mouse.
struct SimulatedSetup {
  explicit SimulatedSetup(uint16_t product_id = 0x00AB)
      : mouse(std::make_shared<sim::SimulatedMouse>(product_id)), state(isolated_platform(clock)) {
    connect();
  }
  // Puts a fresh connection to `mouse` in the slot.
  void connect() {
    auto guard = state.device_mutex().lock();
    state.device_slot().emplace(sim_summary(mouse->state().product_id), state.debug_log(),
                                std::make_unique<sim::SimChannel>(mouse), clock);
  }
  ConnectedDevice& device() { return *state.device_slot(); }
  Result<Json> call(std::string_view name, const Json& args = Json::object(),
                    std::stop_token stop = {}) {
    return command_table().dispatch(state, name, args, std::move(stop));
  }
  // The command codes the mouse has received, in order.
  std::vector<uint16_t> commands_sent() const {
    std::vector<uint16_t> codes;
    for (const auto& r : mouse->requests()) codes.push_back(r.command);
    return codes;
  }
  std::vector<DebugLogEntry> log() { return state.debug_log()->entries().value(); }

  FakeClock clock;
  std::shared_ptr<sim::SimulatedMouse> mouse;
  AppState state;
};

// Checks that `command` with `args` is refused with `error` before any report reaches a
// connected mouse, and that with nothing connected it answers `unconnected_error`.
inline void expect_refused_before_sending(std::string_view command, const Json& args,
                                          const std::string& error,
                                          const std::string& unconnected_error) {
  SimulatedSetup connected;
  auto answer = connected.call(command, args);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), error);
  EXPECT_TRUE(connected.mouse->requests().empty());

  FakeClock clock;
  AppState unconnected(isolated_platform(clock));
  auto without_device = command_table().dispatch(unconnected, command, args);
  ASSERT_FALSE(without_device);
  EXPECT_EQ(without_device.error(), unconnected_error);
}

}  // namespace tavrik::testing
