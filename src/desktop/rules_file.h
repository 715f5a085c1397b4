// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of profiles that follow the application, kept in a YAML file a person can edit:
// $XDG_CONFIG_HOME/tavrik/app-profiles.yaml. The app writes it atomically; a file it cannot
// use is refused with the line and the reason, and the rules are off until it is mended
// (the app never writes over it meanwhile, so nothing typed there is lost).
#pragma once

#include <string>
#include <string_view>

#include "codecs/result.h"
#include "desktop/app_rules.h"

namespace tavrik::desktop {

// The largest file read, and the most rules in it.
inline constexpr size_t kMaxRulesFileBytes = size_t{64} * 1024;
inline constexpr size_t kMaxRules = 256;
inline constexpr size_t kMaxAppIdBytes = 255;

// An application id a rule may name: 1 to kMaxAppIdBytes bytes, no control characters.
bool valid_app_id(std::string_view id);

// The rules of a file's text; the error reads "line N: reason" (line counted from 1).
Result<AppRules> parse_rules(std::string_view text);
// The text of the file for `rules`, which parse_rules reads back as they were.
std::string write_rules(const AppRules& rules);

struct LoadedRules {
  AppRules rules;
  // Why the file is refused ("~/.config/tavrik/app-profiles.yaml, line 3: ..."); empty when
  // it was read or is missing (no rules).
  std::string problem;
};

class RulesFile {
 public:
  // `config_dir`: the user's configuration directory ($XDG_CONFIG_HOME).
  explicit RulesFile(std::string config_dir) : config_dir_(std::move(config_dir)) {}
  std::string path() const;
  LoadedRules load() const;
  // Written atomically (a temporary file renamed over the old one), mode 0600.
  Status save(const AppRules& rules) const;

 private:
  std::string config_dir_;
};

}  // namespace tavrik::desktop
