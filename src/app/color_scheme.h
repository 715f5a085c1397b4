// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's colour-scheme preference as the Settings portal gives it
// (org.freedesktop.appearance color-scheme): GNOME 42 and later and KDE Plasma say "dark"
// there, which GTK 3 does not read by itself. GLib only; the window applies it
// (desktop_style.cpp).
#pragma once

#include <glib.h>

#include <optional>

namespace tavrik::app {

enum class ColorScheme { kNoPreference, kDark, kLight };

// The scheme in a portal value: the uint32 0 (no preference), 1 (dark) or 2 (light), as the
// Read method answers it (a variant in a variant) or SettingChanged sends it (a variant).
// Unknown numbers read as no preference, as the portal asks; anything else is nullopt.
std::optional<ColorScheme> color_scheme_from_portal(GVariant* value);

}  // namespace tavrik::app
