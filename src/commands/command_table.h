// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed table of named commands through which the page and tavrikctl reach the
// native side: JSON arguments in, a JSON result or a plain error string out.
#pragma once

#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/arg_decoding.h"

namespace tavrik {

class CommandTable {
 public:
  explicit CommandTable(std::vector<CommandEntry> entries);

  // Looks the name up, decodes the arguments in order and runs the command, which ends
  // early once `stop` is requested. Never throws: an exception escaping the command
  // becomes an error string. Recorded in the platform's trace when there is one.
  Result<Json> dispatch(AppState& state, std::string_view name, const Json& args,
                        std::stop_token stop = {}) const;

  const CommandEntry* find(std::string_view name) const;
  std::span<const CommandEntry> entries() const { return entries_; }

 private:
  Result<Json> run(AppState& state, std::string_view name, const Json& args,
                   std::stop_token stop) const;
  std::vector<CommandEntry> entries_;
};

// The application's command table.
const CommandTable& command_table();

}  // namespace tavrik
