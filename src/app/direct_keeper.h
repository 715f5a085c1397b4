// SPDX-License-Identifier: GPL-3.0-or-later
// Direct holding a stored profile's configuration for a while, and its own again after:
// before the first change, direct's own configuration is saved, in memory and in a file on
// the host (so that a run ending without putting it back, by a crash or an unplugged mouse,
// puts it back at the next connection to that mouse). What it read and wrote is remembered,
// so that a later change reads nothing again, until forget_cache() says that something
// else may have changed the mouse. Used on the command worker only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "backend/app_state.h"
#include "backend/profile_bundle.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::app {

// Saved configurations of direct, one file per mouse (by its serial) under `state_dir`
// ($XDG_STATE_HOME/tavrik/), each written atomically.
class SavedDirectFiles {
 public:
  explicit SavedDirectFiles(std::string state_dir) : state_dir_(std::move(state_dir)) {}
  std::string path(const std::string& serial) const;
  // nullopt when there is none; an error when there is one that cannot be read.
  Result<std::optional<ProfileConfigBundle>> load(const std::string& serial) const;
  Status save(const std::string& serial, const ProfileConfigBundle& bundle) const;
  Status remove(const std::string& serial) const;

 private:
  std::string state_dir_;
};

class DirectKeeper {
 public:
  explicit DirectKeeper(SavedDirectFiles files) : files_(std::move(files)) {}

  // Gives direct the configuration of stored profile `profile`, or (nullopt) its own back.
  // Answers {"held": profile or null, "writes": settings written}.
  Result<Json> hold(AppState& state, const std::optional<std::string>& profile);
  // After a connection: direct left holding another profile's configuration by an earlier
  // run (or before the mouse was unplugged) gets its own back. True when it did.
  Result<bool> recover(AppState& state);
  // Something else may have changed the mouse: what this keeper remembers of its
  // configurations is read again when next needed.
  void forget_cache();
  // Whether direct holds something other than its own (as far as this process knows).
  bool holding() const { return saved_.has_value(); }
  const std::optional<std::string>& held() const { return held_; }

 private:
  Result<ProfileConfigBundle> live(AppState& state);

  SavedDirectFiles files_;
  std::string serial_;                        // the mouse whose direct is saved
  std::optional<ProfileConfigBundle> saved_;  // direct's own, while it holds another's
  std::optional<ProfileConfigBundle> live_;   // what direct holds now, when known
  // The stored profiles' configurations as read, until something may have changed them.
  std::map<std::string, ProfileConfigBundle> stored_;
  std::optional<std::string> held_;
};

}  // namespace tavrik::app
