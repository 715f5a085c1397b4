// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/battery_alerts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::desktop {
namespace {

using std::chrono::seconds;
using Condition = BatteryView::Condition;

const BatteryClock::time_point kStart{seconds{1'000'000}};

struct Step {
  Step(std::optional<int> percent, std::optional<bool> charging, std::string alert = "",
       bool urgent = false, Condition condition = Condition::kLevel)
      : percent(percent),
        charging(charging),
        alert(std::move(alert)),
        urgent(urgent),
        condition(condition) {}

  std::optional<int> percent;
  std::optional<bool> charging;
  // The notification's title this reading calls for ("" for none), and its urgency.
  std::string alert;
  bool urgent;
  Condition condition;
};

// Feeds the steps a minute apart and checks each step's notification and view.
void run_steps(const std::vector<Step>& steps) {
  BatteryAlerts alerts;
  auto now = kStart;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " +
                 (step.percent ? std::to_string(*step.percent) : std::string("no reading")));
    const auto alert = alerts.feed({step.percent, step.charging}, now);
    if (step.alert.empty()) {
      EXPECT_EQ(alert, std::nullopt) << alert->title;
    } else {
      EXPECT_EQ(alert, (BatteryAlert{step.alert, step.urgent}));
    }
    EXPECT_EQ(alerts.view().condition, step.condition);
    now += seconds{60};
  }
}

TEST(BatteryAlerts, OneWarningPerThresholdThenAsleepThenFullOnce) {
  run_steps({
      {30, false},
      {21, false},
      {19, false, "Mouse battery low: 19 %"},
      {18, false},
      {9, false, "Mouse battery low: 9 %"},
      {4, false, "Mouse battery low: 4 %", true},
      {3, false},
      // 0 % discharging is a sleeping mouse: no alarm.
      {0, false, "", false, Condition::kAsleep},
      // After the sleep a level counts once two readings agree.
      {40, true, "", false, Condition::kUnknown},
      {41, true},
      {100, true, "Mouse fully charged"},
      {100, true},
      // Unplugged and plugged again without falling below full: nothing new.
      {100, false},
      {100, true},
  });
}

TEST(BatteryAlerts, RearmsOnlyAboveTwentyFiveOrAfterACharge) {
  run_steps({
      {19, false, "Mouse battery low: 19 %"},
      // Rising to 25 % is not a new discharge.
      {25, false},
      {19, false},
      // Above 25 % it is.
      {26, false},
      {19, false, "Mouse battery low: 19 %"},
      // So is a charge, however short.
      {20, true},
      {19, false, "Mouse battery low: 19 %"},
      // A first reading deep down warns once, for the lowest threshold passed.
      {8, false, "Mouse battery low: 8 %"},
      {12, false},
      {9, false},
  });
}

TEST(BatteryAlerts, ALevelAfterASleepNeedsTwoConsistentReadings) {
  run_steps({
      {50, false},
      // No reading right after a normal one: asleep or out of range.
      {std::nullopt, std::nullopt, "", false, Condition::kAsleep},
      // Waking readings that disagree (a jump, or charging alike not) are not trusted.
      {12, false, "", false, Condition::kUnknown},
      {18, false, "", false, Condition::kUnknown},
      {18, true, "", false, Condition::kUnknown},
      {std::nullopt, std::nullopt, "", false, Condition::kAsleep},
      {15, false, "", false, Condition::kUnknown},
      // Within two points: trusted, and the warning comes with the confirmation.
      {13, false, "Mouse battery low: 13 %"},
      // A level of 0 % read while charging is a real one.
      {0, true},
  });
}

TEST(BatteryAlerts, SwitchedOffStaysSilentAndDoesNotWarnLateWhenOn) {
  BatteryAlerts alerts;
  alerts.set_enabled(false);
  EXPECT_EQ(alerts.feed({30, false}, kStart), std::nullopt);
  EXPECT_EQ(alerts.feed({19, false}, kStart + seconds{60}), std::nullopt);
  EXPECT_EQ(alerts.feed({80, true}, kStart + seconds{120}), std::nullopt);
  EXPECT_EQ(alerts.feed({100, true}, kStart + seconds{180}), std::nullopt);
  EXPECT_EQ(alerts.feed({30, false}, kStart + seconds{240}), std::nullopt);
  EXPECT_EQ(alerts.feed({19, false}, kStart + seconds{300}), std::nullopt);
  alerts.set_enabled(true);
  // The 20 % warning of this discharge was passed while off: not given late.
  EXPECT_EQ(alerts.feed({18, false}, kStart + seconds{360}), std::nullopt);
  EXPECT_EQ(alerts.feed({9, false}, kStart + seconds{420}),
            (BatteryAlert{"Mouse battery low: 9 %", false}));
}

