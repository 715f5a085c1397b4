// SPDX-License-Identifier: GPL-3.0-or-later
// Where the test build driven by WebDriver differs from the installed app in the window and
// its web view, in one seam: the window calls these at fixed points. Each build loads a
// window module of its own (window_module.h): window_automation_hooks.cpp, in the automation
// build's module only, lets WebDriver in and reads the TAVRIK_TEST_* settings;
// window_no_automation.cpp, in the installed module, keeps the app's own behaviour and reads
// none.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "app/text_file.h"

namespace tavrik::app::hooks {

// Whether the view is controlled by automation (the automation build's).
bool view_controlled_by_automation();

// How the web engine is set up, beyond WebKitGTK's defaults: no hardware acceleration. The
// page is a settings form with one small WebGL2 view, which still draws without it, and the
// whole app then takes about a third less memory and paints sooner. bench/memory.mjs
// compares the choices, connected and with the 3D view shown; the automation build takes
// them from TAVRIK_TEST_ENGINE ("accel=never|always|on-demand|default,cache=viewer|document|
// browser|default,pressure=MB,poll=S,trim,malloc=default"; "default" is WebKitGTK's or
// glibc's own; malloc= is read by the process at its start, automation_hooks.h) to compare
// them without rebuilding.
struct EngineTuning {
  std::optional<WebKitHardwareAccelerationPolicy> acceleration =
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  std::optional<WebKitCacheModel> cache_model;
  unsigned memory_limit_mb = 0;  // 0: WebKit's own memory-pressure settings
  double pressure_poll_s = 0;    // how often the web process checks it; 0: WebKit's own
  bool trim_after_load = false;  // hand freed heap back to the system once the page is up
};
EngineTuning engine_tuning();

// The engine's context, page scripts and settings before the view is built on them;
// `view` gives the window's view once there is one.
void prepare_engine(WebKitWebContext* context, WebKitUserContentManager* content,
                    WebKitSettings* settings, const std::function<WebKitWebView*()>& view);

// The file a file request is answered with instead of showing a dialog: nullopt to show
// the dialog, an empty path for a cancelled one.
std::optional<std::optional<std::string>> file_dialog_answer(const FileRequest& request);

}  // namespace tavrik::app::hooks
