// SPDX-License-Identifier: GPL-3.0-or-later
// The window and its web view showing the page. The application (application.h) owns the
// commands, the mice and the bus; the window reaches them through its host.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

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

// Sets what the web processes a window starts inherit from this process's environment. Call
// it once, before any other thread runs: the environment is not safe to change later.
void prepare_web_process_environment();

// Opens the window on `application` and loads the page. The window owns what this returns;
// it lives until the window is destroyed, when `host.closed` is called.
AppWindow* open_window(GtkApplication* application, WindowHost host);
void present_window(AppWindow* window);
// The window's title follows whether the demo is shown.
void follow_demo(AppWindow* window);
// Hands one event to the page's listeners on its events channel, if it shows the app's page.
void deliver_page_event(AppWindow* window, const Json& event);

}  // namespace tavrik::app