TEST(BatteryAlerts, ResetForgetsTheMouse) {
  BatteryAlerts alerts;
  alerts.feed({19, false}, kStart);
  alerts.feed({0, false}, kStart + seconds{60});
  alerts.reset();
  EXPECT_EQ(alerts.view(), BatteryView{});
  // Another mouse: its first reading is trusted and warns afresh.
  EXPECT_EQ(alerts.feed({19, false}, kStart + seconds{120}),
            (BatteryAlert{"Mouse battery low: 19 %", false}));
}

TEST(BatteryAlerts, ReadsOftenNearTheThresholdsAndWhileCharging) {
  struct Case {
    const char* name;
    std::vector<BatteryReading> readings;
    seconds cadence;
  };
  const std::vector<Case> cases = {
      {"full and discharging", {{80, false}}, seconds{300}},
      {"just above the band", {{26, false}}, seconds{300}},
      {"at 25 %", {{25, false}}, seconds{60}},
      {"charging", {{80, true}}, seconds{60}},
      {"asleep after a high level", {{80, false}, {0, false}}, seconds{300}},
      {"asleep after a low level", {{20, false}, {std::nullopt, std::nullopt}}, seconds{60}},
      {"waiting for a confirmation", {{80, false}, {0, false}, {70, false}}, seconds{60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatteryAlerts alerts;
    auto last = kStart;
    for (const auto& reading : c.readings) {
      last += seconds{5};
      alerts.feed(reading, last);
    }
    EXPECT_EQ(alerts.next_read_in(last), c.cadence);
    // Counted from the last reading, whoever asked for it.
    EXPECT_EQ(alerts.next_read_in(last + seconds{20}), c.cadence - seconds{20});
    EXPECT_EQ(alerts.next_read_in(last + c.cadence), seconds{0});
    EXPECT_EQ(alerts.next_read_in(last + c.cadence + seconds{90}), seconds{0});
  }
  EXPECT_EQ(BatteryAlerts{}.next_read_in(kStart), seconds{0});
}

TEST(BatteryAlerts, AReadThatBroughtNoReadingIsNotRetriedSoonerThanThirtySeconds) {
  BatteryAlerts alerts;
  alerts.requested(kStart);
  EXPECT_EQ(alerts.next_read_in(kStart), seconds{30});
  EXPECT_EQ(alerts.next_read_in(kStart + seconds{30}), seconds{0});
  // A reading long ago makes a read due, but not before 30 s after the last request.
  alerts.feed({80, false}, kStart + seconds{1});
  alerts.requested(kStart + seconds{600});
  EXPECT_EQ(alerts.next_read_in(kStart + seconds{610}), seconds{20});
  // The reading's cadence rules when it is the later one.
  alerts.feed({80, false}, kStart + seconds{620});
  EXPECT_EQ(alerts.next_read_in(kStart + seconds{620}), seconds{300});
}

TEST(BatteryAlerts, ReadingsFromTheBatteryAndInfoAnswers) {
  struct Case {
    const char* command;
    Json answer;
    std::optional<BatteryReading> reading;
  };
  const std::vector<Case> cases = {
      {"get_battery_state", {{"percent", 78}, {"charging", false}}, BatteryReading{78, false}},
      {"get_battery_state", {{"percent", nullptr}, {"charging", nullptr}}, BatteryReading{}},
      {"get_battery_state", {{"percent", 130}, {"charging", true}}, BatteryReading{100, true}},
      {"get_battery_state", {{"percent", -3}, {"charging", "yes"}}, BatteryReading{}},
      {"get_info_state",
       {{"flashTotal", 1}, {"batteryPercent", 20}, {"batteryCharging", true}},
       BatteryReading{20, true}},
      // Another command's answer, even with the same keys, is no reading.
      {"get_led_state", {{"percent", 78}, {"charging", false}}, std::nullopt},
      {"get_info_state", {{"percent", 78}}, std::nullopt},
      {"get_battery_state", Json::array({78}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.answer.dump());
    EXPECT_EQ(battery_reading(c.command, c.answer), c.reading);
  }
}

}  // namespace
}  // namespace tavrik::desktop
