// SPDX-License-Identifier: GPL-3.0-or-later
// The app's diagnostics report: the command table's `get_diagnostics`, with the lines only
// the app can know (the GTK and WebKitGTK versions it runs with) added to the report's
// system part ahead of the caller's own extra lines. The page calls the command as
// tavrikctl does; it cannot know those versions itself.
#pragma once

#include <string>
#include <vector>

#include "commands/command_table.h"

namespace tavrik::app {

// `base` with its `get_diagnostics` adding `app_lines`; every other command as it is.
CommandTable with_app_diagnostics(const CommandTable& base,
                                  const std::vector<std::string>& app_lines);

}  // namespace tavrik::app
