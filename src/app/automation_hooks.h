// SPDX-License-Identifier: GPL-3.0-or-later
// Where the test build driven by WebDriver differs from the installed app in the process
// itself, in one seam: the application calls these at fixed points. automation_hooks.cpp,
// linked into tavrik-automation only, reads the TAVRIK_TEST_* settings; no_automation.cpp,
// linked into tavrik, keeps the app's own behaviour and reads none. What differs in the
// window and its web view is window_hooks.h, in the window module each build loads.
#pragma once

#include <functional>
#include <string_view>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::app::hooks {

// Whether this is the automation build: every process runs on its own (no single
// instance) and its view is controlled by automation.
bool automation_build();

// The window module this build loads when a window is asked for (window_module.h): its
// file is lib<name>.so.
const char* window_module_name();

// Runs first in run(), before any web context exists.
void prepare_process();

// Whether the web processes get glibc's malloc thresholds fixed at its defaults
// (application.cpp); the automation build can leave them to glibc to compare.
bool fixed_web_process_malloc();

// The platform the window will use, before anything runs on it.
void adjust_platform(Platform& platform);

// Runs one command on the worker thread.
Result<Json> run_command(std::string_view name, const std::function<Result<Json>()>& run);

// Runs once the application is set up, just before its event loop.
void before_main_loop();

}  // namespace tavrik::app::hooks
