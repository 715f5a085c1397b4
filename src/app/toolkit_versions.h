// SPDX-License-Identifier: GPL-3.0-or-later
// The GTK and WebKitGTK versions the app runs with (the libraries loaded, which may be newer
// than the ones it was built against), as lines of the diagnostics report. The web engine
// is in the window module (window_module.h): before a window loaded it, the line gives the
// version the app was built with. Included by the application source only.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrik::app {

// `engine_version`: the loaded web engine's, if a window loaded it.
inline std::vector<std::string> toolkit_version_lines(
    const std::optional<std::string>& engine_version) {
  const auto version = [](unsigned major, unsigned minor, unsigned micro) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
  };
  return {
      "GTK: " + version(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()),
      "WebKitGTK: " +
          (engine_version
               ? *engine_version
               : std::string(
                     "not loaded (no window opened yet; built with " TAVRIK_WEBKITGTK_VERSION ")")),
  };
}

}  // namespace tavrik::app
