// SPDX-License-Identifier: GPL-3.0-or-later
// Starting tavrik after login: an XDG autostart entry that runs it without a window. The
// entry's presence is the setting, so removing the file by hand turns it off.
#pragma once

#include <string>

#include "codecs/result.h"

namespace tavrik::desktop {

// The entry's file under a configuration directory (the user's $XDG_CONFIG_HOME).
std::string autostart_path(const std::string& config_dir);

// The entry as it is written.
std::string autostart_entry();

// Whether the session starts tavrik after login: the entry is there and not hidden (an entry
// with Hidden=true counts as deleted).
bool autostart_enabled(const std::string& config_dir);

// Writes the entry (atomically, creating the directory) or removes it. Removing an entry
// that is not there succeeds.
Status set_autostart(const std::string& config_dir, bool enabled);

}  // namespace tavrik::desktop
