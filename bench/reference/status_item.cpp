// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for tavrik's status item: the background reference (background.cpp) holding
// a status item the common way, through libayatana-appindicator3, with a menu of three
// entries and a battery icon of the theme. Ends on SIGTERM or SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <csignal>
#include <initializer_list>

namespace {

void on_startup(GApplication* app, gpointer) {
  g_application_hold(app);
  GtkWidget* menu = gtk_menu_new();
  for (const char* label : {"Open", "Battery: 78 %, discharging", "Quit"}) {
    GtkWidget* entry = gtk_menu_item_new_with_label(label);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    gtk_widget_show(entry);
  }
  AppIndicator* indicator =
      app_indicator_new("io.github.tavrik.BenchReference", "battery-level-80-symbolic",
                        APP_INDICATOR_CATEGORY_HARDWARE);
  app_indicator_set_title(indicator, "reference");
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  g_object_set_data_full(G_OBJECT(app), "indicator", indicator, g_object_unref);
}

}  // namespace

int main() {
  GtkApplication* application =
      gtk_application_new("io.github.tavrik.BenchReference", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), nullptr);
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
