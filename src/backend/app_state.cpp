#include "backend/app_state.h"

#include <exception>

namespace tavrik {

PoisonableMutex::Guard::Guard(PoisonableMutex& owner)
    : owner_(&owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

PoisonableMutex::Guard::~Guard() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    owner_->poisoned_ = true;
  }
}

std::optional<PoisonableMutex::Guard> PoisonableMutex::lock() {
  Guard guard(*this);
  if (poisoned_) return std::nullopt;  // the guard releases the lock on return
  return std::optional<Guard>(std::move(guard));
}

bool PoisonableMutex::poisoned() const {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

void to_json(Json& json, const DebugLogEntry& entry) {
  json =
      Json{{"timestampMs", entry.timestampMs}, {"level", entry.level}, {"message", entry.message}};
}

void DebugLog::append(uint64_t timestamp_ms, std::string_view level, std::string message) {
  auto guard = mutex_.lock();
  if (!guard) return;
  entries_.push_back({timestamp_ms, std::string(level), std::move(message)});
  if (entries_.size() > kCapacity) {
    entries_.erase(entries_.begin(), entries_.begin() + (entries_.size() - kCapacity));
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

ConnectedDevice::ConnectedDevice(DeviceSummary summary, std::shared_ptr<DebugLog> log,
                                 std::unique_ptr<ReportChannel> channel, Clock& clock)
    : summary_(std::move(summary)),
      log_(std::move(log)),
      channel_(std::move(channel)),
      clock_(&clock) {}

void ConnectedDevice::append_log(std::string_view level, std::string message) {
  log_->append(clock_->wall_ms(), level, std::move(message));
}

Platform Platform::system() {
  Platform platform;
  platform.discover = [] { return discover_devices(); };
  platform.open_node = [](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
    TAVRIK_ASSIGN_OR_RETURN(auto fd, open_read_write(path));
    return std::unique_ptr<ReportChannel>(std::make_unique<HidrawChannel>(std::move(fd)));
  };
  platform.clock = &system_clock();
  return platform;
}

AppState::AppState(Platform platform) : platform_(std::move(platform)) {
  if (!platform_.clock) platform_.clock = &system_clock();
}

Result<std::vector<DebugLogEntry>> get_debug_logs(AppState& state) {
  return state.debug_log()->entries();
}

Result<std::nullptr_t> clear_debug_logs(AppState& state) {
  TAVRIK_RETURN_IF_ERROR(state.debug_log()->clear());
  return nullptr;
}

}  // namespace tavrik
