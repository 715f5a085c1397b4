// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>

#include "desktop/focus_source.h"

namespace tavrik::desktop {

std::unique_ptr<FocusSource> make_focus_source(const FocusSource::Callback& on_change) {
  // A wlroots compositor tells of its own windows and of XWayland's alike.
  if (auto source = make_wlroots_focus_source(on_change)) return source;
  // Under another Wayland compositor the X server sees XWayland's windows only; there the
  // compositor's script tells over the bus instead (which takes over from X11 at its first
  // call, so both work where the script is installed).
  if (auto source = make_x11_focus_source(on_change)) return source;
  return nullptr;
}

}  // namespace tavrik::desktop
