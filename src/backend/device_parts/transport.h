// SPDX-License-Identifier: GPL-3.0-or-later
// One open hidraw node and the one way reports reach it: `sr_with` builds the request,
// exchanges it over the node's report channel, polls for the final status and logs every
// report and outcome.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "backend/clock.h"
#include "backend/debug_log.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/mouse_lock.h"
#include "backend/device_parts/report_channel.h"
#include "codecs/protocol.h"
#include "codecs/result.h"

namespace tavrik {

// The 80 response argument bytes of one exchange.
using Response = std::array<uint8_t, kMaxArgs>;

// The error of an exchange the mouse answered as not supported: something this model or
// interface does not do, which the self-test and the setup checks tell apart from a fault.
inline constexpr std::string_view kUnsupportedCommandError = "Device does not support this command";

// One open hidraw node (or a stand-in channel). Owns its channel and therefore its
// descriptor; not copyable.
class ConnectedDevice {
 public:
  ConnectedDevice(DeviceSummary summary, std::shared_ptr<DebugLog> log,
                  std::unique_ptr<ReportChannel> channel, Clock& clock);
  ConnectedDevice(ConnectedDevice&&) noexcept = default;
  ConnectedDevice& operator=(ConnectedDevice&&) noexcept = default;
  ConnectedDevice(const ConnectedDevice&) = delete;
  ConnectedDevice& operator=(const ConnectedDevice&) = delete;
  ~ConnectedDevice() = default;

  const DeviceSummary& summary() const { return summary_; }

  // One request/response exchange: at most 80 argument bytes, a poll budget of
  // 15 * (wait_power + 1) reads. A successful reply must repeat the request's leading
  // argument bytes that the command echoes (echoed_request_bytes). Every report and
  // outcome is logged.
  Result<Response> sr_with(uint16_t command, std::span<const uint8_t> args, uint8_t wait_power);
  Result<Response> sr_with(uint16_t command, std::initializer_list<uint8_t> args,
                           uint8_t wait_power = 0) {
    return sr_with(command, std::span<const uint8_t>(args.begin(), args.size()), wait_power);
  }

  void append_log(std::string_view level, std::string message);
  Clock& clock() { return *clock_; }

  // The stop token of the command using the device. Once a stop is requested, sr_with
  // fails instead of sending or polling on, and chunk loops end at check_not_stopped.
  void set_stop_token(std::stop_token token) { stop_token_ = std::move(token); }
  const std::stop_token& stop_token() const { return stop_token_; }
  Status check_not_stopped() const;

  // The lock of this node's mouse (over all its nodes), which every tavrik process takes
  // for a command; none where no other process reaches the mouse (the demo, tests).
  void set_mouse_lock(std::shared_ptr<MouseLock> lock) { mouse_lock_ = std::move(lock); }
  // Takes that lock for the span of one command, waiting as MouseLock::acquire does with
  // this device's clock and stop token; an empty hold without a lock.
  Result<MouseLock::Hold> hold_mouse() {
    if (!mouse_lock_) return MouseLock::Hold();
    return mouse_lock_->acquire(*clock_, stop_token_);
  }

 private:
  DeviceSummary summary_;
  std::shared_ptr<DebugLog> log_;
  std::unique_ptr<ReportChannel> channel_;
  Clock* clock_;
  std::stop_token stop_token_;
  std::shared_ptr<MouseLock> mouse_lock_;
};

// The error of an exchange whose reply answers another request: another command, or the
// same command asked with other arguments (see echoed_request_bytes), as when another
// program talks to the mouse at the same time.
inline constexpr std::string_view kDifferentCommandError =
    "Device replied to a different command; close other software using it";

// The error of an exchange or transfer cut short by a stop request.
inline constexpr std::string_view kStoppedError = "Stopped: tavrik is closing";

}  // namespace tavrik
