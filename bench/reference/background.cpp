// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for tavrik's background figures: a GTK application that holds itself
// without a window and owns a name on the session bus (its application id), as the
// background app does, and does nothing else. Ends on SIGTERM or SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <initializer_list>

int main() {
  GtkApplication* application =
      gtk_application_new("io.github.tavrik.BenchReference", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "startup",
                   G_CALLBACK(+[](GApplication* app, gpointer) { g_application_hold(app); }),
                   nullptr);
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
