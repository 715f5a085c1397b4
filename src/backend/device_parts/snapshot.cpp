// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/snapshot.h"

#include <algorithm>

#include "backend/device_parts/dpi.h"
#include "backend/device_parts/scroll.h"
#include "codecs/protocol.h"
#include "codecs/utf8.h"
#include "codecs/value_maps.h"
#include "codecs/wire.h"

namespace tavrik {

namespace {

// Serial bytes up to the first zero, decoded as UTF-8 with invalid sequences replaced.
std::string decode_serial(const Response& r) {
  // A serial that fills all 16 bytes has no zero after it, so the bound ends the scan; a field
  // that starts with zero gives an empty string.
  size_t end = 0;
  while (end < 16 && r[end] != 0) ++end;
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(r.data()), end));
}

// Cannot fail: when a read goes wrong, the caller gets the names known so far, which is at least
// "direct".
std::vector<std::string> read_profiles(ConnectedDevice& device) {
  std::vector<std::string> profiles{"direct"};
  auto count = device.sr_with(cmd::kGetProfileCount, {0});
  if (!count) return profiles;
  const size_t n = (*count)[0];
  // The reply has one byte ahead of the ids, so the request is n + 1 long: with n = 3 it has 4
  // bytes and the ids are read from 1 to 3. The loop also stops at the reply's end if that comes
  // sooner.
  std::vector<uint8_t> args(n + 1, 0);
  auto ids = device.sr_with(cmd::kGetProfileList, args, 0);
  if (!ids) return profiles;
  for (size_t i = 1; i <= n && i < ids->size(); ++i) {
    auto name = profile_name((*ids)[i]);
    // Ids without a name are skipped, and the search below keeps "direct" or a repeated id from
    // being listed twice.
    if (!name) continue;
    if (std::find(profiles.begin(), profiles.end(), *name) == profiles.end()) {
      profiles.push_back(std::move(name).value());
    }
  }
  return profiles;
}

}  // namespace

Result<std::string> read_serial(ConnectedDevice& device) {
  TAVRIK_ASSIGN_OR_RETURN(auto serial,
                          device.sr_with(cmd::kGetSerial, std::array<uint8_t, 16>{}, 0));
  return decode_serial(serial);
}

// The profile name is resolved first, so an unknown one fails before anything is sent. After that,
// the first failed read fails the snapshot; only the profile list may come back shortened instead.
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
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t scroll_mode, read_scroll_mode(device, n));
  // A mode byte that has no name fails the snapshot rather than being passed on as a number.
  TAVRIK_ASSIGN_OR_RETURN(basic.scrollMode, scroll_mode_name(scroll_mode));
  TAVRIK_ASSIGN_OR_RETURN(basic.scrollAcceleration, read_scroll_acceleration(device, n));
  TAVRIK_ASSIGN_OR_RETURN(basic.scrollSmartReel, read_scroll_smart_reel(device, n));
  TAVRIK_ASSIGN_OR_RETURN(basic.pollingRateMs, read_polling_rate(device, n));
  TAVRIK_ASSIGN_OR_RETURN(basic.dpiXy, read_dpi_xy(device, n));
  TAVRIK_ASSIGN_OR_RETURN(auto stages, read_dpi_stages(device, n));
  basic.dpiStages = std::move(stages.first);
  basic.activeDpiStage = stages.second;

  state.device = device.summary();
  return state;
}

BatteryState battery_snapshot(ConnectedDevice& device) {
  BatteryState battery;
  auto level = device.sr_with(cmd::kGetBatteryLevel, {0, 0});
  if (!level) return battery;
  // Scales 0-255 to 0-100, where adding 127 rounds to the nearest: 2 gives 327 / 255 = 1 and 255
  // gives 25627 / 255 = 100, so the cast loses nothing.
  battery.percent = static_cast<uint8_t>(((*level)[1] * 100 + 127) / 255);
  // If this read fails, the percentage is kept and `charging` stays empty.
  if (auto charging = device.sr_with(cmd::kGetCharging, {0, 0}))
    battery.charging = (*charging)[1] != 0;
  return battery;
}

Result<InfoState> info_snapshot(ConnectedDevice& device) {
  InfoState info;
  TAVRIK_ASSIGN_OR_RETURN(auto flash,
                          device.sr_with(cmd::kGetFlashStorage, std::array<uint8_t, 14>{}, 0));
  // Three big-endian 32-bit values side by side at 2, 6 and 10 fill the 14 bytes up to their end.
  info.flashTotal = be32(flash, 2);
  info.flashFree = be32(flash, 6);
  info.flashRecycled = be32(flash, 10);
  // A battery that does not answer leaves these two fields empty, while a failed storage or macro
  // read fails the whole call.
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
  // The return type is spelled out because battery_snapshot returns a plain BatteryState, which
  // has to be wrapped in a Result here.
  return with_device(
      state, [](ConnectedDevice& d) -> Result<BatteryState> { return battery_snapshot(d); });
}

}  // namespace tavrik
