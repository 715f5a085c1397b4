// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/color_scheme.h"

#include <gtest/gtest.h>

namespace tavrik::app {
namespace {

TEST(ColorScheme, ReadsThePortalValueWrappedOrNot) {
  struct Case {
    const char* text;  // GVariant text format
    std::optional<ColorScheme> scheme;
  };
  for (const Case& c : {
           // As SettingChanged sends it, and as Read answers it (one variant more).
           Case{"uint32 1", ColorScheme::kDark},
           Case{"<uint32 1>", ColorScheme::kDark},
           Case{"<<uint32 2>>", ColorScheme::kLight},
           Case{"<uint32 0>", ColorScheme::kNoPreference},
           // A number the portal does not define yet reads as no preference.
           Case{"<uint32 7>", ColorScheme::kNoPreference},
           // Not the portal's type: ignored.
           Case{"<'prefer-dark'>", std::nullopt},
           Case{"<int32 1>", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    GVariant* value = g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr);
    ASSERT_NE(value, nullptr);
    g_variant_ref_sink(value);
    EXPECT_EQ(color_scheme_from_portal(value), c.scheme);
    g_variant_unref(value);
  }
  EXPECT_EQ(color_scheme_from_portal(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tavrik::app
