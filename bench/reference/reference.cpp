// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for tavrik's start-up and memory figures: an empty WebKitGTK window. One
// GTK window of tavrik's size with a web view in WebKitGTK's default settings, showing a
// small static page served from memory under a custom scheme. It reports the same
// start-up milestones as tavrik (TAVRIK_TRACE_STARTUP=1), measured the same way, and ends
// on SIGTERM or SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/startup_paint_trace.h"

namespace {

using tavrik::app::startup_trace_enabled;
using tavrik::app::trace_load_milestones;
using tavrik::app::trace_startup;

constexpr char kPage[] = R"HTML(<!doctype html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <title>Reference</title>
    <style>
      body { font-family: sans-serif; margin: 2rem; }
      h1 { font-size: 1.5rem; }
    </style>
  </head>
  <body>
    <h1>Reference page</h1>
    <p>An empty WebKitGTK window, for comparison.</p>
  </body>
</html>
)HTML";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  trace_startup("main");
  gtk_init(&argc, &argv);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "reference", serve,
                                         nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  if (startup_trace_enabled())
    g_signal_connect(view, "load-changed", G_CALLBACK(trace_load_milestones), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  for (int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(signal_number, G_SOURCE_FUNC(+[](gpointer) -> gboolean {
                        gtk_main_quit();
                        return G_SOURCE_REMOVE;
                      }),
                      nullptr);
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "reference://localhost/index.html");
  gtk_widget_show_all(window);
  trace_startup("window");
  gtk_main();
  return 0;
}
