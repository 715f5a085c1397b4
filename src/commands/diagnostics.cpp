// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/diagnostics.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>

#include "backend/device_parts/discovery.h"
#include "backend/device_parts/host_facts.h"
#include "backend/device_parts/setup_check.h"
#include "backend/device_parts/snapshot.h"
#include "backend/posix_file.h"
#include "codecs/hex_text.h"
#include "codecs/utf8.h"
#include "commands/self_test.h"

#ifndef TAVRIK_VERSION
// A build that sets no version still compiles, and the report's second line then starts with
// "tavrik unknown".
#define TAVRIK_VERSION "unknown"
#endif

namespace tavrik {

namespace {

// A trace larger than this is cut; its start (the header and the first exchanges) stays.
constexpr size_t kMaxTraceBytes = size_t{16} * 1024 * 1024;

// Guards the slot below, which must be touched only with this mutex held, as
// set_session_trace_path and session_trace_path do. As function-local statics, both are ready on
// first use, whatever the order in which source files are initialized.
std::mutex& trace_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<std::string>& trace_path_slot() {
  static std::optional<std::string> path;
  return path;
}

std::string base_name(const std::string& path) {
  // "/dev/hidraw3" gives "hidraw3"; a path without a slash comes back unchanged.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string iso_time(uint64_t ms) {
  // The division drops the milliseconds, so the time is rounded down to the second.
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` would be found at every position, and the loop below would not end.
  if (from.empty()) return text;
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string upper(std::string text) {
  // The parameter is unsigned char because std::toupper is undefined for negative values, which a
  // plain char of 0x80 or more can have.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

void section(std::string& out, const std::string& title) {
  // Fills up with '=' to 70 characters: "System" has 6, so 64 follow. The test keeps the unsigned
  // subtraction from wrapping for a title longer than that.
  out += "\n== " + title + " " + std::string(title.size() < 70 ? 70 - title.size() : 0, '=') + "\n";
}

// Indented lines of a file's text, or a note that it is not there.
void file_lines(std::string& out, const std::string& label, const std::string& path) {
  auto text = read_small_file(path);
  if (!text) {
    out += "  " + label + ": not readable (" + path + ")\n";
    return;
  }
  out += "  " + label + " (" + path + "):\n";
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    // Escaping is done per line, after the split, so the file's own line breaks survive as lines
    // of the report. Without a further newline, npos makes substr take all that is left.
    out += "    " + escape_for_terminal(rest.substr(0, newline)) + "\n";
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  }
}

std::string hex_dump(std::string_view bytes) {
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    out += "    ";
    // The last row may be short: 18 bytes give a row of 16 and one of 2.
    const size_t end = std::min(bytes.size(), at + 16);
    for (size_t i = at; i < end; ++i) {
      out += hex_number(static_cast<uint8_t>(bytes[i]), 2) + (i + 1 < end ? " " : "");
    }
    out += "\n";
  }
  return out;
}

void system_part(std::string& out, AppState& state, const DiagnosticsOptions& options) {
  section(out, "System");
  // `host` can be empty; the release file is then looked for at its usual path.
  const auto& host = state.platform().host;
  const std::string os_release = host ? host->os_release : "/etc/os-release";
  if (auto text = read_small_file(os_release)) {
    const auto pretty = key_value(*text, "PRETTY_NAME");
    const auto id = key_value(*text, "ID");
    const auto version = key_value(*text, "VERSION_ID");
    out += "Distribution: " + escape_for_terminal(pretty.value_or("?")) + " (ID " +
           escape_for_terminal(id.value_or("?")) + ", VERSION_ID " +
           escape_for_terminal(version.value_or("?")) + ")\n";
  } else {
    out += "Distribution: " + os_release + " is not readable\n";
  }
  utsname names{};
  // When uname fails, the kernel line is simply left out.
  if (::uname(&names) == 0) {
    out += std::string("Kernel: ") + names.sysname + " " + names.release + " " + names.version +
           " " + names.machine + "\n";
  }
  for (const auto& line : options.extra_lines) out += escape_for_terminal(line) + "\n";
  if (state.platform().simulated) out += "Running against the demo's simulated mouse\n";
}

// Joins three views of one device: the discovery summary, the sysfs files of its hidraw entry and
// USB device, and the node under host.dev. An unreadable file costs a note or a missing line and
// the rest goes on; a failed stat ends the part, since mode, owner and ACL follow from it.
void node_part(std::string& out, const HostPaths& host, const DeviceSummary& d,
               const IdNames& names) {
  // The node's name links the trees: hidraw3 is looked up both under sysfs/class/hidraw and under
  // host.dev.
  const std::string name = base_name(d.path);
  const std::string entry = host.sysfs + "/class/hidraw/" + name;
  out += "\n" + d.path + ": " + d.supportedName + ", 1532:" + hex_number(d.productId, 4) +
         ", interface " + (d.interfaceNumber ? std::to_string(*d.interfaceNumber) : "-") + "\n";
  out += "  product: " + escape_for_terminal(d.productName) +
         ", manufacturer: " + escape_for_terminal(d.manufacturer.value_or("-")) + "\n";
  out += "  USB device: " + escape_for_terminal(d.probeGroup) + "\n";
  file_lines(out, "HID uevent", entry + "/device/uevent");
  file_lines(out, "hidraw uevent", entry + "/uevent");
  // An attribute that cannot be read is passed over without a note.
  for (const char* attribute : {"idVendor", "idProduct", "bcdDevice", "speed", "version"}) {
    if (auto value = read_small_file(d.probeGroup + "/" + attribute)) {
      out += std::string("  USB ") + attribute + ": " +
             escape_for_terminal(trim_white_space(*value)) + "\n";
    }
  }
  // The serial is written as it is read; known_serials collects the same file's value for the
  // replacement at the end of diagnostics_report.
  if (auto serial = read_small_file(d.probeGroup + "/serial")) {
    out += "  USB serial: " + escape_for_terminal(trim_white_space(*serial)) + "\n";
  }
  if (auto descriptor = read_small_file(entry + "/device/report_descriptor")) {
    out += "  HID report descriptor (" + std::to_string(descriptor->size()) + " bytes):\n" +
           hex_dump(*descriptor);
  } else {
    out += "  HID report descriptor: not readable (" + entry + "/device/report_descriptor)\n";
  }
  const NodeFacts facts = read_node_facts(host.dev + "/" + name);
  if (facts.stat_error != 0) {
    out += "  node " + host.dev + "/" + name + ": " + system_error_text(facts.stat_error) + "\n";
    return;
  }
  out += "  node: " + mode_text(facts.char_device, facts.mode) + " owner " +
         names.user_name(facts.uid) + " (" + std::to_string(facts.uid) + "), group " +
         names.group_name(facts.gid) + " (" + std::to_string(facts.gid) + ")\n";
  // An empty list has two meanings: acl_error is empty when there is no ACL, and otherwise says
  // why it could not be read.
  if (!facts.acl.empty()) {
    out += "  ACL:\n";
    for (const auto& line : describe_acl(facts.acl, names)) out += "    " + line + "\n";
  } else {
    out += "  ACL: " + (facts.acl_error.empty() ? std::string("none") : facts.acl_error) + "\n";
  }
}

void mice_part(std::string& out, AppState& state) {
  section(out, "Supported mice");
  const auto& host = state.platform().host;
  // Without host paths there is no sysfs tree to search, so the platform's own discovery is asked.
  // Such devices get one line each, and the udev section is left out.
  auto devices = host ? discover_devices_in(host->sysfs) : state.platform().discover();
  if (!devices) {
    out += "Discovery failed: " + devices.error() + "\n";
    return;
  }
  if (devices->empty()) out += "None found.\n";
  // Created once before the loop and shared by all nodes.
  const IdNames names = IdNames::system();
  for (const auto& d : *devices) {
    if (host) {
      node_part(out, *host, d, names);
    } else {
      out += d.path + ": " + d.supportedName + " (" + escape_for_terminal(d.productName) + ")\n";
    }
  }
  if (!host) return;
  section(out, "udev rule");
  const RuleSearch rule = find_udev_rule(*host);
  out += "Looked in: ";
  for (size_t i = 0; i < rule.searched.size(); ++i) out += (i ? ", " : "") + rule.searched[i];
  out += "\n";
  out += rule.found ? "Installed: " + *rule.found + (rule.masked ? " (masked)" : "") + "\n"
                    : std::string("Not installed\n");
  if (rule.unread_package_dir) {
    out += "Also in " + *rule.unread_package_dir + ", which udev does not read\n";
  }
  for (const auto& other : rule.others) out += "Other rule naming 1532: " + other + "\n";
}

void setup_part(std::string& out, AppState& state) {
  section(out, "Setup checks (tavrikctl doctor)");
  for (const auto& f : run_setup_checks(state)) {
    // Pads the verdict to six columns so that the check names line up: one of two letters gets
    // four spaces, one of six or more gets none.
    out += f.verdict + std::string(f.verdict.size() < 6 ? 6 - f.verdict.size() : 0, ' ') + f.check +
           ": " + escape_for_terminal(f.detail) + "\n";
    if (f.fix) {
      std::string_view fix = *f.fix;
      // Advice of several lines is split, and each line gets the prefix of its own.
      while (!fix.empty()) {
        const size_t newline = fix.find('\n');
        out += "      fix: " + std::string(fix.substr(0, newline)) + "\n";
        fix = newline == std::string_view::npos ? std::string_view() : fix.substr(newline + 1);
      }
    }
  }
}

void read_pass_part(std::string& out, AppState& state) {
  section(out, "Self-test, read pass (tavrikctl selftest)");
  auto report = run_self_test(state, SelfTestOptions{});
  if (!report) {
    // A self-test that cannot run leaves its reason in the section, and the report goes on.
    out += "Not run: " + report.error() + "\n";
    return;
  }
  for (const auto& c : report->checks) {
    out += c.verdict + std::string(c.verdict.size() < 12 ? 12 - c.verdict.size() : 0, ' ') +
           std::to_string(c.timeMs) + " ms\t" + c.capability + ": " +
           escape_for_terminal(c.detail) + "\n";
  }
}

// The log as it was before the report's own checks added to it.
void log_part(std::string& out, const Result<std::vector<DebugLogEntry>>& entries, size_t lines) {
  if (!entries) {
    section(out, "Debug log");
    out += entries.error() + "\n";
    return;
  }
  // With 500 entries and a limit of 200, printing starts at index 300. A log no longer than the
  // limit starts at 0, where the subtraction could wrap.
  const size_t first = entries->size() > lines ? entries->size() - lines : 0;
  section(out, "Debug log before this report (last " + std::to_string(entries->size() - first) +
                   " of " + std::to_string(entries->size()) + " entries)");
  for (size_t i = first; i < entries->size(); ++i) {
    const auto& e = (*entries)[i];
    out +=
        std::to_string(e.timestampMs) + " " + e.level + " " + escape_for_terminal(e.message) + "\n";
  }
}

void trace_part(std::string& out, const std::optional<std::string>& path) {
  section(out, "Protocol trace");
  if (!path) {
    out += "No protocol trace was recorded in this session.\n";
    return;
  }
  // Asks for one byte more than is kept, so that a file of exactly 16 MiB is not taken for a cut
  // one.
  auto text = read_small_file(*path, kMaxTraceBytes + 1);
  if (!text) {
    out += *path + " is not readable.\n";
    return;
  }
  const bool cut = text->size() > kMaxTraceBytes;
  if (cut) text->resize(kMaxTraceBytes);
  out += "From " + *path + (cut ? " (its first 16 MiB)" : "") + ":\n";
  // Runs after the cut, which may fall in the middle of a multi-byte character.
  out += utf8_lossy(*text);
  if (!text->empty() && text->back() != '\n') out += "\n";
}

// Every serial number the report may hold: the nodes' HID_UNIQ values, the USB devices'
// serial files and what the connected mouse reports.
// `unread` receives why the mouse's own serial could not be read.
std::vector<std::string> known_serials(AppState& state, std::string* unread) {
  std::vector<std::string> serials;
  const auto& host = state.platform().host;
  // Chooses the discovery the same way as mice_part, so the serials are gathered from the devices
  // the report lists.
  auto devices = host ? discover_devices_in(host->sysfs) : state.platform().discover();
  if (devices) {
    for (const auto& d : *devices) {
      if (d.serial) serials.push_back(*d.serial);
      if (host) {
        if (auto usb = read_small_file(d.probeGroup + "/serial")) {
          serials.emplace_back(trim_white_space(*usb));
        }
      }
    }
  }
  auto reported = with_device_or(
      state, [] { return Result<std::string>(std::string()); },
      [](ConnectedDevice& d) { return read_serial(d); });
  // An empty string is what the branch without a device returns, so it is neither collected nor
  // reported as unread.
  if (reported && !reported->empty()) serials.push_back(*reported);
  if (!reported) *unread = reported.error();
  {
    // The block limits how long the device lock is held. The summary's serial is collected even
    // when the read above failed; if the lock cannot be had, this source is skipped.
    auto guard = state.device_mutex().lock();
    if (guard && state.device_slot() && state.device_slot()->summary().serial) {
      serials.push_back(*state.device_slot()->summary().serial);
    }
  }
  return serials;
}

}  // namespace

std::string redact_serials(std::string text, const std::vector<std::string>& serials) {
  std::vector<std::string> sorted = serials;
  // Longer ones first, so that a serial that holds another is replaced whole.
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& serial : sorted) {
    // A very short serial such as "0" would match unrelated digits all over the report, so it is
    // left alone. This also passes over empty ones.
    if (serial.size() < 4) continue;
    // Report bytes show the serial as hex, not as text: "AB12" appears as 41423132.
    const std::string hex = bytes_to_hex_compact(
        std::span(reinterpret_cast<const uint8_t*>(serial.data()), serial.size()));
    std::string placeholder_hex;
    // One 58 per byte keeps the hex as long as it was, so lengths and offsets in recorded reports
    // still hold: four bytes become 58585858.
    for (size_t i = 0; i < serial.size(); ++i) placeholder_hex += "58";  // 'X'
    text = replace_all(std::move(text), serial, kSerialPlaceholder);
    text = replace_all(std::move(text), hex, placeholder_hex);
    // The search is case-sensitive, so upper-case hex needs a pass of its own.
    text = replace_all(std::move(text), upper(hex), placeholder_hex);
  }
  return text;
}

void set_session_trace_path(std::optional<std::string> path) {
  std::lock_guard lock(trace_mutex());
  trace_path_slot() = std::move(path);
}

std::optional<std::string> session_trace_path() {
  std::lock_guard lock(trace_mutex());
  // Returns a copy made under the lock, which the caller can use after the lock is released.
  return trace_path_slot();
}

std::string diagnostics_file_name(uint64_t wall_ms) {
  const auto seconds = static_cast<std::time_t>(wall_ms / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[64];
  // Uses UTC and no colons or spaces, so the result serves as a file name as it is.
  std::strftime(text, sizeof text, "tavrik-diagnostics-%Y%m%dT%H%M%SZ.txt", &parts);
  return text;
}

// Collects the serials and the log first, then appends the parts in a fixed order, and replaces
// serials once over the finished text. The parts can therefore write what they find without
// knowing about the replacement.
std::string diagnostics_report(AppState& state, const DiagnosticsOptions& options) {
  std::string unread;
  // With keep_serial the mouse is not asked for its serial here, and `unread` stays empty.
  const std::vector<std::string> serials =
      options.keep_serial ? std::vector<std::string>() : known_serials(state, &unread);
  // Must be read before the parts below run, because the setup checks and the self-test can add
  // entries of their own.
  const auto log = state.debug_log()->entries();
  std::string out = "tavrik diagnostics report\n";
  out += std::string("tavrik ") + TAVRIK_VERSION + ", written " +
         iso_time(state.platform().clock->wall_ms()) + "\n";
  out += "Written on this machine and sent nowhere: share it as you see fit.\n";
  out += options.keep_serial
             ? "The mouse's serial number is kept (--keep-serial).\n"
             : std::string("The mouse's serial number is replaced by ") + kSerialPlaceholder +
                   " (in report bytes: as many 58, the byte of 'X').\n";
  if (!unread.empty()) {
    out += "The connected mouse's serial number could not be read (" + unread +
           "); the ones sysfs lists are replaced.\n";
  }
  system_part(out, state, options);
  mice_part(out, state);
  setup_part(out, state);
  read_pass_part(out, state);
  log_part(out, log, options.log_lines);
  trace_part(out, options.trace_path);
  // Anything added to the report has to be appended before this line, or its serials are not
  // replaced.
  return options.keep_serial ? out : redact_serials(std::move(out), serials);
}

void to_json(Json& json, const DiagnosticsFile& file) {
  // Lets decode_and_call turn the handler's result into Json; the two keys are what the caller of
  // get_diagnostics receives.
  json = Json{{"text", file.text}, {"fileName", file.fileName}};
}

Result<DiagnosticsFile> get_diagnostics(AppState& state, bool keep_serial,
                                        const std::vector<std::string>& extra_lines) {
  // log_lines is not set here and keeps its default.
  DiagnosticsOptions options;
  options.keep_serial = keep_serial;
  options.extra_lines = extra_lines;
  options.trace_path = session_trace_path();
  DiagnosticsFile file;
  // The clock is read here and again for the report's header, so the time in the name can differ
  // slightly from the one in the text.
  file.fileName = diagnostics_file_name(state.platform().clock->wall_ms());
  file.text = diagnostics_report(state, options);
  return file;
}

}  // namespace tavrik
