// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/host_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

namespace tavrik::desktop {

// Creates the folder of `path`, which is all before its last '/', so the path must hold one, then
// lets GLib replace the file. The first step that fails ends the call.
Status write_host_file(const std::string& path, std::string_view text, int mode, bool durable) {
  const std::string directory = path.substr(0, path.rfind('/'));
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
    return fail("Could not create " + directory + ": " + std::strerror(errno));
  }
  auto flags = G_FILE_SET_CONTENTS_CONSISTENT;
  // Replacing the file as a whole needs no DURABLE; waiting for the disk is extra.
  if (durable) flags = static_cast<GFileSetContentsFlags>(flags | G_FILE_SET_CONTENTS_DURABLE);
  g_autoptr(GError) error = nullptr;
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()), flags,
                                mode, &error)) {
    return fail("Could not write " + path + ": " + error->message);
  }
  return ok_status();
}

}  // namespace tavrik::desktop
