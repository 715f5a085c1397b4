// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up milestones for measuring how fast the window comes up. Silent unless the
// environment has TAVRIK_TRACE_STARTUP=1; then each milestone is one line on stderr,
//   startup: <milestone> <milliseconds since the process started>
// Header only, without GTK, so that bench/'s reference window reports the same way.
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tavrik::app {

inline bool startup_trace_enabled() {
  static const bool kEnabled = [] {
    const char* value = std::getenv("TAVRIK_TRACE_STARTUP");
    return value && std::strcmp(value, "1") == 0;
  }();
  return kEnabled;
}

// Milliseconds since the kernel started this process (its start time in /proc/self/stat,
// in clock ticks since boot, against the boot-time clock); -1 when it cannot be read.
inline double ms_since_process_start() {
  FILE* file = std::fopen("/proc/self/stat", "r");
  if (!file) return -1;
  char buffer[1024];
  const size_t size = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[size] = '\0';
  // The command name may hold spaces and parentheses: fields count from the last ')'.
  const char* field = std::strrchr(buffer, ')');
  if (!field) return -1;
  // After ")": field 3 (state) onwards; the start time is field 22.
  for (int index = 2; index < 22 && field; ++index) field = std::strchr(field + 1, ' ');
  if (!field) return -1;
  const double start_ticks = std::strtod(field + 1, nullptr);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms =
      static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  return now_ms - start_ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline void trace_startup(const char* milestone) {
  if (!startup_trace_enabled()) return;
  std::fprintf(stderr, "startup: %s %.1f\n", milestone, ms_since_process_start());
  std::fflush(stderr);
}

// The body of an async script function that returns once the page has painted what it
// shows now: the first animation frame callback runs before that frame is drawn, the
// second only after it.
inline constexpr const char* kAfterNextPaintScript =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
    "return true;";

}  // namespace tavrik::app
