// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/state_records.h"

#include "codecs/json_read.h"

namespace tavrik {

// The keys are the ones BasicSettings::from_json requires, so a record written here can be read
// back; a key renamed in one place must be renamed in the other.
void to_json(Json& json, const BasicSettings& b) {
  json = Json{{"profile", b.profile},
              {"scrollMode", b.scrollMode},
              {"scrollAcceleration", b.scrollAcceleration},
              {"scrollSmartReel", b.scrollSmartReel},
              {"pollingRateMs", b.pollingRateMs},
              {"dpiXy", b.dpiXy},
              {"dpiStages", b.dpiStages},
              {"activeDpiStage", b.activeDpiStage}};
}

Result<BasicSettings> BasicSettings::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  // The order of this list matters as well as the names, because the array form assigns its values
  // to keys by position.
  TAVRIK_ASSIGN_OR_RETURN(
      auto f, Fields::open(json, path,
                           {"profile", "scrollMode", "scrollAcceleration", "scrollSmartReel",
                            "pollingRateMs", "dpiXy", "dpiStages", "activeDpiStage"},
                           true));
  BasicSettings b;
  // Each read returns on failure, so the error reported is that of the first bad key in this
  // order, and no half-filled record gets out.
  TAVRIK_ASSIGN_OR_RETURN(b.profile, f.read("profile", string_at));
  TAVRIK_ASSIGN_OR_RETURN(b.scrollMode, f.read("scrollMode", string_at));
  TAVRIK_ASSIGN_OR_RETURN(b.scrollAcceleration, f.read("scrollAcceleration", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(b.scrollSmartReel, f.read("scrollSmartReel", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(b.pollingRateMs, f.read("pollingRateMs", uint_at<uint8_t>));
  TAVRIK_ASSIGN_OR_RETURN(b.dpiXy, f.read("dpiXy", uint_tuple_at<uint16_t, 2>));
  TAVRIK_ASSIGN_OR_RETURN(b.dpiStages, f.read_list("dpiStages", uint_tuple_at<uint16_t, 2>));
  // Nothing here compares this number with the stages just read.
  TAVRIK_ASSIGN_OR_RETURN(b.activeDpiStage, f.read("activeDpiStage", uint_at<uint8_t>));
  return b;
}

// The nested `device` and `basic` objects come from the to_json of their own types.
void to_json(Json& json, const DeviceState& s) {
  json = Json{{"device", s.device},
              {"serial", s.serial},
              {"firmware", s.firmware},
              {"profiles", s.profiles},
              {"basic", s.basic}};
}

void to_json(Json& json, const InfoState& i) {
  // The battery keys are written even when the mouse gave no battery reading, so a reader can
  // count on finding all six.
  json = Json{{"flashTotal", i.flashTotal},
              {"flashFree", i.flashFree},
              {"flashRecycled", i.flashRecycled},
              {"macroCount", i.macroCount},
              {"batteryPercent", optional_json(i.batteryPercent)},
              {"batteryCharging", optional_json(i.batteryCharging)}};
}

void to_json(Json& json, const BatteryState& b) {
  // The same two values as in InfoState, but under shorter keys: "percent" here is
  // "batteryPercent" there.
  json = Json{{"percent", optional_json(b.percent)}, {"charging", optional_json(b.charging)}};
}

}  // namespace tavrik
