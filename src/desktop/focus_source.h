// SPDX-License-Identifier: GPL-3.0-or-later
// Which application has the focus, told by the desktop as it changes: one source per kind
// of desktop (X11's active window, wlroots' foreign toplevels, a compositor script over the
// bus), each driven by the desktop's own events on the GLib main loop, never by polling.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavrik::desktop {

// The application that has the focus: `id` as the desktop names it (the Wayland app_id,
// the X11 WM_CLASS class), `name` for people (a window title or the class's instance;
// empty where the desktop gives none). An empty `id` means no application has the focus.
struct FocusedApp {
  std::string id;
  std::string name;
};

// One desktop's source of focus changes. The callback runs on the main loop, once per
// change (a repeat of the same application is not a change); the source stops with its
// object.
class FocusSource {
 public:
  using Callback = std::function<void(const FocusedApp&)>;
  virtual ~FocusSource() = default;
  // "x11", "wlroots", ...: for logs and the page's status line.
  virtual std::string_view kind() const = 0;
};

// Each returns nullptr when its desktop is not there (no display of its kind, or the
// compositor does not offer what the source needs).
std::unique_ptr<FocusSource> make_x11_focus_source(FocusSource::Callback on_change);
std::unique_ptr<FocusSource> make_wlroots_focus_source(FocusSource::Callback on_change);

// The source of the desktop this session runs on: wlroots' when the compositor offers its
// manager, else X11's when there is a display; nullptr when neither (then only a
// compositor's script over the bus can tell).
std::unique_ptr<FocusSource> make_focus_source(const FocusSource::Callback& on_change);

}  // namespace tavrik::desktop
