// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_links.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace tavrik::app {

namespace {

// Opens a link with its default application, or asks the desktop's file manager over the session
// bus to show a file. The reveal path runs through two asynchronous steps, on_session_bus and then
// on_items_shown, and a failure in either falls back to opening the containing folder. A heap copy
// of the URI travels through the callbacks, each of which takes ownership on entry.
void launch_default(const char* uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
    g_printerr("tavrik: could not open %s: %s\n", uri, error ? error->message : "unknown error");
}

// Without a file manager that shows items, the folder holding the file is opened instead.
void open_containing_folder(const std::string& file_uri) {
  g_autoptr(GFile) file = g_file_new_for_uri(file_uri.c_str());
  g_autoptr(GFile) folder = g_file_get_parent(file);
  // A file system root has no parent, and then nothing is opened.
  if (folder) {
    g_autofree char* folder_uri = g_file_get_uri(folder);
    launch_default(folder_uri);
  }
}

void on_items_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Any failed call ends here, whether no such service exists or the 5000 ms ran out.
  if (!reply) open_containing_folder(*uri);
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
  if (!bus) {
    open_containing_folder(*uri);
    return;
  }
  // ^as reads a null-terminated array and copies the strings into the message.
  const gchar* items[] = {uri->c_str(), nullptr};
  // release() hands the URI on to on_items_shown, which frees it.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, on_items_shown, uri.release());
}

// Shows the file in the desktop's file manager, selected, without running anything.
void reveal_file(const std::string& file_uri) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, new std::string(file_uri));
}

}  // namespace

void follow_link(const ExternalLink& link) {
  if (link.kind == ExternalLink::Kind::kReveal) {
    reveal_file(link.target);
  } else {
    launch_default(link.target.c_str());
  }
}

}  // namespace tavrik::app
