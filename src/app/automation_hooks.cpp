// SPDX-License-Identifier: GPL-3.0-or-later
// The test build driven by WebKitWebDriver, in the process: every session its own process,
// the TAVRIK_TEST_* settings the end-to-end tests and the benchmarks use, and the timing
// probes. Linked into tavrik-automation only; its window is window_automation_hooks.cpp.
#include <glib.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "app/automation_hooks.h"
#include "app/main_loop_probe.h"

namespace tavrik::app::hooks {

bool automation_build() { return true; }

const char* window_module_name() { return "tavrik-window-automation"; }

void prepare_process() {}

// TAVRIK_TEST_ENGINE's "malloc=default" (window_hooks.h) leaves glibc's own thresholds.
bool fixed_web_process_malloc() {
  const char* text = g_getenv("TAVRIK_TEST_ENGINE");
  std::istringstream items(text ? text : "");
  for (std::string item; std::getline(items, item, ',');) {
    if (item == "malloc=default") return false;
  }
  return true;
}

void adjust_platform(Platform& platform) {
  // Lets the end-to-end tests see the empty state without root or a simulated sysfs.
  if (g_getenv("TAVRIK_TEST_NO_MICE") && !platform.simulated) {
    platform.discover = [] {
      return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{});
    };
  }
}

Result<Json> run_command(std::string_view name, const std::function<Result<Json>()>& run) {
  const auto started = std::chrono::steady_clock::now();
  auto result = run();
  if (probe::command_times_wanted()) {
    probe::report_command(name, std::chrono::steady_clock::now() - started);
  }
  return result;
}

void before_main_loop() { probe::start_main_loop_probe(); }

}  // namespace tavrik::app::hooks
