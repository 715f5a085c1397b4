// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles that follow the application: a rule names an application (as the desktop names
// it, in any case) and one of the mouse's stored profiles. While a ruled application keeps
// the focus, "direct" holds that stored profile's configuration; otherwise direct holds its
// own. This is the decision alone, on injected time; the app carries the steps out on its
// command worker (app/direct_keeper.h) and owns the timer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/focus_source.h"

namespace tavrik::desktop {

struct AppRule {
  std::string app;      // the application's id, compared without regard to case
  std::string name;     // for people; may be empty
  std::string profile;  // "white" ... "cyan"

  bool operator==(const AppRule&) const = default;
};

struct AppRules {
  bool paused = false;
  std::vector<AppRule> rules;

  bool operator==(const AppRules&) const = default;
  const AppRule* find(std::string_view app) const;
};

// ASCII case folding: ids are ASCII in practice, and what is not stays as it is.
bool same_app_id(std::string_view a, std::string_view b);

// The stored profiles a rule may name.
bool is_rule_profile(std::string_view profile);

using RulesClock = std::chrono::steady_clock;
// How long the focus must stay on an application before direct follows it.
inline constexpr std::chrono::milliseconds kFocusSettle{500};

// What direct should hold: a stored profile's configuration, or (nullopt) its own.
using DirectTarget = std::optional<std::string>;

class FocusRules {
 public:
  using TimePoint = RulesClock::time_point;

  // `own_id`: the app's own id; while its window has the focus no rule applies, at once.
  explicit FocusRules(std::string own_id) : own_id_(std::move(own_id)) {}

  void set_rules(AppRules rules);
  const AppRules& rules() const { return rules_; }

  // The desktop's report of the application with the focus (a repeat is no change).
  void focus(const FocusedApp& app, TimePoint now);
  const FocusedApp& focused() const { return focused_; }

  // Direct was put back to its own by something else (a command that changes the mouse
  // while a rule held it): the rule of the application with the focus stays off until the
  // focus moves.
  void direct_put_back();
  // Direct holds its own for a reason outside (a new connection, which puts a held direct
  // back): the rules are applied again as if nothing were held.
  void forget_held();
  // What direct holds after a step was carried out, as its keeper says; after a failed step
  // the same step is not tried again until the focus, the rules or the connection change.
  void step_done(const DirectTarget& held, bool succeeded);

  // When the next step is due, if one waits.
  std::optional<TimePoint> due_at() const;
  // The step due at `now`, if any: what direct should hold from now on. The caller carries
  // it out; the rules take it as done (a failure is not retried until something changes).
  std::optional<DirectTarget> step(TimePoint now);
  const DirectTarget& held() const { return held_; }

  // The applications that had the focus since the start (not the app's own), first seen
  // first, each with the latest name the desktop gave.
  const std::vector<FocusedApp>& seen() const { return seen_; }

  // "Following Steam: profile red" while a rule holds direct, else empty.
  std::string status() const;

 private:
  DirectTarget wanted() const;
  bool own(std::string_view id) const { return !id.empty() && same_app_id(id, own_id_); }

  std::string own_id_;
  AppRules rules_;
  FocusedApp focused_;
  TimePoint focused_since_{};
  bool suspended_ = false;
  DirectTarget held_;
  std::optional<DirectTarget> refused_;  // a step that failed, not to be tried again
  std::string held_for_;                 // the name of the application whose rule holds direct
  std::vector<FocusedApp> seen_;
};

}  // namespace tavrik::desktop
