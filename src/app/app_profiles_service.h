// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles that follow the application, in the running app: the rules file, the desktop's
// focus source, the timing rules (desktop/app_rules.h) on the main loop, and direct's keeper
// (direct_keeper.h) on the command worker, where every change to the mouse runs. The page's
// panel, tavrikctl and the bus reach it through the commands it adds to the app's table.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/direct_keeper.h"
#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/command_table.h"
#include "desktop/app_rules.h"
#include "desktop/focus_source.h"
#include "desktop/rules_file.h"

namespace tavrik::app {

// The commands of the panel, beside the command line's table: reachable from the page and
// through the bus's Call.
inline constexpr std::string_view kAppProfileCommands[] = {
    "get_app_profiles", "set_app_profile", "remove_app_profile", "set_app_profiles_paused"};
// The step the app itself sends to its worker; no client's.
inline constexpr std::string_view kFollowCommand = "follow_app_profile";

class AppProfiles {
 public:
  // Runs a command on the worker and answers on the main loop.
  using Submit = std::function<void(std::string command, Json args,
                                    std::function<void(const Result<Json>&)> reply)>;
  // Runs a task on the main loop (called from the worker).
  using Post = std::function<void(std::function<void()>)>;

  AppProfiles(desktop::RulesFile rules_file, SavedDirectFiles saved, std::string own_id, Post post);
  ~AppProfiles();
  AppProfiles(const AppProfiles&) = delete;
  AppProfiles& operator=(const AppProfiles&) = delete;

  // `base` with the panel's commands and the follow step.
  CommandTable with_commands(const CommandTable& base);

  // ---- On the worker thread, around every command the worker runs.
  // A command that changes the mouse, from the page or a client, while a rule holds direct:
  // direct gets its own back first, so the change lands on direct itself.
  void before_command(AppState& state, std::string_view name);
  // A new connection puts back a direct an earlier run left holding another profile's.
  void after_command(AppState& state, std::string_view name, const Result<Json>& result);
  // At the end of the app: direct gets its own back (else at the next connection).
  void before_exit(AppState& state);

  // ---- On the main loop.
  // Reads the rules and starts following the desktop's focus; `changed` hears of every step
  // carried out (the page reads the mouse and the status line again).
  void start(Submit submit, std::function<void()> changed);
  void stop();
  // A compositor's script tells which application was activated (the bus method); from the
  // first call on, it is the source of the focus.
  void activated(const std::string& id, const std::string& name);
  // "Following Steam: profile red", or empty (any thread).
  std::string status() const;
  // Hears the status each time it changes, on the main loop (for the status item).
  void on_status(std::function<void(const std::string&)> changed) {
    status_changed_ = std::move(changed);
  }

 private:
  struct Shared;
  void focus(const desktop::FocusedApp& app);
  void schedule();
  void run_step();
  void publish();
  void take_rules(const desktop::AppRules& rules);
  Json describe();

  std::string own_id_;
  Post post_;
  Submit submit_;
  std::function<void()> changed_;
  std::function<void(const std::string&)> status_changed_;
  std::unique_ptr<Shared> shared_;
  // Main loop only.
  desktop::FocusRules engine_;
  std::unique_ptr<desktop::FocusSource> source_;
  std::string source_kind_;
  guint timer_ = 0;
  bool stepping_ = false;
  // Worker only.
  DirectKeeper keeper_;
};

}  // namespace tavrik::app
