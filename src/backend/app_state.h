// The state every command shares: the device slot behind the device lock and the debug
// log, the platform seam through which it finds and opens nodes, and the frame each device
// command runs inside.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/clock.h"
#include "backend/debug_log.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/report_channel.h"
#include "backend/device_parts/transport.h"
#include "backend/poisonable_mutex.h"
#include "backend/result.h"

namespace tavrik {

// What the state needs from the outside world; tests substitute each piece.
struct Platform {
  std::function<Result<std::vector<DeviceSummary>>()> discover;
  std::function<Result<std::unique_ptr<ReportChannel>>(const std::string& path)> open_node;
  Clock* clock = nullptr;
  // An in-process simulated mouse (the demo): nothing reaches /sys or /dev.
  bool simulated = false;

  // Real sysfs discovery, real hidraw nodes, the system clock.
  static Platform system();
};

class AppState {
 public:
  explicit AppState(Platform platform = Platform::system());

  const std::shared_ptr<DebugLog>& debug_log() const { return debug_log_; }
  PoisonableMutex& device_mutex() { return device_mutex_; }
  // The device slot; only touch it while holding device_mutex().
  std::optional<ConnectedDevice>& device_slot() { return device_; }
  Platform& platform() { return platform_; }

 private:
  Platform platform_;
  std::shared_ptr<DebugLog> debug_log_ = std::make_shared<DebugLog>();
  PoisonableMutex device_mutex_;
  std::optional<ConnectedDevice> device_;
};

// The device-command frame: takes the device lock, requires a connection and runs `work`
// with it, returning work's result. Argument checks that need no device come before.
template <class Work>
auto with_device(AppState& state, Work&& work) -> std::invoke_result_t<Work, ConnectedDevice&> {
  auto guard = state.device_mutex().lock();
  if (!guard) return fail("Device state lock was poisoned");
  auto& device = state.device_slot();
  if (!device) return fail("No device is connected");
  return std::forward<Work>(work)(*device);
}

// Commands of the debug log.
Result<std::vector<DebugLogEntry>> get_debug_logs(AppState& state);
Result<std::nullptr_t> clear_debug_logs(AppState& state);

}  // namespace tavrik
