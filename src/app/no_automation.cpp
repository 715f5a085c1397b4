// SPDX-License-Identifier: GPL-3.0-or-later
// The installed app: no automation, no test settings, the engine as the app sets it up.
#include <glib.h>

#include "app/automation_hooks.h"

namespace tavrik::app::hooks {

bool automation_build() { return false; }

void prepare_process() {
  // No remote inspector on the installed app: WebKit reads these when the first web
  // context is created, so they go before anything else.
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

void adjust_platform(Platform&) {}

EngineTuning engine_tuning() { return {}; }

void prepare_engine(WebKitWebContext*, WebKitUserContentManager*, WebKitSettings*,
                    const std::function<WebKitWebView*()>&) {}

std::optional<std::optional<std::string>> file_dialog_answer(const FileRequest&) {
  return std::nullopt;
}

Result<Json> run_command(std::string_view, const std::function<Result<Json>()>& run) {
  return run();
}

void before_main_loop() {}

}  // namespace tavrik::app::hooks
