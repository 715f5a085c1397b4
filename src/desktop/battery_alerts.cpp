// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/battery_alerts.h"

#include <algorithm>
#include <cstdlib>

namespace tavrik::desktop {

namespace {

using std::chrono::seconds;

// Below these levels a discharging mouse warns, once each per discharge; below the last
// one the warning is urgent.
constexpr int kLowThreshold = 20;
constexpr int kLowerThreshold = 10;
constexpr int kUrgentThreshold = 5;
// A level above this (or a charge) starts a new discharge, with every warning armed again.
constexpr int kRearmAbove = 25;
// Two readings after a sleep agree when they charge alike and differ by no more than this.
constexpr int kConsistentSpread = 2;

constexpr seconds kNearCadence{60};
constexpr seconds kCalmCadence{300};
// The Info section polls every 30 s; the service never reads more often than that.
constexpr seconds kShortestInterval{30};

std::optional<int> percent_of(const Json& value) {
  if (!value.is_number_integer() || value.get<int64_t>() < 0) return std::nullopt;
  return static_cast<int>(std::min<int64_t>(value.get<int64_t>(), 100));
}

std::optional<bool> flag_of(const Json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

}  // namespace

std::optional<BatteryReading> battery_reading(std::string_view command, const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const char* percent_key = nullptr;
  const char* charging_key = nullptr;
  if (command == "get_battery_state") {
    percent_key = "percent";
    charging_key = "charging";
  } else if (command == "get_info_state") {
    percent_key = "batteryPercent";
    charging_key = "batteryCharging";
  } else {
    return std::nullopt;
  }
  const auto percent = answer.find(percent_key);
  if (percent == answer.end()) return std::nullopt;
  const auto charging = answer.find(charging_key);
  return BatteryReading{percent_of(*percent),
                        charging == answer.end() ? std::nullopt : flag_of(*charging)};
}

std::optional<BatteryAlert> BatteryAlerts::feed(const BatteryReading& reading,
                                                BatteryClock::time_point now) {
  last_reading_ = now;
  const bool charging = reading.charging.value_or(false);
  // A sleeping or distant mouse answers nothing, or a level of 0 %: not an empty battery
  // (an empty one would not answer at all).
  if (!reading.percent || (*reading.percent == 0 && !charging)) {
    view_.condition = BatteryView::Condition::kAsleep;
    candidate_.reset();
    return std::nullopt;
  }
  const int percent = std::clamp(*reading.percent, 0, 100);
  // After a sleep, a level counts once a second reading agrees with it.
  if (view_.condition == BatteryView::Condition::kAsleep || candidate_) {
    const bool agrees = candidate_ && candidate_->charging.value_or(false) == charging &&
                        std::abs(*candidate_->percent - percent) <= kConsistentSpread;
    if (!agrees) {
      candidate_ = BatteryReading{percent, charging};
      view_.condition = BatteryView::Condition::kUnknown;
      return std::nullopt;
    }
    candidate_.reset();
  }
  view_ = BatteryView{BatteryView::Condition::kLevel, percent, charging};
  return judge(percent, charging);
}

std::optional<BatteryAlert> BatteryAlerts::judge(int percent, bool charging) {
  if (charging || percent > kRearmAbove) warned_below_ = 100;
  if (percent < 100) full_armed_ = true;
  if (charging) {
    if (percent < 100 || !full_armed_) return std::nullopt;
    full_armed_ = false;
    if (!enabled_) return std::nullopt;
    return BatteryAlert{"Mouse fully charged", false};
  }
  const int threshold = percent < kUrgentThreshold  ? kUrgentThreshold
                        : percent < kLowerThreshold ? kLowerThreshold
                        : percent < kLowThreshold   ? kLowThreshold
                                                    : 100;
  if (threshold >= warned_below_) return std::nullopt;
  warned_below_ = threshold;
  if (!enabled_) return std::nullopt;
  return BatteryAlert{"Mouse battery low: " + std::to_string(percent) + " %",
                      threshold == kUrgentThreshold};
}

void BatteryAlerts::reset() {
  const bool enabled = enabled_;
  *this = BatteryAlerts{};
  enabled_ = enabled;
}

std::chrono::seconds BatteryAlerts::next_read_in(BatteryClock::time_point now) const {
  auto remaining = [now](BatteryClock::time_point since, seconds interval) {
    const auto elapsed = now - since;
    return elapsed >= interval ? seconds{0} : std::chrono::ceil<seconds>(interval - elapsed);
  };
  seconds delay{0};
  if (last_reading_) {
    const bool near =
        candidate_ || view_.charging || (view_.percent >= 0 && view_.percent <= kRearmAbove);
    delay =
        remaining(*last_reading_, std::max(near ? kNearCadence : kCalmCadence, kShortestInterval));
  }
  if (last_request_) delay = std::max(delay, remaining(*last_request_, kShortestInterval));
  return delay;
}

}  // namespace tavrik::desktop
