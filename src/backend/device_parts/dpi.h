// SPDX-License-Identifier: GPL-3.0-or-later
// Sensitivity (current DPI pair and the stage table) and the polling interval of one
// on-board profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/state_records.h"
#include "backend/device_parts/transport.h"
#include "codecs/result.h"

namespace tavrik {

// What the DPI commands accept: each DPI value, and how many stages a table holds. The
// page's Basic section checks the same (tests/page/rules_agreement.mjs compares them).
constexpr uint16_t kMinDpi = 100;
constexpr uint16_t kMaxDpi = 25600;
constexpr size_t kMaxStages = 5;
// Whether a DPI value is one the setters take (kMinDpi to kMaxDpi).
bool dpi_in_range(uint16_t value);

// Reads of profile number `profile`.
Result<DpiPair> read_dpi_xy(ConnectedDevice& device, uint8_t profile);
// The stages (at most five) and the active stage byte as reported.
Result<std::pair<std::vector<DpiPair>, uint8_t>> read_dpi_stages(ConnectedDevice& device,
                                                                 uint8_t profile);
Result<uint8_t> read_polling_rate(ConnectedDevice& device, uint8_t profile);

// Raw writes for profile number `profile`, without range checks (the bundle import sends
// stored values as they are). A stage table longer than 11 pairs exceeds the report and
// fails in the transport.
Status write_dpi_xy(ConnectedDevice& device, uint8_t profile, DpiPair xy);
Status write_dpi_stages(ConnectedDevice& device, uint8_t profile, std::span<const DpiPair> stages,
                        uint8_t active_stage);
Status write_polling_rate(ConnectedDevice& device, uint8_t profile, uint8_t interval_ms);

// Commands: validate, write, and answer with the snapshot of `profile` as passed.
Result<DeviceState> set_dpi_xy(AppState& state, const std::string& profile, uint16_t x, uint16_t y);
Result<DeviceState> set_dpi_stages(AppState& state, const std::string& profile,
                                   const std::vector<DpiPair>& dpi_stages, uint8_t active_stage);
Result<DeviceState> set_polling_rate(AppState& state, const std::string& profile,
                                     uint8_t polling_rate_ms);

}  // namespace tavrik
