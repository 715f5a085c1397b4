#include "backend/app_state.h"

#include <fcntl.h>

namespace tavrik {

Platform Platform::system() {
  Platform platform;
  platform.discover = [] { return discover_devices(); };
  platform.open_node = [](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
    TAVRIK_ASSIGN_OR_RETURN(auto fd, open_file(path, O_RDWR));
    return std::unique_ptr<ReportChannel>(std::make_unique<HidrawChannel>(std::move(fd)));
  };
  platform.clock = &system_clock();
  platform.host = HostPaths::system();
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
