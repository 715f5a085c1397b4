// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/snapshot.h"

#include <algorithm>

#include "codecs/json_read.h"
#include "codecs/protocol.h"
#include "codecs/utf8.h"
#include "codecs/value_maps.h"

namespace tavrik {

namespace {

// Serial bytes up to the first zero, decoded as UTF-8 with invalid sequences replaced.
std::string decode_serial(const Response& r) {
  size_t end = 0;
  while (end < 16 && r[end] != 0) ++end;
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(r.data()), end));
}

std::vector<std::string> read_profiles(ConnectedDevice& device) {
  std::vector<std::string> profiles{"direct"};
  auto count = device.sr_with(cmd::kGetProfileCount, {0});
  if (!count) return profiles;
  const size_t n = (*count)[0];
  std::vector<uint8_t> args(n + 1, 0);
  auto ids = device.sr_with(cmd::kGetProfileList, args, 0);
  if (!ids) return profiles;
  for (size_t i = 1; i <= n && i < ids->size(); ++i) {
    auto name = profile_name((*ids)[i]);
    if (!name) continue;
    if (std::find(profiles.begin(), profiles.end(), *name) == profiles.end()) {
      profiles.push_back(std::move(name).value());
    }
  }
  return profiles;
}

}  // namespace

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
  TAVRIK_ASSIGN_OR_RETURN(
      auto f, Fields::open(json, path,
                           {"profile", "scrollMode", "scrollAcceleration", "scrollSmartReel",
                            "pollingRateMs", "dpiXy", "dpiStages", "activeDpiStage"},
                           true));
  BasicSettings b;
  TAVRIK_ASSIGN_OR_RETURN(b.profile, f.read("profile", string_at));
  TAVRIK_ASSIGN_OR_RETURN(b.scrollMode, f.read("scrollMode", string_at));
  TAVRIK_ASSIGN_OR_RETURN(b.scrollAcceleration, f.read("scrollAcceleration", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(b.scrollSmartReel, f.read("scrollSmartReel", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(b.pollingRateMs, f.read("pollingRateMs", uint_at<uint8_t>));
  TAVRIK_ASSIGN_OR_RETURN(b.dpiXy, f.read("dpiXy", uint_tuple_at<uint16_t, 2>));
  TAVRIK_ASSIGN_OR_RETURN(b.dpiStages, f.read_list("dpiStages", uint_tuple_at<uint16_t, 2>));
  TAVRIK_ASSIGN_OR_RETURN(b.activeDpiStage, f.read("activeDpiStage", uint_at<uint8_t>));
  return b;
}

void to_json(Json& json, const DeviceState& s) {
  json = Json{{"device", s.device},
              {"serial", s.serial},
              {"firmware", s.firmware},
              {"profiles", s.profiles},
              {"basic", s.basic}};
}

void to_json(Json& json, const InfoState& i) {
  json = Json{{"flashTotal", i.flashTotal},
              {"flashFree", i.flashFree},
              {"flashRecycled", i.flashRecycled},
              {"macroCount", i.macroCount},
              {"batteryPercent", optional_json(i.batteryPercent)},
              {"batteryCharging", optional_json(i.batteryCharging)}};
}

void to_json(Json& json, const BatteryState& b) {
  json = Json{{"percent", optional_json(b.percent)}, {"charging", optional_json(b.charging)}};
}

Result<uint8_t> get_polling_rate(ConnectedDevice& device, uint8_t profile) {
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetPollingRate, {profile, 0}));
  return r[1];
}

Result<DpiPair> get_dpi_xy(ConnectedDevice& device, uint8_t profile) {
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetDpiXy, {profile, 0, 0, 0, 0, 0, 0}));
  return DpiPair{be16(r, 1), be16(r, 3)};
}

