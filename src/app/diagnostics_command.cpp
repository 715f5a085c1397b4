// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/diagnostics_command.h"

#include <algorithm>
#include <utility>

namespace tavrik::app {

// Copies a command table and wraps the function of its get_diagnostics entry, leaving the base
// table as it was. A call reaches the wrapper first, which puts the app's lines before the
// caller's and passes the result to the wrapped function. The overload taking a fixed list turns
// it into a function and goes the same way.
CommandTable with_app_diagnostics(const CommandTable& base,
                                  const std::function<std::vector<std::string>()>& app_lines) {
  std::vector<CommandEntry> entries(base.entries().begin(), base.entries().end());
  for (auto& entry : entries) {
    if (entry.name != "get_diagnostics") continue;
    // inner is a copy taken before the assignment replaces entry.run; calling through entry.run
    // itself would make the wrapper call itself.
    entry.run = [inner = entry.run, app_lines](AppState& state, const Json& args,
                                               std::string_view name) {
      // Arguments that do not decode are left as they are, for the command to refuse them
      // with the positions the caller sent.
      const auto given = args.find("extraLines");
      if (given == args.end() || !given->is_array() ||
          !std::all_of(given->begin(), given->end(), [](const Json& l) { return l.is_string(); })) {
        return inner(state, args, name);
      }
      Json merged = Json::array();
      for (const auto& line : app_lines()) merged.push_back(line);
      for (const auto& line : *given) merged.push_back(line);
      // The caller's arguments are const, so the merged list goes into a copy that keeps the other
      // arguments.
      Json with_lines = args;
      with_lines["extraLines"] = std::move(merged);
      return inner(state, with_lines, name);
    };
  }
  return CommandTable(std::move(entries));
}

CommandTable with_app_diagnostics(const CommandTable& base,
                                  const std::vector<std::string>& app_lines) {
  return with_app_diagnostics(base, [app_lines] { return app_lines; });
}

}  // namespace tavrik::app
