// SPDX-License-Identifier: GPL-3.0-or-later
// The app's diagnostics report: the command table's `get_diagnostics`, with the lines only
// the app can know (the GTK and WebKitGTK versions it runs with) added to the report's
// system part ahead of the caller's own extra lines. The page calls the command as
// tavrikctl does; it cannot know those versions itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/command_table.h"

namespace tavrik::app {

// `base` with its `get_diagnostics` adding the lines `app_lines` gives at each call (on the
// thread the command runs on); every other command as it is.
CommandTable with_app_diagnostics(const CommandTable& base,
                                  const std::function<std::vector<std::string>()>& app_lines);
// The same with lines fixed once.
CommandTable with_app_diagnostics(const CommandTable& base,
                                  const std::vector<std::string>& app_lines);

}  // namespace tavrik::app
