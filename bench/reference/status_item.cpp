// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for tavrik's status item: the background reference (background.cpp) holding
// a status item the common way, through libayatana-appindicator3, with a menu of three
// entries and a battery icon of the theme. Ends on SIGTERM or SIGINT.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <initializer_list>

#include "held_application.h"

namespace {

void on_startup(GApplication* app, gpointer) {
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

int main() { return run_held_application(on_startup); }
