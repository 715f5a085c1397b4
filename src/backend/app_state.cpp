// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/app_state.h"

#include <fcntl.h>

#include <cstdlib>
#include <string>

namespace tavrik {

namespace {

// $XDG_STATE_HOME/tavrik, or ~/.local/state/tavrik without it.
std::string user_state_dir() {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  // An empty or relative XDG_STATE_HOME counts as unset, so "state" falls through to HOME while
  // "/data/state" gives "/data/state/tavrik".
  if (state_home && state_home[0] == '/') return std::string(state_home) + "/tavrik";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "") + "/.local/state/tavrik";
}

}  // namespace

Platform Platform::system() {
  Platform platform;
  // The lambda holds the same shared DiscoveryWarning as the platform, not a copy of its callback.
  // It is still empty here; the AppState constructor fills it later, and discovery then sees the
  // new callback even though the platform has been moved.
  platform.discover = [warning = platform.discovery_warning] {
    return discover_devices([&warning](const std::string& message) {
      if (*warning) (*warning)(message);
    });
  };
  platform.open_node = [](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
    TAVRIK_ASSIGN_OR_RETURN(auto fd, open_file(path, O_RDWR));
    return std::unique_ptr<ReportChannel>(std::make_unique<HidrawChannel>(std::move(fd)));
  };
  platform.lock_nodes = [](const std::vector<std::string>& nodes) {
    return open_flock_node_locks(nodes, "/proc");
  };
  platform.clock = &system_clock();
  platform.host = HostPaths::system();
  platform.state_dir = user_state_dir();
  return platform;
}

AppState::AppState(Platform platform) : platform_(std::move(platform)) {
  // Must come before the warning callback below, which captures this pointer and calls it
  // unchecked.
  if (!platform_.clock) platform_.clock = &system_clock();
  // The callback sits in an object that copies of the platform share, so it can outlive this
  // state. The weak pointer keeps it from prolonging the log's life; once the log is gone,
  // warnings are dropped.
  if (platform_.discovery_warning) {
    *platform_.discovery_warning = [log = std::weak_ptr<DebugLog>(debug_log_),
                                    clock = platform_.clock](const std::string& message) {
      if (auto held = log.lock()) held->append(clock->wall_ms(), "warn", message);
    };
  }
}

std::shared_ptr<MouseLock> lock_of_mouse(const Platform& platform,
                                         const std::vector<DeviceSummary>& nodes) {
  // A null result means nothing to lock, not a failed lock.
  if (!platform.lock_nodes) return nullptr;
  std::vector<std::string> paths;
  paths.reserve(nodes.size());
  for (const auto& node : nodes) paths.push_back(node.path);
  return std::make_shared<MouseLock>(platform.lock_nodes(paths));
}

Result<std::vector<DebugLogEntry>> get_debug_logs(AppState& state) {
  return state.debug_log()->entries();
}

Result<std::nullptr_t> clear_debug_logs(AppState& state) {
  TAVRIK_RETURN_IF_ERROR(state.debug_log()->clear());
  return nullptr;
}

}  // namespace tavrik
