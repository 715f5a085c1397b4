// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "codecs/value_maps.h"

namespace tavrik {
namespace {

// Checks profile names against their numbers in both directions. Names are case-sensitive; "white"
// and "default" both give 1, but 1 comes back as "white". An unknown name or number gives an error
// that quotes it.
TEST(ValueMaps, ProfileNamesBothWays) {
  for (auto [name, value] : {std::pair{"direct", 0},
                             {"white", 1},
                             {"default", 1},
                             {"red", 2},
                             {"green", 3},
                             {"blue", 4},
                             {"cyan", 5}}) {
    EXPECT_EQ(profile_value(name).value(), value) << name;
  }
  EXPECT_EQ(profile_value("White").error(), "Unsupported profile 'White'");
  EXPECT_EQ(profile_name(1).value(), "white");
  EXPECT_EQ(profile_name(6).error(), "Unknown profile value 6");
}

}  // namespace
}  // namespace tavrik
