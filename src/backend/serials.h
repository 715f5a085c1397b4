// SPDX-License-Identifier: GPL-3.0-or-later
// Serial numbers in what leaves the machine: every serial this process has seen, kept as it
// was read, and the one way traces and diagnostics reports replace them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/protocol.h"

namespace tavrik {

// Keeps `serial` (its bytes as read: from sysfs, from the mouse's serial read, from a USB
// serial file) for as long as the process runs, so that what a report or trace quotes
// later (the debug log, the trace, a mouse that is gone since) can still be cleaned of it.
void remember_serial(std::string_view serial);
// Every serial remembered so far, in the order they came.
std::vector<std::string> remembered_serials();

// The serial field of a report of the serial read (0x0082): its arguments 0-15 up to the
// first zero; empty for any other report.
std::span<uint8_t> serial_field(std::span<uint8_t, kReportSize> report);
std::span<const uint8_t> serial_field(std::span<const uint8_t, kReportSize> report);

// Replaces serial numbers with a placeholder of the same length ("X" repeated), so that
// byte layouts, hex text and lengths stay as they were: in reports (where the serial read's
// answer holds it), in text (also as the hex of its bytes in either case, and in the
// reports the debug log writes as hex, and as it is written inside a JSON string), in
// lists of byte values and in every JSON "serial" field.
class SerialScrubber {
 public:
  // The placeholder of a serial: as long as the serial, every byte 'X'.
  static std::string placeholder(std::string_view serial);

  // Replaces `serial` from now on (as its bytes, and as UTF-8 text where they are not
  // valid UTF-8). Serials shorter than kMinLength are only replaced where they stand as a
  // serial (the serial read's reply, "serial" fields): anywhere else so short a text would
  // hit unrelated bytes.
  void learn(std::string_view serial);
  static constexpr size_t kMinLength = 4;

  // A 90-byte report: the serial field of a serial read's (0x0082) report whatever the
  // serial, any learned serial elsewhere; the checksum stays as right (or as wrong) as it
  // was.
  void scrub_report(std::span<uint8_t, kReportSize> report) const;
  void scrub_bytes(std::span<uint8_t> bytes) const;
  void scrub_text(std::string& text) const;
  void scrub_json(Json& value) const;

 private:
  void add(std::string serial);
  std::vector<std::string> serials_;
};

}  // namespace tavrik
