// SPDX-License-Identifier: GPL-3.0-or-later
// The window and its web view showing the page, in the window module (window_module.h). The
// application (application.h) owns the commands, the mice and the bus; the window reaches
// them through its host.
#pragma once

#include <gtk/gtk.h>

#include "app/window_module.h"
#include "codecs/json.h"

namespace tavrik::app {

// The functions of the module's table (window_module.h).
AppWindow* open_window(GtkApplication* application, WindowHost host);
void present_window(AppWindow* window);
void follow_demo(AppWindow* window);
void deliver_page_event(AppWindow* window, const Json& event);

}  // namespace tavrik::app
