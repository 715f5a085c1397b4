// SPDX-License-Identifier: GPL-3.0-or-later
// The page's switches for tavrik on the desktop, as commands of the app's table:
// `get_desktop_settings` and `set_desktop_settings`, over the one settings store
// (desktop/settings_store.h). tavrikctl has no desktop session to set them for.
#pragma once

#include <functional>

#include "commands/command_table.h"
#include "desktop/settings_store.h"

namespace tavrik::app {

// `base` with the two commands. Both answer the settings as they now are,
// {"notifications": bool, "runInBackground": bool}, and `get_desktop_settings` adds
// "problem" when the settings file had to be replaced by the defaults. `changed` hears the
// settings after every set that wrote something (on the thread that runs the command).
CommandTable with_desktop_settings(const CommandTable& base, desktop::SettingsStore store,
                                   std::function<void(const desktop::DesktopSettings&)> changed);

}  // namespace tavrik::app
