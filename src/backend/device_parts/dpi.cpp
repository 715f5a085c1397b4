// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/dpi.h"

#include <algorithm>
#include <array>

#include "backend/device_parts/write_frame.h"
#include "codecs/protocol.h"
#include "codecs/value_maps.h"
#include "codecs/wire.h"

namespace tavrik {

namespace {

// Reads and writes a profile's current DPI pair, stage table and polling interval, one request
// each, with 16-bit values sent high byte first. The setters that take an AppState validate before
// anything is sent, then pass a write function to write_then_snapshot, which supplies the device
// and profile number and gives the result they return. Reading and writing the stage table share
// one layout, so a change to the slot size or the three leading bytes affects both.
constexpr size_t kStageSlot = 7;
// Profile, active stage, count, then five slots: the request is always this long.
constexpr size_t kStageTableBytes = 3 + kMaxStages * kStageSlot;

}  // namespace

bool dpi_in_range(uint16_t value) { return value >= kMinDpi && value <= kMaxDpi; }

Result<DpiPair> read_dpi_xy(ConnectedDevice& device, uint8_t profile) {
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetDpiXy, {profile, 0, 0, 0, 0, 0, 0}));
  // X and Y sit at the same offsets as in write_dpi_xy, after the profile byte: 0x03 and 0x20 at
  // bytes 1 and 2 give 800.
  return DpiPair{be16(r, 1), be16(r, 3)};
}

Result<std::pair<std::vector<DpiPair>, uint8_t>> read_dpi_stages(ConnectedDevice& device,
                                                                 uint8_t profile) {
  std::array<uint8_t, kStageTableBytes> args{};
  args[0] = profile;
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetDpiStages, args, 0));
  // The count comes from the device, so it is capped: with five stages the last byte read is 35,
  // well inside the response.
  const size_t count = std::min<size_t>(r[2], kMaxStages);
  std::vector<DpiPair> stages;
  for (size_t i = 0; i < count; ++i) {
    // Byte 3 holds the first stage's id, so its X starts at 4 and its Y at 6; the second stage's
    // are at 11 and 13.
    stages.push_back({be16(r, 4 + kStageSlot * i), be16(r, 6 + kStageSlot * i)});
  }
  return std::make_pair(std::move(stages), r[1]);
}

Result<uint8_t> read_polling_rate(ConnectedDevice& device, uint8_t profile) {
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(cmd::kGetPollingRate, {profile, 0}));
  return r[1];
}

Status write_dpi_xy(ConnectedDevice& device, uint8_t profile, DpiPair xy) {
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetDpiXy, {profile, hi_byte(xy[0]), lo_byte(xy[0]),
                                                         hi_byte(xy[1]), lo_byte(xy[1]), 0, 0}));
  return ok_status();
}

Status write_dpi_stages(ConnectedDevice& device, uint8_t profile, std::span<const DpiPair> stages,
                        uint8_t active_stage) {
  // Absent stages stay as zero slots; a longer table is passed on for the transport to judge.
  std::vector<uint8_t> args(std::max(kStageTableBytes, 3 + stages.size() * kStageSlot), 0);
  args[0] = profile;
  args[1] = active_stage;
  args[2] = static_cast<uint8_t>(stages.size());
  for (size_t i = 0; i < stages.size(); ++i) {
    // A slot is the id, X, Y and two bytes left at zero. The second stage starts at byte 10, and
    // an X of 1600 (0x0640) is stored there as 0x06, 0x40 in bytes 11 and 12.
    uint8_t* slot = &args[3 + i * kStageSlot];
    slot[0] = static_cast<uint8_t>(i);  // stage ids count from 0, the active stage from 1
    slot[1] = hi_byte(stages[i][0]);
    slot[2] = lo_byte(stages[i][0]);
    slot[3] = hi_byte(stages[i][1]);
    slot[4] = lo_byte(stages[i][1]);
  }
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetDpiStages, args, 0));
  return ok_status();
}

Status write_polling_rate(ConnectedDevice& device, uint8_t profile, uint8_t interval_ms) {
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetPollingRate, {profile, interval_ms}));
  return ok_status();
}

Result<DeviceState> set_dpi_xy(AppState& state, const std::string& profile, uint16_t x,
                               uint16_t y) {
  if (!dpi_in_range(x) || !dpi_in_range(y)) return fail("DPI must be between 100 and 25600");
  return write_then_snapshot(state, profile, [&](ConnectedDevice& d, uint8_t n) {
    return write_dpi_xy(d, n, {x, y});
  });
}

Result<DeviceState> set_dpi_stages(AppState& state, const std::string& profile,
                                   const std::vector<DpiPair>& dpi_stages, uint8_t active_stage) {
  if (dpi_stages.empty() || dpi_stages.size() > kMaxStages) {
    return fail("DPI stage count must be between 1 and 5");
  }
  // The active stage counts from 1, so three stages allow 1 to 3 and zero is refused.
  if (active_stage == 0 || active_stage > dpi_stages.size()) {
    return fail("Active DPI stage must point to an existing stage");
  }
  const bool all_in_range = std::all_of(dpi_stages.begin(), dpi_stages.end(), [](const DpiPair& p) {
    return dpi_in_range(p[0]) && dpi_in_range(p[1]);
  });
  if (!all_in_range) return fail("All DPI stages must be between 100 and 25600");
  return write_then_snapshot(state, profile, [&](ConnectedDevice& d, uint8_t n) {
    return write_dpi_stages(d, n, dpi_stages, active_stage);
  });
}

Result<DeviceState> set_polling_rate(AppState& state, const std::string& profile,
                                     uint8_t polling_rate_ms) {
  // Only zero is refused; whether the mouse supports another interval is not checked here. An
  // interval of 1 ms means 1000 reports a second, 8 ms means 125.
  if (polling_rate_ms == 0) return fail("Polling rate delay must be at least 1 ms");
  return write_then_snapshot(state, profile, [&](ConnectedDevice& d, uint8_t n) {
    return write_polling_rate(d, n, polling_rate_ms);
  });
}

}  // namespace tavrik
