// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/settings_store.h"

#include <gio/gio.h>

#include "desktop/autostart.h"
#include "desktop/host_file.h"

namespace tavrik::desktop {

namespace {

// Keeps the notifications switch in a key file and leaves the other setting to the autostart
// entry. load reads both and replaces an unusable key file by the defaults, while
// set_notifications reads the file, changes one key and writes it back. The store remembers only
// the directory, so each call starts from what is on the disk.
constexpr const char* kGroup = "desktop";
constexpr const char* kNotificationsKey = "notifications";

Status save(const std::string& path, GKeyFile* file) {
  gsize length = 0;
  g_autofree gchar* text = g_key_file_to_data(file, &length, nullptr);
  return write_host_file(path, std::string_view(text, length), 0600);
}

// The key file as it is, or an empty one when it is missing; an error when it cannot be used.
Result<GKeyFile*> read_file(const std::string& path) {
  // On success the caller owns the key file and has to free it; only the failing path frees it
  // here.
  GKeyFile* file = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error) ||
      g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
    return file;
  }
  g_key_file_free(file);
  return fail(error->message);
}

}  // namespace

std::string SettingsStore::settings_path() const { return config_dir_ + "/tavrik/settings.ini"; }

LoadedSettings SettingsStore::load() const {
  LoadedSettings loaded;
  // Does not depend on the key file, so it holds its value even when that file is refused below.
  loaded.settings.run_in_background = autostart_enabled(config_dir_);
  const std::string path = settings_path();
  auto file = read_file(path);
  std::string problem;
  if (file) {
    g_autoptr(GError) error = nullptr;
    const gboolean value = g_key_file_get_boolean(*file, kGroup, kNotificationsKey, &error);
    // A missing group or key is no problem and leaves the default, true; a value that is no
    // boolean, such as `notifications=maybe`, is one.
    if (!error) {
      loaded.settings.notifications = value;
    } else if (!g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND) &&
               !g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND)) {
      problem = error->message;
    }
    g_key_file_free(*file);
  } else {
    problem = file.error();
  }
  if (problem.empty()) return loaded;
  loaded.problem = "The settings file " + path + " could not be read (" + problem +
                   "); it was replaced by the defaults";
  // Starts from an empty key file, so nothing of the refused one is carried over.
  g_autoptr(GKeyFile) defaults = g_key_file_new();
  g_key_file_set_boolean(defaults, kGroup, kNotificationsKey, DesktopSettings{}.notifications);
  if (auto saved = save(path, defaults); !saved) {
    loaded.problem = "The settings file " + path + " could not be read (" + problem +
                     "), and the defaults could not replace it: " + saved.error();
  }
  return loaded;
}

Status SettingsStore::set_notifications(bool enabled) const {
  const std::string path = settings_path();
  auto read = read_file(path);
  // A file that cannot be used is replaced, as loading it would.
  GKeyFile* file = read ? *read : g_key_file_new();
  g_key_file_set_boolean(file, kGroup, kNotificationsKey, enabled);
  auto saved = save(path, file);
  // Reached whether the save worked or not, as `file` belongs to this function in both cases
  // above.
  g_key_file_free(file);
  return saved;
}

Status SettingsStore::set_run_in_background(bool enabled) const {
  return set_autostart(config_dir_, enabled);
}

}  // namespace tavrik::desktop
