// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_style.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

#include "app/color_scheme.h"

namespace tavrik::app {

namespace {

// Keeps GTK's dark-theme preference in step with the colour scheme of the Settings portal. The
// start saves GTK's own preference and asks for the session bus; once connected, on_bus subscribes
// to changes and reads the current value. Both answers go through color_scheme_from_portal into
// apply. They share one Follower, which carries the saved preference.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// What GTK preferred before the portal was heard (its settings.ini, GTK_THEME): a desktop
// without a preference gets that back.
struct Follower {
  gboolean own_preference = FALSE;
};

void apply(Follower& follower, ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Starts from the saved preference, so kNoPreference undoes an earlier dark or light. If GTK
  // began with FALSE, the sequence dark, no preference gives TRUE, then FALSE.
  gboolean dark = follower.own_preference;
  if (scheme == ColorScheme::kDark) dark = TRUE;
  if (scheme == ColorScheme::kLight) dark = FALSE;
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  // Set only on a real difference, which spares GTK a needless property notification.
  if (now != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  // The subscription filters on the first argument alone, the namespace, so changes to other
  // appearance keys arrive here as well.
  if (std::strcmp(space, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0) {
    // A value of an unexpected type gives nullopt and leaves the theme as it is.
    if (auto scheme = color_scheme_from_portal(value))
      apply(*static_cast<Follower*>(data), *scheme);
  }
  // The v in the format gave a new reference, unlike the two borrowed strings.
  g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // No portal, or one without the setting: the GTK theme decides.
    g_error_free(error);
    return;
  }
  // The call asked for the reply type (v), so a successful reply has this child.
  GVariant* value = g_variant_get_child_value(reply, 0);
  if (auto scheme = color_scheme_from_portal(value)) apply(*static_cast<Follower*>(data), *scheme);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_error_free(error);
    // Neither callback was registered, so nothing else holds the follower.
    delete static_cast<Follower*>(data);
    return;
  }
  // Subscribed before the read, so that no change falls between the two. The follower and
  // the connection live as long as the process.
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                     kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
                                     on_setting_changed, data, nullptr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, data);
}

}  // namespace

void follow_desktop_color_scheme() {
  auto* follower = new Follower;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &follower->own_preference, nullptr);
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, follower);
}

}  // namespace tavrik::app
