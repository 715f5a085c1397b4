// SPDX-License-Identifier: GPL-3.0-or-later
// Built instead of the wlroots source while this tree has none: no compositor of that kind
// is ever found.
#include "desktop/focus_source.h"

namespace tavrik::desktop {

// The signature is the interface's, which takes the callback by value for the sources that
// keep it.
std::unique_ptr<FocusSource> make_wlroots_focus_source(
    FocusSource::Callback /*on_change*/) {  // NOLINT(performance-unnecessary-value-param)
  return nullptr;
}

}  // namespace tavrik::desktop
