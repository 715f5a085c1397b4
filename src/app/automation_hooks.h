// SPDX-License-Identifier: GPL-3.0-or-later
// Where the test build driven by WebDriver differs from the installed app, in one seam: the
// window calls these at fixed points. automation_hooks.cpp, linked into tavrik-automation
// only, lets WebDriver in and reads the TAVRIK_TEST_* settings; no_automation.cpp, linked
// into tavrik, keeps the app's own behaviour and reads none.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/text_file.h"
#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::app::hooks {

// Whether this is the automation build: every process runs on its own (no single
// instance) and its view is controlled by automation.
bool automation_build();

// Runs first in run(), before any web context exists.
void prepare_process();

// The platform the window will use, before anything runs on it.
void adjust_platform(Platform& platform);

// How the web engine is set up, beyond WebKitGTK's defaults: no hardware acceleration. The
// page is a settings form with one small WebGL2 view, which still draws without it, and the
// whole app then takes about a third less memory and paints sooner. bench/memory.mjs
// compares the choices, connected and with the 3D view shown; the automation build takes
// them from TAVRIK_TEST_ENGINE ("accel=never|always|on-demand|default,cache=viewer|document|
// browser|default,pressure=MB,poll=S,trim,malloc=default"; "default" is WebKitGTK's or
// glibc's own) to compare them without
// rebuilding.
struct EngineTuning {
  std::optional<WebKitHardwareAccelerationPolicy> acceleration =
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  std::optional<WebKitCacheModel> cache_model;
  unsigned memory_limit_mb = 0;  // 0: WebKit's own memory-pressure settings
  double pressure_poll_s = 0;    // how often the web process checks it; 0: WebKit's own
  bool trim_after_load = false;  // hand freed heap back to the system once the page is up
  // The web processes' malloc keeps its default thresholds for mapping a large block on its
  // own and for handing the heap's free top back (see app_window.cpp).
  bool fixed_malloc_thresholds = true;
};
EngineTuning engine_tuning();

// The engine's context, page scripts and settings before the view is built on them;
// `view` gives the window's view once there is one.
void prepare_engine(WebKitWebContext* context, WebKitUserContentManager* content,
                    WebKitSettings* settings, const std::function<WebKitWebView*()>& view);

// The file a file request is answered with instead of showing a dialog: nullopt to show
// the dialog, an empty path for a cancelled one.
std::optional<std::optional<std::string>> file_dialog_answer(const FileRequest& request);

// Runs one command on the worker thread.
Result<Json> run_command(std::string_view name, const std::function<Result<Json>()>& run);

// Runs once the application is set up, just before its event loop.
void before_main_loop();

}  // namespace tavrik::app::hooks
