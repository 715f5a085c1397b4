// The state every command shares: the device slot behind the device lock, the debug log
// behind the log lock, and the frame each device command runs inside.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "backend/clock.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/report_channel.h"
#include "backend/json.h"
#include "backend/result.h"

namespace tavrik {

// A mutex that becomes unusable for good when a holder unwinds with an exception, so that
// state left half-updated by an internal fault is never used again.
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner);
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the lock; gives nothing (and holds nothing) once the mutex is poisoned.
  std::optional<Guard> lock();
  bool poisoned() const;

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
};

struct DebugLogEntry {
  uint64_t timestampMs = 0;
  std::string level;  // "tx", "rx", "info", "warn" or "error"
  std::string message;
};
void to_json(Json& json, const DebugLogEntry& entry);

// The application-wide in-memory log, oldest entry first, bounded to kCapacity entries.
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

// The 80 response argument bytes of one exchange.
using Response = std::array<uint8_t, 80>;

// One open hidraw node (or a stand-in channel). Owns its channel and therefore its
// descriptor; not copyable.
class ConnectedDevice {
 public:
  ConnectedDevice(DeviceSummary summary, std::shared_ptr<DebugLog> log,
                  std::unique_ptr<ReportChannel> channel, Clock& clock);
  ConnectedDevice(ConnectedDevice&&) noexcept = default;
  ConnectedDevice& operator=(ConnectedDevice&&) noexcept = default;
  ConnectedDevice(const ConnectedDevice&) = delete;
  ConnectedDevice& operator=(const ConnectedDevice&) = delete;

  const DeviceSummary& summary() const { return summary_; }
  ReportChannel& channel() { return *channel_; }

  // One request/response exchange: at most 80 argument bytes, a poll budget of
  // 15 * (wait_power + 1) reads. Every report and outcome is logged.
  Result<Response> sr_with(uint16_t command, std::span<const uint8_t> args, uint8_t wait_power);
  Result<Response> sr_with(uint16_t command, std::initializer_list<uint8_t> args,
                           uint8_t wait_power = 0) {
    return sr_with(command, std::span<const uint8_t>(args.begin(), args.size()), wait_power);
  }

  void append_log(std::string_view level, std::string message);
  Clock& clock() { return *clock_; }

 private:
  DeviceSummary summary_;
  std::shared_ptr<DebugLog> log_;
  std::unique_ptr<ReportChannel> channel_;
  Clock* clock_;
};

// What the state needs from the outside world; tests substitute each piece.
struct Platform {
  std::function<Result<std::vector<DeviceSummary>>()> discover;
  std::function<Result<std::unique_ptr<ReportChannel>>(const std::string& path)> open_node;
  Clock* clock = nullptr;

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
