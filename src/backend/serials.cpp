// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/serials.h"

#include <algorithm>
#include <mutex>

#include "codecs/hex_text.h"
#include "codecs/text.h"
#include "codecs/utf8.h"
#include "codecs/wire.h"

namespace tavrik {

namespace {

// More mice than one person plugs in over a session; the list cannot grow without bound.
constexpr size_t kMaxRemembered = 256;

struct Remembered {
  std::mutex mutex;
  std::vector<std::string> serials;
};

Remembered& remembered() {
  static Remembered kept;
  return kept;
}

std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A JSON array that can only be a list of bytes (every element an integer 0-255).
bool is_byte_list(const Json& value) {
  return value.is_array() && !value.empty() &&
         std::all_of(value.begin(), value.end(), [](const Json& v) {
           return v.is_number_unsigned() && v.get<uint64_t>() <= 255;
         });
}

constexpr std::string_view kReportPrefix = "report=";

}  // namespace

void remember_serial(std::string_view serial) {
  if (serial.empty()) return;
  auto& kept = remembered();
  std::lock_guard lock(kept.mutex);
  if (std::find(kept.serials.begin(), kept.serials.end(), serial) != kept.serials.end()) return;
  if (kept.serials.size() >= kMaxRemembered) return;
  kept.serials.emplace_back(serial);
}

std::vector<std::string> remembered_serials() {
  auto& kept = remembered();
  std::lock_guard lock(kept.mutex);
  return kept.serials;
}

std::span<const uint8_t> serial_field(std::span<const uint8_t, kReportSize> report) {
  if (be16(report, kClassAt) != cmd::kGetSerial) return {};
  const auto field = report.subspan(kArgsAt, 16);
  return field.first(static_cast<size_t>(std::find(field.begin(), field.end(), 0) - field.begin()));
}

std::span<uint8_t> serial_field(std::span<uint8_t, kReportSize> report) {
  const auto field = serial_field(std::span<const uint8_t, kReportSize>(report));
  if (field.empty()) return {};
  return report.subspan(static_cast<size_t>(field.data() - report.data()), field.size());
}

std::string SerialScrubber::placeholder(std::string_view serial) {
  return std::string(serial.size(), 'X');
}

void SerialScrubber::learn(std::string_view serial) {
  add(std::string(serial));
  // What the snapshot and the JSON records hold where the bytes are not valid UTF-8.
  add(utf8_lossy(serial));
}

void SerialScrubber::add(std::string serial) {
  if (serial.size() < kMinLength || serial == placeholder(serial)) return;
  if (std::find(serials_.begin(), serials_.end(), serial) != serials_.end()) return;
  // Longest first, so that a serial holding another is replaced whole.
  const auto at = std::find_if(serials_.begin(), serials_.end(),
                               [&](const std::string& s) { return s.size() < serial.size(); });
  serials_.insert(at, std::move(serial));
}

void SerialScrubber::scrub_report(std::span<uint8_t, kReportSize> report) const {
  const uint8_t before = report_checksum(report);
  const auto field = serial_field(report);
  std::fill(field.begin(), field.end(), uint8_t{'X'});
  scrub_bytes(report);
  report[kChecksumAt] ^= before ^ report_checksum(report);
}

void SerialScrubber::scrub_bytes(std::span<uint8_t> bytes) const {
  for (const auto& serial : serials_) {
    const auto needle = as_bytes(serial);
    for (auto it = bytes.begin();;) {
      it = std::search(it, bytes.end(), needle.begin(), needle.end());
      if (it == bytes.end()) break;
      it = std::fill_n(it, needle.size(), uint8_t{'X'});
    }
  }
}

void SerialScrubber::scrub_text(std::string& text) const {
  // Reports the debug log wrote as "report=" and 180 hex digits: scrubbed as reports, so
  // that their checksums stay what the trace's own reports say.
  for (size_t at = text.find(kReportPrefix); at != std::string::npos;
       at = text.find(kReportPrefix, at + 1)) {
    const size_t hex_at = at + kReportPrefix.size();
    auto bytes = parse_hex_bytes(std::string_view(text).substr(hex_at, 2 * kReportSize));
    if (!bytes || bytes->size() != kReportSize) continue;
    scrub_report(std::span<uint8_t, kReportSize>(bytes->data(), kReportSize));
    text.replace(hex_at, 2 * kReportSize, bytes_to_hex_compact(*bytes));
  }
  for (const auto& serial : serials_) {
    const std::string hidden = placeholder(serial);
    replace_all(text, serial, hidden);
    // Inside a JSON string a backslash or a quote is written escaped.
    const std::string in_json = dump_json(Json(utf8_lossy(serial)));
    if (in_json.size() != serial.size() + 2) {
      replace_all(text, std::string_view(in_json).substr(1, in_json.size() - 2), hidden);
    }
    // The debug log and the trace write reports as lower-case hex; others write upper case.
    const std::string hex = bytes_to_hex_compact(as_bytes(serial));
    const std::string hidden_hex = bytes_to_hex_compact(as_bytes(hidden));
    replace_all(text, hex, hidden_hex);
    replace_all(text, upper(hex), hidden_hex);
  }
}

void SerialScrubber::scrub_json(Json& value) const {
  if (value.is_string()) {
    scrub_text(value.get_ref<std::string&>());
  } else if (is_byte_list(value)) {
    if (serials_.empty()) return;
    std::vector<uint8_t> bytes;
    for (const auto& v : value) bytes.push_back(v.get<uint8_t>());
    scrub_bytes(bytes);
    value = Json(bytes);
  } else if (value.is_array()) {
    for (auto& element : value) scrub_json(element);
  } else if (value.is_object()) {
    for (auto& [key, element] : value.items()) {
      if (key == "serial" && element.is_string()) {
        element = placeholder(element.get<std::string>());
      } else {
        scrub_json(element);
      }
    }
  }
}

}  // namespace tavrik
