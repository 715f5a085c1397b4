// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "backend/device_parts/snapshot.h"
#include "test_support.h"

namespace tavrik {
namespace {

// Connects to a simulated mouse, takes one snapshot of the "direct" profile and checks its serial,
// firmware, profile list and stage count, and that ten requests were enough to fill it.
TEST(Smoke, SnapshotOfSimulatedMouse) {
  testing::SimulatedSetup setup;
  auto state = snapshot(setup.device(), "direct");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->serial, "PM2237H10405678");
  EXPECT_EQ(state->firmware, "1.2.0.3");
  EXPECT_EQ(state->profiles, (std::vector<std::string>{"direct", "white", "red", "green"}));
  EXPECT_EQ(state->basic.dpiStages.size(), 5u);
  EXPECT_EQ(setup.mouse->requests().size(), 10u);
}

}  // namespace
}  // namespace tavrik
