// SPDX-License-Identifier: GPL-3.0-or-later
// The files tavrik keeps on the host (its settings, its autostart entry, the rules of
// profiles that follow the application, the saved configuration of direct), written the
// one way: whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "codecs/result.h"

namespace tavrik::desktop {

// Writes `text` to `path` through a temporary file renamed over it, so that a reader never
// sees half of it, with `mode`; the folder is made first (0700) where it is missing.
// `durable` waits until the file is on the disk. Fails with "Could not create FOLDER: ..."
// or "Could not write PATH: ...".
Status write_host_file(const std::string& path, std::string_view text, int mode,
                       bool durable = false);

}  // namespace tavrik::desktop
