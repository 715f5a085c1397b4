// SPDX-License-Identifier: GPL-3.0-or-later
// The boundary between the application and its window. The window, its web view and what
// only they use (the page's files and channels, the file dialogs, the desktop's style and
// links) are a module of their own, lib<name>.so (hooks::window_module_name()), which the
// application loads the first time a window is asked for (window_loader.h): a process that
// never shows a window never maps the web engine. The module's one exported symbol,
// tavrik_window_module, gives the table below; the application reaches the window only
// through it, and the window reaches the application only through its WindowHost.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

// As GTK declares it; this header needs no GTK.
// NOLINTNEXTLINE(modernize-use-using,bugprone-reserved-identifier): GTK's own declaration
typedef struct _GtkApplication GtkApplication;

namespace tavrik::app {

struct WindowHost {
  // Runs one of the page's commands; `reply` gets its answer once, on the main loop.
  std::function<void(std::string command, Json args,
                     std::function<void(const Result<Json>&)> reply)>
      submit;
  // Whether the commands talk to the demo's simulated mouse.
  std::function<bool()> demo;
  // The installed font families, for the page's first layout.
  std::function<std::vector<std::string>()> font_families;
  // Called when the window has been destroyed, its view and web processes with it.
  std::function<void()> closed;
};

class AppWindow;

// Changed with every change to the table or to the types it passes: the application refuses
// a module built with another (and one of another version).
inline constexpr unsigned kWindowModuleAbi = 1;
inline constexpr const char* kWindowModuleSymbol = "tavrik_window_module";

struct WindowModule {
  unsigned abi;         // kWindowModuleAbi as the module was built
  const char* version;  // the project's version as the module was built
  // Opens the window on `application` and loads the page. The window owns what this
  // returns; it lives until the window is destroyed, when `host.closed` is called.
  AppWindow* (*open_window)(GtkApplication* application, WindowHost host);
  void (*present_window)(AppWindow* window);
  // The window's title follows whether the demo is shown.
  void (*follow_demo)(AppWindow* window);
  // Hands one event to the page's listeners on its events channel, if it shows the app's page.
  void (*deliver_page_event)(AppWindow* window, const Json& event);
  // After the last window closed and the engine let go of its web processes: hands back to
  // the system the memory the window's code no longer uses.
  void (*release_memory)();
  // The web engine's version as loaded ("2.50.6"), for the diagnostics report.
  std::string (*engine_version)();
};

}  // namespace tavrik::app

// The module's entry point: its table, valid for the life of the process.
extern "C" const tavrik::app::WindowModule* tavrik_window_module();
