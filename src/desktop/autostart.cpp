// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/autostart.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "desktop/host_file.h"

namespace tavrik::desktop {

namespace {

// Turns the start after login on and off through a single desktop entry. set_autostart() writes or
// removes the file and autostart_enabled() reads the answer back from disk; both get its place
// from autostart_path(), and nothing is remembered between calls.
constexpr const char* kEntryName = "io.github.tavrik.Tavrik.desktop";

}  // namespace

std::string autostart_path(const std::string& config_dir) {
  return config_dir + "/autostart/" + kEntryName;
}

std::string autostart_entry() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=tavrik\n"
         "Comment=Keeps the mouse connected and its battery in view\n"
         "Exec=tavrik --background\n"
         "Icon=io.github.tavrik.Tavrik\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_enabled(const std::string& config_dir) {
  const std::string path = autostart_path(config_dir);
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return false;
  g_autoptr(GKeyFile) entry = g_key_file_new();
  // An entry that does not parse is still there: the session may well start it.
  if (!g_key_file_load_from_file(entry, path.c_str(), G_KEY_FILE_NONE, nullptr)) return true;
  // A missing or malformed Hidden key reads as false, so such an entry counts as enabled. The
  // entry written here has no Hidden key.
  return !g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN,
                                 nullptr);
}

Status set_autostart(const std::string& config_dir, bool enabled) {
  const std::string path = autostart_path(config_dir);
  if (!enabled) {
    if (g_remove(path.c_str()) != 0 && errno != ENOENT) {
      return fail("Could not remove " + path + ": " + std::strerror(errno));
    }
    return ok_status();
  }
  // The full entry is written even if one exists, so enabling also replaces an entry that was
  // hidden.
  return write_host_file(path, autostart_entry(), 0644);
}

}  // namespace tavrik::desktop
