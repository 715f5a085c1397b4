// SPDX-License-Identifier: GPL-3.0-or-later
// The installed app's window: no automation, no test settings, the engine as the app sets
// it up.
#include "app/window_hooks.h"

namespace tavrik::app::hooks {

bool view_controlled_by_automation() { return false; }

EngineTuning engine_tuning() { return {}; }

void prepare_engine(WebKitWebContext*, WebKitUserContentManager*, WebKitSettings*,
                    const std::function<WebKitWebView*()>&) {}

std::optional<std::optional<std::string>> file_dialog_answer(const FileRequest&) {
  return std::nullopt;
}

}  // namespace tavrik::app::hooks
