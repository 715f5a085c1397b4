// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/scroll.h"

#include "backend/device_parts/write_frame.h"
#include "codecs/protocol.h"
#include "codecs/value_maps.h"

namespace tavrik {

// Reads and writes the wheel mode, acceleration and Smart Reel of a profile, one device request
// per setting. The raw functions take a profile number and a connected device; the commands at the
// end take names and pass a raw write to write_then_snapshot, which supplies both the device and
// the number. Requests carry the profile first and the value second, and the reads take their
// answer from the second reply byte.
Result<uint8_t> read_scroll_mode(ConnectedDevice& device, uint8_t profile) {
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetScrollMode, {profile, 0}));
  return r[1];
}

Result<bool> read_scroll_acceleration(ConnectedDevice& device, uint8_t profile) {
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetScrollAcceleration, {profile, 0}));
  // Any nonzero byte counts as on, so a reply of 2 reads as true just like 1.
  return r[1] != 0;
}

Result<bool> read_scroll_smart_reel(ConnectedDevice& device, uint8_t profile) {
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetScrollSmartReel, {profile, 0}));
  return r[1] != 0;
}

Status write_scroll_mode(ConnectedDevice& device, uint8_t profile, uint8_t mode) {
  // The reply's content is dropped; only a failed request is passed on.
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetScrollMode, {profile, mode}));
  return ok_status();
}

Status write_scroll_acceleration(ConnectedDevice& device, uint8_t profile, bool enabled) {
  // The switch travels as one byte, 1 for true and 0 for false.
  TAVRIK_RETURN_IF_ERROR(
      device.sr_with(cmd::kSetScrollAcceleration, {profile, static_cast<uint8_t>(enabled)}));
  return ok_status();
}

Status write_scroll_smart_reel(ConnectedDevice& device, uint8_t profile, bool enabled) {
  TAVRIK_RETURN_IF_ERROR(
      device.sr_with(cmd::kSetScrollSmartReel, {profile, static_cast<uint8_t>(enabled)}));
  return ok_status();
}

Result<DeviceState> set_scroll_mode(AppState& state, const std::string& profile,
                                    const std::string& mode) {
  // The mode is looked up after the profile, so with both wrong the profile is reported.
  return write_then_snapshot(state, profile, [&mode](ConnectedDevice& d, uint8_t n) -> Status {
    // An unknown mode name returns from the callback here, before the write request is sent.
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t value, scroll_mode_value(mode));
    return write_scroll_mode(d, n, value);
  });
}

Result<DeviceState> set_scroll_acceleration(AppState& state, const std::string& profile,
                                            bool enabled) {
  return write_then_snapshot(state, profile, [enabled](ConnectedDevice& d, uint8_t n) {
    return write_scroll_acceleration(d, n, enabled);
  });
}

Result<DeviceState> set_scroll_smart_reel(AppState& state, const std::string& profile,
                                          bool enabled) {
  return write_then_snapshot(state, profile, [enabled](ConnectedDevice& d, uint8_t n) {
    return write_scroll_smart_reel(d, n, enabled);
  });
}

}  // namespace tavrik
