// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app_rules.h"

#include <gtest/gtest.h>

namespace tavrik::desktop {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOwn = "io.github.tavrik.Tavrik";
// The step that gives direct its own configuration back.
const std::optional<DirectTarget> kPutBack{DirectTarget{}};

struct Rig {
  FocusRules rules{kOwn};
  RulesClock::time_point now{};

  Rig() {
    rules.set_rules(
        AppRules{false, {{"steam", "Steam", "red"}, {"org.gnome.Calculator", "", "blue"}}});
  }
  void focus(std::string id, std::string name = "") {
    rules.focus(FocusedApp{std::move(id), std::move(name)}, now);
  }
  // Moves the time on by `by`, and gives the step due then, if any.
  std::optional<DirectTarget> after(std::chrono::milliseconds by) {
    now += by;
    return rules.step(now);
  }
};

TEST(FocusRules, AppliesAfterTheFocusStayedAndPutsBackOnAnUnruledApp) {
  Rig rig;
  rig.focus("Steam", "Steam");  // the id in another case
  EXPECT_EQ(rig.rules.due_at(), rig.now + kFocusSettle);
  EXPECT_EQ(rig.after(499ms), std::nullopt);
  EXPECT_EQ(rig.after(1ms), DirectTarget("red"));
  EXPECT_EQ(rig.rules.status(), "Following Steam: profile red");
  EXPECT_EQ(rig.after(10s), std::nullopt);  // nothing more while the focus stays
  EXPECT_EQ(rig.rules.due_at(), std::nullopt);

  rig.focus("firefox", "Firefox");
  EXPECT_EQ(rig.after(499ms), std::nullopt);
  EXPECT_EQ(rig.after(1ms), kPutBack);
  EXPECT_EQ(rig.rules.status(), "");
}

TEST(FocusRules, AFocusThatMovesOnWithinTheSettleTimeAppliesNothing) {
  Rig rig;
  rig.focus("steam");
  EXPECT_EQ(rig.after(300ms), std::nullopt);
  rig.focus("firefox");  // direct holds its own already: nothing to do
  EXPECT_EQ(rig.rules.due_at(), std::nullopt);
  rig.focus("steam");
  EXPECT_EQ(rig.after(300ms), std::nullopt);
  rig.focus("org.gnome.calculator");
  EXPECT_EQ(rig.after(499ms), std::nullopt);
  EXPECT_EQ(rig.after(1ms), DirectTarget("blue"));
  // From one ruled application to another: straight to the other's profile.
  rig.focus("steam");
  EXPECT_EQ(rig.after(500ms), DirectTarget("red"));
}

TEST(FocusRules, TheAppsOwnWindowTakesDirectBackAtOnceAndIsNeverRuled) {
  Rig rig;
  rig.rules.set_rules(AppRules{false, {{kOwn, "", "green"}, {"steam", "", "red"}}});
  rig.focus("steam");
  EXPECT_EQ(rig.after(500ms), DirectTarget("red"));
  rig.focus("IO.GITHUB.TAVRIK.TAVRIK");
  EXPECT_EQ(rig.after(0ms), kPutBack);     // no wait
  EXPECT_EQ(rig.after(5s), std::nullopt);  // and its own rule is ignored
  EXPECT_TRUE(rig.rules.seen().size() == 1 && rig.rules.seen()[0].id == "steam");
}

TEST(FocusRules, PausingAndEditingTheRulesActOnTheFocusedApplication) {
  Rig rig;
  rig.focus("steam");
  EXPECT_EQ(rig.after(2s), DirectTarget("red"));
  AppRules paused = rig.rules.rules();
  paused.paused = true;
  rig.rules.set_rules(paused);
  EXPECT_EQ(rig.after(0ms), kPutBack);
  paused.paused = false;
  paused.rules[0].profile = "cyan";
  rig.rules.set_rules(paused);
  // The focus has stayed long enough already.
  EXPECT_EQ(rig.after(0ms), DirectTarget("cyan"));
}

TEST(FocusRules, AChangeMadeToDirectKeepsTheRuleOffUntilTheFocusMoves) {
  Rig rig;
  rig.focus("steam");
  EXPECT_EQ(rig.after(500ms), DirectTarget("red"));
  rig.rules.direct_put_back();
  EXPECT_EQ(rig.rules.held(), std::nullopt);
  EXPECT_EQ(rig.after(1min), std::nullopt);
  rig.focus("firefox");
  rig.focus("steam");
  EXPECT_EQ(rig.after(500ms), DirectTarget("red"));
}

TEST(FocusRules, AFailedStepIsNotRetriedUntilSomethingChanges) {
  Rig rig;
  rig.focus("steam");
  EXPECT_EQ(rig.after(500ms), DirectTarget("red"));
  rig.rules.step_done(std::nullopt, false);  // e.g. no mouse connected
  EXPECT_EQ(rig.rules.due_at(), std::nullopt);
  EXPECT_EQ(rig.after(1min), std::nullopt);
  // A new connection puts direct back and the rules apply again.
  rig.rules.forget_held();
  EXPECT_EQ(rig.after(0ms), DirectTarget("red"));
  rig.rules.step_done(DirectTarget("red"), true);
  EXPECT_EQ(rig.after(1min), std::nullopt);
}

TEST(FocusRules, RemembersTheApplicationsSeenWithTheirLatestNames) {
  Rig rig;
  rig.focus("steam", "Steam");
  rig.focus("");  // no application
  rig.focus("firefox", "Mozilla Firefox");
  rig.focus("STEAM", "Steam Big Picture");
  ASSERT_EQ(rig.rules.seen().size(), 2u);
  EXPECT_EQ(rig.rules.seen()[0].id, "steam");
  EXPECT_EQ(rig.rules.seen()[0].name, "Steam Big Picture");
  EXPECT_EQ(rig.rules.seen()[1].id, "firefox");
}

TEST(FocusRules, NoApplicationFocusedPutsDirectBack) {
  Rig rig;
  rig.focus("steam");
  EXPECT_EQ(rig.after(500ms), DirectTarget("red"));
  rig.focus("");
  EXPECT_EQ(rig.after(500ms), kPutBack);
}

}  // namespace
}  // namespace tavrik::desktop
