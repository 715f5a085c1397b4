// SPDX-License-Identifier: GPL-3.0-or-later
// The battery's notifications and the pace of its reads, decided from the readings alone.
// Every battery reading of the process, whoever asked for it, goes through one model, so a
// notification never contradicts what a reading showed. Time is given by the caller.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/json.h"

namespace tavrik::desktop {

using BatteryClock = std::chrono::steady_clock;

// One read of the battery: the level (nothing when the mouse did not answer the level read)
// and the charging flag (nothing when that read failed).
struct BatteryReading {
  std::optional<int> percent;
  std::optional<bool> charging;

  bool operator==(const BatteryReading&) const = default;
};

// The reading an answer holds: get_battery_state's BatteryState or get_info_state's
// InfoState. Nothing for any other command or for an error.
std::optional<BatteryReading> battery_reading(std::string_view command, const Json& answer);

// What the model believes of the battery.
struct BatteryView {
  enum class Condition {
    kUnknown,  // nothing read yet, or a level read once after a sleep, not yet confirmed
    kLevel,    // `percent` and `charging` are a trusted level
    kAsleep,   // the mouse sleeps or is out of range; `percent` is the last trusted level
  };
  Condition condition = Condition::kUnknown;
  int percent = -1;
  bool charging = false;

  bool operator==(const BatteryView&) const = default;
};

// A notification to show, always under the one id kBatteryNotificationId, so that a newer
// one replaces the one shown.
struct BatteryAlert {
  std::string title;
  bool urgent = false;

  bool operator==(const BatteryAlert&) const = default;
};

inline constexpr std::string_view kBatteryNotificationId = "battery";

class BatteryAlerts {
 public:
  // Takes one reading made at `now`; gives the notification it calls for, if any.
  std::optional<BatteryAlert> feed(const BatteryReading& reading, BatteryClock::time_point now);

  // With notifications off the rules still follow the battery, and only stay silent: turned
  // on again, they do not warn of a threshold passed meanwhile.
  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }

  // Another mouse, or none: nothing is known of the battery any more.
  void reset();

  BatteryView view() const { return view_; }

  // A read of the battery was asked for at `now`, whether or not a reading comes of it.
  void requested(BatteryClock::time_point now) { last_request_ = now; }

  // How long after `now` the battery should be read next: a minute after the last reading
  // while the level is at or below 25 %, charging, or waiting to be confirmed; otherwise
  // five minutes; never sooner than 30 s after the last reading or request (a read that
  // fails is not retried at once). Zero when it is due.
  std::chrono::seconds next_read_in(BatteryClock::time_point now) const;

 private:
  std::optional<BatteryAlert> judge(int percent, bool charging);

  bool enabled_ = true;
  BatteryView view_;
  // A level read after a sleep, waiting for a second reading to agree with it.
  std::optional<BatteryReading> candidate_;
  // The lowest threshold warned of in this discharge (100 when none).
  int warned_below_ = 100;
  // Whether a level below 100 % was seen since the last "fully charged".
  bool full_armed_ = false;
  std::optional<BatteryClock::time_point> last_reading_;
  std::optional<BatteryClock::time_point> last_request_;
};

}  // namespace tavrik::desktop
