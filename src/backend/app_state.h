// SPDX-License-Identifier: GPL-3.0-or-later
// The state every command shares: the device slot behind the device lock and the debug
// log, the platform seam through which it finds and opens nodes, and the frame each device
// command runs inside.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/clock.h"
#include "backend/debug_log.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/mouse_lock.h"
#include "backend/device_parts/report_channel.h"
#include "backend/device_parts/transport.h"
#include "backend/host_paths.h"
#include "backend/poisonable_mutex.h"
#include "codecs/result.h"

namespace tavrik {

class TraceRecorder;

// What the state needs from the outside world; tests substitute each piece.
struct Platform {
  std::function<Result<std::vector<DeviceSummary>>()> discover;
  std::function<Result<std::unique_ptr<ReportChannel>>(const std::string& path)> open_node;
  // The cross-process locks over all the nodes of one mouse; none where no other process
  // can reach the mouse (the demo, a replay, tests), and then nothing is locked.
  std::function<std::unique_ptr<NodeLocks>(const std::vector<std::string>& nodes)> lock_nodes;
  Clock* clock = nullptr;
  // An in-process simulated mouse (the demo): nothing reaches /sys or /dev.
  bool simulated = false;
  // Records discovery, nodes, reports and commands when a trace was asked for (set by
  // record_platform, which also wraps the two functions above).
  std::shared_ptr<TraceRecorder> trace;
  // Where the setup checks look for sysfs, /dev, /proc and the udev rules; nothing where
  // there is no such machine to look at (the demo, tests).
  std::optional<HostPaths> host;
  // Where files kept for the user go (the self-test's backups): the user's state directory
  // on this machine, a directory of its own for a replay; none (the demo, tests): they stay
  // in memory.
  std::optional<std::string> state_dir;

  // Where the system's discovery says which entries it skipped: the state that takes the
  // platform points it at its debug log (a "warn" line each).
  std::shared_ptr<DiscoveryWarning> discovery_warning = std::make_shared<DiscoveryWarning>();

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

  // The stop token of the command being run: its device exchanges and chunk loops end
  // early once a stop is requested (the app closing). Commands run one at a time, so one
  // token serves; StopTokenScope sets it for the length of a command.
  const std::stop_token& stop_token() const { return stop_token_; }

  // The mouse the app put into driver mode for a calibration and has not put back into
  // normal mode. Remembered per mouse, not per connection, so that connecting to that mouse
  // again keeps it, while a connection to another mouse or the demo first stops it, and so
  // does closing the app. Only touch it while holding device_mutex().
  std::optional<DeviceSummary>& driver_mode_mouse() { return driver_mode_mouse_; }

 private:
  friend class StopTokenScope;
  Platform platform_;
  std::stop_token stop_token_;
  std::shared_ptr<DebugLog> debug_log_ = std::make_shared<DebugLog>();
  PoisonableMutex device_mutex_;
  std::optional<ConnectedDevice> device_;
  std::optional<DeviceSummary> driver_mode_mouse_;
};

// Sets the state's stop token for as long as it lives.
class StopTokenScope {
 public:
  StopTokenScope(AppState& state, std::stop_token token)
      : state_(state), previous_(std::exchange(state.stop_token_, std::move(token))) {}
  ~StopTokenScope() { state_.stop_token_ = std::move(previous_); }
  StopTokenScope(const StopTokenScope&) = delete;
  StopTokenScope& operator=(const StopTokenScope&) = delete;

 private:
  AppState& state_;
  std::stop_token previous_;
};

// The lock of the mouse whose nodes are `nodes` (all of them), or none when the platform
// locks nothing.
std::shared_ptr<MouseLock> lock_of_mouse(const Platform& platform,
                                         const std::vector<DeviceSummary>& nodes);

// The device frame: takes the device lock, then the connected mouse's lock against other
// processes, and runs `work` with the connection, returning work's result, or
// `when_none()`'s when no device is connected.
template <class Work, class None>
auto with_device_or(AppState& state, None&& when_none, Work&& work)
    -> std::invoke_result_t<Work, ConnectedDevice&> {
  auto guard = state.device_mutex().lock();
  if (!guard) return fail("Device state lock was poisoned");
  auto& device = state.device_slot();
  if (!device) return std::forward<None>(when_none)();
  device->set_stop_token(state.stop_token());
  TAVRIK_ASSIGN_OR_RETURN(const auto hold, device->hold_mouse());
  return std::forward<Work>(work)(*device);
}

// The device-command frame: the device frame requiring a connection. Argument checks that
// need no device come before.
template <class Work>
auto with_device(AppState& state, Work&& work) -> std::invoke_result_t<Work, ConnectedDevice&> {
  return with_device_or(
      state, [] { return fail("No device is connected"); }, std::forward<Work>(work));
}

// Commands of the debug log.
Result<std::vector<DebugLogEntry>> get_debug_logs(AppState& state);
Result<std::nullptr_t> clear_debug_logs(AppState& state);

}  // namespace tavrik
