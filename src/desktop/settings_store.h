// SPDX-License-Identifier: GPL-3.0-or-later
// The page's settings of tavrik on the desktop, in one place: whether the battery's
// notifications are shown (a key file under $XDG_CONFIG_HOME/tavrik/, which needs no schema
// installed) and whether tavrik starts after login (the autostart entry's presence,
// autostart.h). Nothing else keeps either.
#pragma once

#include <string>

#include "codecs/result.h"

namespace tavrik::desktop {

struct DesktopSettings {
  bool notifications = true;
  bool run_in_background = false;

  bool operator==(const DesktopSettings&) const = default;
};

struct LoadedSettings {
  DesktopSettings settings;
  // Why the settings file could not be used, when it could not: it has been replaced by the
  // defaults. Empty otherwise (a missing file is the defaults, no problem).
  std::string problem;
};

class SettingsStore {
 public:
  // `config_dir`: the user's configuration directory ($XDG_CONFIG_HOME).
  explicit SettingsStore(std::string config_dir) : config_dir_(std::move(config_dir)) {}

  std::string settings_path() const;

  // Never fails: a corrupt file is reported in `problem` and replaced by the defaults.
  LoadedSettings load() const;

  // Each written at once; the key file atomically, keeping what else it holds.
  Status set_notifications(bool enabled) const;
  Status set_run_in_background(bool enabled) const;

 private:
  std::string config_dir_;
};

}  // namespace tavrik::desktop
