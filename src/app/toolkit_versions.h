// SPDX-License-Identifier: GPL-3.0-or-later
// The GTK and WebKitGTK versions the app runs with (the libraries loaded, which may be newer
// than the ones it was built against), as lines of the diagnostics report. Included by the
// window source only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace tavrik::app {

inline std::vector<std::string> toolkit_version_lines() {
  const auto version = [](unsigned major, unsigned minor, unsigned micro) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
  };
  return {
      "GTK: " + version(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()),
      "WebKitGTK: " + version(webkit_get_major_version(), webkit_get_minor_version(),
                              webkit_get_micro_version()),
  };
}

}  // namespace tavrik::app
