// SPDX-License-Identifier: GPL-3.0-or-later
// The window module's entry point (window_module.h): the table the application reaches the
// window through. The only symbol the module exports (window_module.map).
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app/app_window.h"
#include "app/window_module.h"

namespace tavrik::app {

namespace {

// The window's widgets and its view are gone, and with the view the web processes and the
// engine's caches of the page; what they freed of this process's heap goes back to the
// system. The engine's libraries stay mapped: their types are registered with GLib, which
// cannot take a type back, so the module is never unloaded.
void release_memory() { malloc_trim(0); }

std::string engine_version() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

constexpr WindowModule kModule{
    kWindowModuleAbi, TAVRIK_VERSION,     open_window,    present_window,
    follow_demo,      deliver_page_event, release_memory, engine_version,
};

}  // namespace

}  // namespace tavrik::app

extern "C" const tavrik::app::WindowModule* tavrik_window_module() { return &tavrik::app::kModule; }
