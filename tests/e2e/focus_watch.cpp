// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the focus changes the wlroots focus source reports, one line each,
// "focus<TAB>id<TAB>name" (an empty id: no application has the focus), after "ready" once it
// listens. Exits 3 when the source finds no compositor offering the toplevel list; runs
// until SIGTERM or SIGINT.
#include <glib-unix.h>
#include <glib.h>

#include <cstdio>

#include "desktop/focus_source.h"

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto source = tavrik::desktop::make_wlroots_focus_source(
      [](const auto& app) { std::printf("focus\t%s\t%s\n", app.id.c_str(), app.name.c_str()); });
  if (!source) {
    std::printf("no source\n");
    g_main_loop_unref(loop);
    return 3;
  }
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  std::printf("ready\n");
  g_main_loop_run(loop);
  source.reset();
  g_main_loop_unref(loop);
  return 0;
}
