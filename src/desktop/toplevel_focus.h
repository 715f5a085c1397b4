// SPDX-License-Identifier: GPL-3.0-or-later
// Which application has the focus, followed from a compositor's list of its toplevel
// windows (wlroots' foreign toplevel protocol): each toplevel's app_id, title and activated
// state, as its events tell them. Pure: the Wayland client feeds it and asks it after each
// batch of events what changed, and the unit tests feed it tables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/focus_source.h"

namespace tavrik::desktop {

class ToplevelFocus {
 public:
  // A toplevel as its client knows it (the Wayland client: its handle's address).
  using Key = std::uintptr_t;

  // The protocol's events. A toplevel's title, app_id and state take effect together at its
  // done(), as the protocol says; events of a toplevel never created are ignored.
  void created(Key toplevel);
  void title(Key toplevel, std::string_view title);
  void app_id(Key toplevel, std::string_view app_id);
  void activated(Key toplevel, bool activated);
  void done(Key toplevel);
  void closed(Key toplevel);
  // The compositor's list is gone (the manager finished, the connection ended).
  void clear();

  // The focused application, when it is another than the one this returned last (at first:
  // none). Asked once a batch of events is dispatched, so the focus moving between two
  // windows (one done() each) is one change, never a moment of "none" between them. The
  // activated toplevel is the one activated last, if two say so.
  std::optional<FocusedApp> settle();

 private:
  struct Toplevel {
    std::string title;
    std::string app_id;
    bool activated = false;
    std::uint64_t activated_order = 0;
    // What arrived since the last done().
    std::optional<std::string> next_title;
    std::optional<std::string> next_app_id;
    std::optional<bool> next_activated;
  };

  std::map<Key, Toplevel> toplevels_;
  std::uint64_t activations_ = 0;
  std::string reported_id_;
};

}  // namespace tavrik::desktop
