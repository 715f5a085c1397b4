// SPDX-License-Identifier: GPL-3.0-or-later
// The installed app: no automation, no test settings; its window is window_no_automation.cpp.
#include <glib.h>

#include "app/automation_hooks.h"

namespace tavrik::app::hooks {

bool automation_build() { return false; }

const char* window_module_name() { return "tavrik-window"; }

void prepare_process() {
  // No remote inspector on the installed app: WebKit reads these when the first web
  // context is created, so they go before anything else.
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

bool fixed_web_process_malloc() { return true; }

void adjust_platform(Platform&) {}

Result<Json> run_command(std::string_view, const std::function<Result<Json>()>& run) {
  return run();
}

void before_main_loop() {}

}  // namespace tavrik::app::hooks