Result<std::pair<std::vector<DpiPair>, uint8_t>> get_dpi_stages(ConnectedDevice& device,
                                                                uint8_t profile) {
  std::array<uint8_t, 38> args{};
  args[0] = profile;
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetDpiStages, args, 0));
  const size_t count = std::min<size_t>(r[2], 5);
  std::vector<DpiPair> stages;
  for (size_t i = 0; i < count; ++i) stages.push_back({be16(r, 4 + 7 * i), be16(r, 6 + 7 * i)});
  return std::make_pair(std::move(stages), r[1]);
}

Result<std::string> read_serial(ConnectedDevice& device) {
  TAVRIK_ASSIGN_OR_RETURN(auto serial,
                          device.sr_with(cmd::kGetSerial, std::array<uint8_t, 16>{}, 0));
  return decode_serial(serial);
}

Result<DeviceState> snapshot(ConnectedDevice& device, const std::string& profile) {
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t n, profile_value(profile));
  DeviceState state;

  TAVRIK_ASSIGN_OR_RETURN(state.serial, read_serial(device));

  TAVRIK_ASSIGN_OR_RETURN(auto fw, device.sr_with(cmd::kGetFirmware, {0, 0, 0, 0}));
  state.firmware = std::to_string(fw[0]) + "." + std::to_string(fw[1]) + "." +
                   std::to_string(fw[2]) + "." + std::to_string(fw[3]);

  state.profiles = read_profiles(device);

  BasicSettings& basic = state.basic;
  basic.profile = profile;
  TAVRIK_ASSIGN_OR_RETURN(auto scroll, device.sr_with(cmd::kGetScrollMode, {n, 0}));
  TAVRIK_ASSIGN_OR_RETURN(basic.scrollMode, scroll_mode_name(scroll[1]));
  TAVRIK_ASSIGN_OR_RETURN(auto accel, device.sr_with(cmd::kGetScrollAcceleration, {n, 0}));
  basic.scrollAcceleration = accel[1] != 0;
  TAVRIK_ASSIGN_OR_RETURN(auto reel, device.sr_with(cmd::kGetScrollSmartReel, {n, 0}));
  basic.scrollSmartReel = reel[1] != 0;
  TAVRIK_ASSIGN_OR_RETURN(basic.pollingRateMs, get_polling_rate(device, n));
  TAVRIK_ASSIGN_OR_RETURN(basic.dpiXy, get_dpi_xy(device, n));
  TAVRIK_ASSIGN_OR_RETURN(auto stages, get_dpi_stages(device, n));
  basic.dpiStages = std::move(stages.first);
  basic.activeDpiStage = stages.second;

  state.device = device.summary();
  return state;
}

BatteryState battery_snapshot(ConnectedDevice& device) {
  BatteryState battery;
  auto level = device.sr_with(cmd::kGetBatteryLevel, {0, 0});
  if (!level) return battery;
  battery.percent = static_cast<uint8_t>(((*level)[1] * 100 + 127) / 255);
  if (auto charging = device.sr_with(cmd::kGetCharging, {0, 0}))
    battery.charging = (*charging)[1] != 0;
  return battery;
}

Result<InfoState> info_snapshot(ConnectedDevice& device) {
  InfoState info;
  TAVRIK_ASSIGN_OR_RETURN(auto flash,
                          device.sr_with(cmd::kGetFlashStorage, std::array<uint8_t, 14>{}, 0));
  info.flashTotal = be32(flash, 2);
  info.flashFree = be32(flash, 6);
  info.flashRecycled = be32(flash, 10);
  const BatteryState battery = battery_snapshot(device);
  info.batteryPercent = battery.percent;
  info.batteryCharging = battery.charging;
  TAVRIK_ASSIGN_OR_RETURN(auto macros, device.sr_with(cmd::kGetMacroCount, {0, 0}));
  info.macroCount = be16(macros, 0);
  return info;
}

Result<InfoState> get_info_state(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) { return info_snapshot(d); });
}

Result<BatteryState> get_battery_state(AppState& state) {
  return with_device(
      state, [](ConnectedDevice& d) -> Result<BatteryState> { return battery_snapshot(d); });
}

}  // namespace tavrik
