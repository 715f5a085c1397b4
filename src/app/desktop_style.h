// SPDX-License-Identifier: GPL-3.0-or-later
// Follows the desktop's dark style: reads the Settings portal's colour scheme at start and
// on every change, and has GTK prefer its dark theme accordingly, which WebKitGTK passes to
// the page as prefers-color-scheme. Main thread only.
#pragma once

namespace tavrik::app {

// Starts following; returns at once (the portal is asked asynchronously). Without a session
// bus or a portal the GTK theme alone decides, as before.
void follow_desktop_color_scheme();

}  // namespace tavrik::app
