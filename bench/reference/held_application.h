// SPDX-License-Identifier: GPL-3.0-or-later
// What the background yardsticks share: a GTK application under the reference's
// application id that holds itself without a window (owning that name on the session bus,
// as the background app does) and ends on SIGTERM or SIGINT.
#pragma once

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <initializer_list>

// Runs the application until a signal ends it; `on_startup`, when given, runs at its
// start-up, after the hold. Gives the exit status.
inline int run_held_application(void (*on_startup)(GApplication*, gpointer) = nullptr) {
  GtkApplication* application =
      gtk_application_new("io.github.tavrik.BenchReference", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "startup",
                   G_CALLBACK(+[](GApplication* app, gpointer) { g_application_hold(app); }),
                   nullptr);
  if (on_startup) g_signal_connect(application, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
  for (int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(signal_number, G_SOURCE_FUNC(+[](gpointer app) -> gboolean {
                        g_application_quit(G_APPLICATION(app));
                        return G_SOURCE_CONTINUE;
                      }),
                      application);
  }
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  g_object_unref(application);
  return status;
}
