// SPDX-License-Identifier: GPL-3.0-or-later
// The one way reports reach the mouse: build the request, send it with the set-feature
// ioctl, poll with get-feature until the device gives a final status, and log every step.
#include "backend/device_parts/transport.h"

#include <algorithm>

#include "backend/serials.h"
#include "codecs/hex_text.h"
#include "codecs/protocol.h"
#include "codecs/wire.h"

namespace tavrik {

namespace {

// Carries one command at a time over the channel: a command number and its arguments become one
// fixed-size report, and the argument bytes of the matching reply come back. In the polling loop
// only a busy status leads to another read; every other outcome returns a response or an error.
// The stop token is looked at before sending and again before each wait, and the clock both paces
// the polls and stamps the log lines. A successful reply must match the command and the arguments
// it echoes, because another program may be talking to the same mouse.
constexpr size_t kPollsPerWaitPower = 15;

std::string cmd_text(uint16_t command) { return "cmd=0x" + hex_number(command, 4); }

// Drops the report number in byte 0, so offsets in the logged hex count from the start of the
// report itself.
std::string report_hex(const FeatureBuffer& buffer) {
  return bytes_to_hex_compact(std::span<const uint8_t>(buffer).subspan(1));
}

}  // namespace

ConnectedDevice::ConnectedDevice(DeviceSummary summary, std::shared_ptr<DebugLog> log,
                                 std::unique_ptr<ReportChannel> channel, Clock& clock)
    : summary_(std::move(summary)),
      log_(std::move(log)),
      channel_(std::move(channel)),
      clock_(&clock) {
  // Reads the member because the parameter has already been moved from. Doing it here registers a
  // known serial before any exchange of this device is logged.
  if (summary_.serial) remember_serial(*summary_.serial);
}

void ConnectedDevice::append_log(std::string_view level, std::string message) {
  log_->append(clock_->wall_ms(), level, std::move(message));
}

// A default-constructed stop token never reports a stop, so a device that was given none passes
// this check.
Status ConnectedDevice::check_not_stopped() const {
  if (stop_token_.stop_requested()) return fail(std::string(kStoppedError));
  return ok_status();
}

Result<Response> ConnectedDevice::sr_with(uint16_t command, std::span<const uint8_t> args,
                                          uint8_t wait_power) {
  // Must come before the copy below, which would otherwise run past the argument area of the
  // report.
  if (args.size() > kMaxArgs) return fail("Razer reports support at most 80 argument bytes");
  TAVRIK_RETURN_IF_ERROR(check_not_stopped());

  // Byte 0 of the buffer is the report number; the report starts at byte 1.
  FeatureBuffer request{};
  const std::span<uint8_t, kReportSize> report(request.data() + 1, kReportSize);
  report[kTransactionAt] = kTransactionId;
  report[kArgCountAt] = static_cast<uint8_t>(args.size());
  report[kClassAt] = hi_byte(command);
  report[kIdAt] = lo_byte(command);
  std::copy(args.begin(), args.end(), report.begin() + kArgsAt);
  // Computed last, once the header fields and the arguments are in place; a byte changed after
  // this would no longer match the checksum.
  report[kChecksumAt] = report_checksum(report);

  const std::string cmd = cmd_text(command);
  append_log("tx",
             cmd + " wait_power=" + std::to_string(wait_power) + " report=" + report_hex(request));

  if (int err = channel_->send_feature(request); err != 0) {
    std::string error = "Failed to send feature report: " + system_error_text(err);
    append_log("error", "send " + cmd + " failed: " + error);
    return fail(std::move(error));
  }

  // With wait_power 0 this is 15 reads; the growing sleeps of 10, 20, up to 150 ms add up to 1.2
  // s. With wait_power 1 it is 30 reads and 4.65 s of sleeping.
  const size_t max_attempts = kPollsPerWaitPower * (size_t{wait_power} + 1);
  for (size_t attempt = 1;; ++attempt) {
    // A device that stays busy would otherwise hold a closing app for seconds.
    if (stop_token_.stop_requested()) {
      append_log("error", cmd + " stopped while waiting for the response");
      return fail(std::string(kStoppedError));
    }
    // Sleeps before the first read too, so the mouse gets 10 ms to work on the request.
    clock_->sleep_ms(static_cast<uint32_t>(10 * attempt));

    FeatureBuffer reply{};
    if (int err = channel_->get_feature(reply); err != 0) {
      std::string error = "Failed to read feature report: " + system_error_text(err);
      append_log("error", "recv " + cmd + " failed: " + error);
      return fail(std::move(error));
    }
    append_log("rx", cmd + " attempt=" + std::to_string(attempt) + " report=" + report_hex(reply));

    const std::span<const uint8_t, kReportSize> answer(reply.data() + 1, kReportSize);
    // Checked before the status, since the status of a reply to some other command says nothing
    // about this one. It fails at once instead of polling on.
    if (answer[kClassAt] != report[kClassAt] || answer[kIdAt] != report[kIdAt]) {
      append_log("warn", cmd + " got different reply command=0x" + hex_number(answer[kClassAt], 2) +
                             hex_number(answer[kIdAt], 2));
      return fail(std::string(kDifferentCommandError));
    }

    switch (static_cast<ReplyStatus>(answer[kStatusAt])) {
      case ReplyStatus::kBusy:
        if (attempt >= max_attempts) {
          append_log("error", cmd + " timed out waiting for response");
          return fail("Timed out waiting for device response");
        }
        continue;
      case ReplyStatus::kSuccess: {
        // The mouse keeps one reply for all its nodes: the same command asked by another
        // program for another profile or button answers with that one's data.
        const size_t echoed = std::min(echoed_request_bytes(command), args.size());
        // The length is capped by the arguments actually sent. A command that echoes nothing
        // compares two empty ranges, which are equal, and passes.
        const auto asked = report.subspan(kArgsAt, echoed);
        const auto echo = answer.subspan(kArgsAt, echoed);
        if (!std::equal(asked.begin(), asked.end(), echo.begin())) {
          append_log("warn", cmd + " got a reply for other arguments: asked " +
                                 bytes_to_hex_compact(asked) + ", reply repeats " +
                                 bytes_to_hex_compact(echo));
          return fail(std::string(kDifferentCommandError));
        }
        append_log("info", cmd + " completed");
        // The debug log now holds the serial as hex: reports quoting it must hide it.
        if (const auto serial = serial_field(answer); !serial.empty()) {
          remember_serial({reinterpret_cast<const char*>(serial.data()), serial.size()});
        }
        Response response;
        // Copies all 80 argument bytes whatever the request's length was, so callers pick their
        // fields by fixed offset.
        std::copy_n(answer.begin() + kArgsAt, kMaxArgs, response.begin());
        return response;
      }
      case ReplyStatus::kFailure:
        append_log("error", cmd + " failure status");
        return fail("Device reported command failure");
      case ReplyStatus::kTimeout:
        append_log("error", cmd + " timeout status");
        return fail("Device reported command timeout");
      case ReplyStatus::kUnsupported:
        append_log("warn", cmd + " unsupported");
        return fail(std::string(kUnsupportedCommandError));
      default: {
        const std::string status = std::to_string(answer[kStatusAt]);
        append_log("error", cmd + " unexpected status " + status);
        return fail("Device returned unexpected status " + status);
      }
    }
  }
}

}  // namespace tavrik
