// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/color_scheme.h"

namespace tavrik::app {

std::optional<ColorScheme> color_scheme_from_portal(GVariant* value) {
  // Read wraps the setting's variant in one of its own; unwrap as many as there are.
  GVariant* inner = value ? g_variant_ref(value) : nullptr;
  while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  if (!inner) return std::nullopt;
  std::optional<ColorScheme> scheme;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    switch (g_variant_get_uint32(inner)) {
      case 1:
        scheme = ColorScheme::kDark;
        break;
      case 2:
        scheme = ColorScheme::kLight;
        break;
      default:
        scheme = ColorScheme::kNoPreference;
    }
  }
  g_variant_unref(inner);
  return scheme;
}

}  // namespace tavrik::app
