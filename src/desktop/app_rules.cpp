// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app_rules.h"

#include <algorithm>
#include <array>

namespace tavrik::desktop {

namespace {

// Works out which stored profile direct should hold, and when. Focus reports and rules go in
// through focus() and set_rules(); wanted() derives the target from them, due_at() compares it
// with held_ and refused_, and step() hands out the change once its time has come. The caller then
// reports the outcome through step_done(), which replaces what step() assumed.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Seen applications kept at most; the oldest goes first.
constexpr size_t kSeenLimit = 64;

}  // namespace

bool same_app_id(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

bool is_rule_profile(std::string_view profile) {
  static constexpr std::array<std::string_view, 5> kProfiles = {"white", "red", "green", "blue",
                                                                "cyan"};
  return std::find(kProfiles.begin(), kProfiles.end(), profile) != kProfiles.end();
}

const AppRule* AppRules::find(std::string_view app) const {
  // An empty id means no application has the focus; it must not match a rule whose own id is
  // empty.
  if (app.empty()) return nullptr;
  for (const auto& rule : rules) {
    // With two rules for one application, the first in the list wins.
    if (same_app_id(rule.app, app)) return &rule;
  }
  return nullptr;
}

void FocusRules::set_rules(AppRules rules) {
  if (rules == rules_) return;
  rules_ = std::move(rules);
  // A refused step may be tried again under the new rules. focused_since_ stays, so it is due at
  // once if the focus has already settled.
  refused_.reset();
}

void FocusRules::focus(const FocusedApp& app, TimePoint now) {
  if (!own(app.id) && !app.id.empty()) {
    auto known = std::find_if(seen_.begin(), seen_.end(),
                              [&](const FocusedApp& s) { return same_app_id(s.id, app.id); });
    if (known == seen_.end()) {
      if (seen_.size() == kSeenLimit) seen_.erase(seen_.begin());
      seen_.push_back(app);
    } else if (!app.name.empty()) {
      known->name = app.name;
    }
  }
  // A repeat may bring a new name but keeps focused_since_, or a window that keeps changing its
  // title would never settle. Suspension and refusal stay too.
  if (same_app_id(app.id, focused_.id)) {
    if (!app.name.empty()) focused_.name = app.name;
    return;
  }
  focused_ = app;
  focused_since_ = now;
  suspended_ = false;
  refused_.reset();
}

void FocusRules::direct_put_back() {
  held_.reset();
  // wanted() is now empty like held_, so no step is due.
  suspended_ = true;
}

void FocusRules::forget_held() {
  held_.reset();
  refused_.reset();
}

void FocusRules::step_done(const DirectTarget& held, bool succeeded) {
  if (!succeeded) refused_ = wanted();
  held_ = held;
}

DirectTarget FocusRules::wanted() const {
  if (rules_.paused || suspended_ || own(focused_.id)) return std::nullopt;
  const AppRule* rule = rules_.find(focused_.id);
  if (!rule) return std::nullopt;
  return rule->profile;
}

std::optional<FocusRules::TimePoint> FocusRules::due_at() const {
  const DirectTarget want = wanted();
  // The outer optional tells whether a step was refused; an empty inner one is a refused return to
  // direct's own.
  if (want == held_ || (refused_ && *refused_ == want)) return std::nullopt;
  // The app's own window takes direct back at once: what the user edits there is direct.
  if (own(focused_.id)) return focused_since_;
  // Focus gained at 10.0 s is due at 10.5 s; if it moves on at 10.3 s, that becomes 10.8 s.
  return focused_since_ + kFocusSettle;
}

std::optional<DirectTarget> FocusRules::step(TimePoint now) {
  const auto due = due_at();
  if (!due || now < *due) return std::nullopt;
  held_ = wanted();
  held_for_.clear();
  if (held_) {
    const AppRule* rule = rules_.find(focused_.id);
    held_for_ = rule && !rule->name.empty() ? rule->name
                : !focused_.name.empty()    ? focused_.name
                                            : focused_.id;
  }
  // An empty held_ still comes back as a step, the one to direct's own; only the early return
  // means no step.
  return held_;
}

std::string FocusRules::status() const {
  if (!held_) return {};
  return "Following " + held_for_ + ": profile " + *held_;
}

}  // namespace tavrik::desktop
