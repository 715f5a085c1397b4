// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/toplevel_focus.h"

namespace tavrik::desktop {

// Keeps title, app_id and activated state per window as pending values, which done() applies
// together. settle() then picks the activated window with the highest activation number and
// returns its application when the id differs from the last one returned. Only created() inserts a
// window, so events for another key are dropped.
void ToplevelFocus::created(Key toplevel) { toplevels_.try_emplace(toplevel); }

void ToplevelFocus::title(Key toplevel, std::string_view title) {
  if (auto it = toplevels_.find(toplevel); it != toplevels_.end()) {
    it->second.next_title = std::string(title);
  }
}

void ToplevelFocus::app_id(Key toplevel, std::string_view app_id) {
  if (auto it = toplevels_.find(toplevel); it != toplevels_.end()) {
    it->second.next_app_id = std::string(app_id);
  }
}

void ToplevelFocus::activated(Key toplevel, bool activated) {
  if (auto it = toplevels_.find(toplevel); it != toplevels_.end()) {
    it->second.next_activated = activated;
  }
}

void ToplevelFocus::done(Key toplevel) {
  auto it = toplevels_.find(toplevel);
  if (it == toplevels_.end()) return;
  Toplevel& t = it->second;
  if (t.next_title) t.title = std::move(*t.next_title);
  if (t.next_app_id) t.app_id = std::move(*t.next_app_id);
  if (t.next_activated) {
    // Only a change from inactive to active takes a new number. With A at 1 and B at 2, B still
    // wins after A repeats its state.
    if (*t.next_activated && !t.activated) t.activated_order = ++activations_;
    t.activated = *t.next_activated;
  }
  t.next_title.reset();
  t.next_app_id.reset();
  t.next_activated.reset();
}

void ToplevelFocus::closed(Key toplevel) { toplevels_.erase(toplevel); }

void ToplevelFocus::clear() { toplevels_.clear(); }

std::optional<FocusedApp> ToplevelFocus::settle() {
  const Toplevel* focused = nullptr;
  for (const auto& [key, t] : toplevels_) {
    if (t.activated && (!focused || t.activated_order > focused->activated_order)) focused = &t;
  }
  FocusedApp now;
  // A window without an app_id is no application anyone could name in a rule.
  if (focused && !focused->app_id.empty()) now = {focused->app_id, focused->title};
  // Ids alone are compared, so a new title within the same application returns nothing.
  if (now.id == reported_id_) return std::nullopt;
  reported_id_ = now.id;
  return now;
}

}  // namespace tavrik::desktop
