// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "backend/clock.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/snapshot.h"
#include "backend/host/host_facts.h"
#include "backend/host/setup_check.h"
#include "backend/host_paths.h"
#include "backend/posix_file.h"
#include "backend/serials.h"
#include "backend/trace/trace.h"
#include "codecs/hex_text.h"
#include "codecs/text.h"
#include "codecs/utf8.h"
#include "commands/selftest.h"

#ifndef TAVRIK_VERSION
// Fallback for a build that does not define the version: the report's header then reads "tavrik
// unknown".
#define TAVRIK_VERSION "unknown"
#endif

namespace tavrik {

namespace {

// A trace larger than this is cut; its start (the header and the first exchanges) stays.
constexpr size_t kMaxTraceBytes = size_t{16} * 1024 * 1024;

// Guards trace_slot. A function-local static is built on first use, so a trace can be set during
// start-up whatever order other statics are built in.
std::mutex& trace_mutex() {
  static std::mutex mutex;
  return mutex;
}
// Hands out the slot itself, not a copy, so a caller must hold trace_mutex for as long as it uses
// the reference. The slot is empty until set_session_trace fills it.
std::shared_ptr<const TraceFile>& trace_slot() {
  static std::shared_ptr<const TraceFile> trace;
  return trace;
}

// Text from outside (sysfs, the mouse, other processes, the log): serials replaced first,
// while they are still as they were read, and only then made safe for a terminal, whose
// escapes would otherwise hide a serial holding a backslash or a control character.
class Clean {
 public:
  // The scrubber is borrowed and must outlive this object. Null means that serials are kept, and
  // the text is then only escaped.
  explicit Clean(const SerialScrubber* scrubber) : scrubber_(scrubber) {}
  std::string operator()(std::string_view text) const {
    return escape_for_terminal(redacted(std::string(text)));
  }
  // Takes its own copy because scrub_text edits in place. It leaves escaping out, so
  // diagnostics_report can run it over the finished text without escaping a second time what
  // operator() has already escaped.
  std::string redacted(std::string text) const {
    if (scrubber_) scrubber_->scrub_text(text);
    return text;
  }
  const SerialScrubber* scrubber() const { return scrubber_; }

 private:
  const SerialScrubber* scrubber_;
};

void section(std::string& out, const std::string& title) {
  // The rule of '=' shrinks as the title grows: "System" has 6 characters and gets 64 of them. The
  // test comes before the subtraction because size_t would wrap for a title longer than 70.
  out += "\n== " + title + " " + std::string(title.size() < 70 ? 70 - title.size() : 0, '=') + "\n";
}

// Indented lines of a file's text, or a note that it is not there.
void file_lines(std::string& out, const Clean& clean, const std::string& label,
                const std::string& path) {
  auto text = read_small_file(path);
  // An unreadable file becomes a line of the report instead of an error, so one missing sysfs
  // entry does not cost the reader the rest.
  if (!text) {
    out += "  " + label + ": not readable (" + path + ")\n";
    return;
  }
  out += "  " + label + " (" + path + "):\n";
  // Split before cleaning, so each line is escaped by itself and the line breaks and indent remain
  // the report's own.
  for (const std::string_view line : split_lines(*text)) out += "    " + clean(line) + "\n";
}

std::string hex_dump(std::string_view bytes) {
  std::string out;
  // Sixteen bytes to a row: 18 bytes give a row of 16 and a row of 2, and empty input gives an
  // empty string.
  for (size_t at = 0; at < bytes.size(); at += 16) {
    out += "    ";
    const size_t end = std::min(bytes.size(), at + 16);
    for (size_t i = at; i < end; ++i) {
      // The cast keeps bytes from 0x80 up positive where char is signed. The space is left out
      // after the last byte of a row.
      out += hex_number(static_cast<uint8_t>(bytes[i]), 2) + (i + 1 < end ? " " : "");
    }
    out += "\n";
  }
  return out;
}

void system_part(std::string& out, const Clean& clean, AppState& state,
                 const DiagnosticsOptions& options) {
  section(out, "System");
  const auto& host = state.platform().host;
  // Without host paths the usual location is read, so the distribution is still named when the
  // platform carries no host.
  const std::string os_release = host ? host->os_release : "/etc/os-release";
  if (auto text = read_small_file(os_release)) {
    const auto pretty = key_value(*text, "PRETTY_NAME");
    const auto id = key_value(*text, "ID");
    const auto version = key_value(*text, "VERSION_ID");
    // A key missing from the file shows as "?", which tells it apart from a file that could not be
    // read at all.
    out += "Distribution: " + clean(pretty.value_or("?")) + " (ID " + clean(id.value_or("?")) +
           ", VERSION_ID " + clean(version.value_or("?")) + ")\n";
  } else {
    out += "Distribution: " + os_release + " is not readable\n";
  }
  if (const auto kernel = kernel_description()) out += "Kernel: " + *kernel + "\n";
  for (const auto& line : options.extra_lines) out += clean(line) + "\n";
  if (state.platform().simulated) out += "Running against the demo's simulated mouse\n";
}

void node_part(std::string& out, const Clean& clean, const HostPaths& host, const DeviceSummary& d,
               const IdNames& names) {
  // The last component of the node's path is the key to both trees: /dev/hidraw3 gives "hidraw3",
  // looked up under class/hidraw in sysfs and again under host.dev for the permissions below.
  const std::string name = base_name(d.path);
  const std::string entry = host.sysfs + "/class/hidraw/" + name;
  out += "\n" + d.path + ": " + d.supportedName + ", 1532:" + hex_number(d.productId, 4) +
         ", interface " + (d.interfaceNumber ? std::to_string(*d.interfaceNumber) : "-") + "\n";
  out += "  product: " + clean(d.productName) +
         ", manufacturer: " + clean(d.manufacturer.value_or("-")) + "\n";
  out += "  USB device: " + clean(d.probeGroup) + "\n";
  file_lines(out, clean, "HID uevent", entry + "/device/uevent");
  file_lines(out, clean, "hidraw uevent", entry + "/uevent");
  for (const char* attribute : {"idVendor", "idProduct", "bcdDevice", "speed", "version"}) {
    // An attribute that cannot be read is left out without a note. Sysfs values end in a line
    // break, hence the trimming.
    if (auto value = read_small_file(d.probeGroup + "/" + attribute)) {
      out += std::string("  USB ") + attribute + ": " + clean(trim_white_space(*value)) + "\n";
    }
  }
  if (auto serial = read_small_file(d.probeGroup + "/serial")) {
    // Passing through clean replaces the serial here unless the user asked to keep it;
    // known_serials has read the same file beforehand, so the scrubber knows the value.
    out += "  USB serial: " + clean(trim_white_space(*serial)) + "\n";
  }
  if (auto descriptor = read_small_file(entry + "/device/report_descriptor")) {
    out += "  HID report descriptor (" + std::to_string(descriptor->size()) + " bytes):\n" +
           hex_dump(*descriptor);
  } else {
    out += "  HID report descriptor: not readable (" + entry + "/device/report_descriptor)\n";
  }
  const NodeFacts facts = read_node_facts(host.dev + "/" + name);
  // Without a successful stat there is no mode, owner or group to print, so the node's entry ends
  // here with the system's error text.
  if (facts.stat_error != 0) {
    out += "  node " + host.dev + "/" + name + ": " + system_error_text(facts.stat_error) + "\n";
    return;
  }
  out += "  node: " + mode_text(facts.char_device, facts.mode) + " owner " +
         names.user_name(facts.uid) + " (" + std::to_string(facts.uid) + "), group " +
         names.group_name(facts.gid) + " (" + std::to_string(facts.gid) + ")\n";
  if (!facts.acl.empty()) {
    out += "  ACL:\n";
    for (const auto& line : describe_acl(facts.acl, names)) out += "    " + line + "\n";
  } else {
    // An empty ACL has two causes, and the line separates them: "none" when reading gave no error,
    // otherwise the error itself.
    out += "  ACL: " + (facts.acl_error.empty() ? std::string("none") : facts.acl_error) + "\n";
  }
}

void mice_part(std::string& out, const Clean& clean, AppState& state) {
  section(out, "Supported mice");
  const auto& host = state.platform().host;
  // The same choice of source as in known_serials, so the devices listed here are looked up the
  // same way as those whose serials were collected for scrubbing.
  auto devices = host ? discover_devices_in(host->sysfs) : state.platform().discover();
  if (!devices) {
    out += "Discovery failed: " + devices.error() + "\n";
    return;
  }
  // Finding no mouse is not a failure: the loop below does nothing and the udev section still
  // follows, which is when a reader needs it.
  if (devices->empty()) out += "None found.\n";
  const IdNames names = IdNames::system();
  for (const auto& d : *devices) {
    if (host) {
      node_part(out, clean, *host, d, names);
    } else {
      out += d.path + ": " + d.supportedName + " (" + clean(d.productName) + ")\n";
    }
  }
  // The rule search works on host paths, so the section is left out when there are none.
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

void setup_part(std::string& out, const Clean& clean, AppState& state) {
  section(out, "Setup checks (tavrikctl doctor)");
  for (const auto& f : run_setup_checks(state)) {
    // Pads the verdict to six columns so the checks line up: four characters get two spaces, six
    // or more get none. The comparison keeps the unsigned subtraction from wrapping.
    out += f.verdict + std::string(f.verdict.size() < 6 ? 6 - f.verdict.size() : 0, ' ') +
           clean(f.check) + ": " + clean(f.detail) + "\n";
    if (f.fix) {
      // A fix may span several lines; each gets its own "fix:" prefix and is escaped separately.
      for (const std::string_view line : split_lines(*f.fix)) {
        out += "      fix: " + clean(line) + "\n";
      }
    }
  }
}

void read_pass_part(std::string& out, const Clean& clean, AppState& state) {
  section(out, "Self-test, read pass (tavrikctl selftest)");
  // Default options are passed, and a run that could not start becomes one "Not run" line, so the
  // log and trace sections still follow.
  auto report = run_self_test(state, SelfTestOptions{});
  if (!report) {
    out += "Not run: " + clean(report.error()) + "\n";
    return;
  }
  for (const auto& c : report->checks) {
    out += c.verdict + std::string(c.verdict.size() < 12 ? 12 - c.verdict.size() : 0, ' ') +
           std::to_string(c.timeMs) + " ms\t" + clean(c.capability) + ": " + clean(c.detail) + "\n";
  }
}

// The log as it was before the report's own checks added to it.
void log_part(std::string& out, const Clean& clean,
              const Result<std::vector<DebugLogEntry>>& entries, size_t lines) {
  if (!entries) {
    section(out, "Debug log");
    out += entries.error() + "\n";
    return;
  }
  // With 500 entries and a limit of 200 this starts at 300 and the heading says "last 200 of 500";
  // with 50 entries it starts at 0 and shows them all. Comparing first avoids an unsigned wrap.
  const size_t first = entries->size() > lines ? entries->size() - lines : 0;
  section(out, "Debug log before this report (last " + std::to_string(entries->size() - first) +
                   " of " + std::to_string(entries->size()) + " entries)");
  for (size_t i = first; i < entries->size(); ++i) {
    const auto& e = (*entries)[i];
    out += std::to_string(e.timestampMs) + " " + e.level + " " + clean(e.message) + "\n";
  }
}

// One line of the trace as the report shows it: a JSON line cleaned as the trace's own
// recorder cleans its lines, and written so that no character in it can drive a terminal
// (the same JSON value); anything else (a line cut short) as text.
std::string trace_line(const Clean& clean, std::string_view line) {
  auto value = parse_json_input(line);
  // A line cut short may end inside a multi-byte character, so it is made valid UTF-8 before it is
  // scrubbed and escaped as text.
  if (!value) return clean(utf8_lossy(line));
  // Scrubbing the parsed value instead of its text lets the scrubber see whole JSON strings and
  // arrays. A null scrubber means serials are kept.
  if (clean.scrubber()) clean.scrubber()->scrub_json(*value);
  return dump_json_for_terminal(*value);
}

void trace_part(std::string& out, const Clean& clean,
                const std::shared_ptr<const TraceFile>& trace) {
  section(out, "Protocol trace");
  if (!trace) {
    out += "No protocol trace was recorded in this session.\n";
    return;
  }
  const std::string path = clean(trace->path());
  bool cut = false;
  // The limit may end the text in the middle of a line; trace_line then falls back to plain text
  // for that last line, and `cut` puts a note in the heading.
  auto text = trace->read(kMaxTraceBytes, &cut);
  if (!text) {
    out += path + " could not be read: " + text.error() + "\n";
    return;
  }
  out += "From " + path + (cut ? " (its first 16 MiB)" : "") + ":\n";
  for (const std::string_view line : split_lines(*text)) out += trace_line(clean, line) + "\n";
}

// Every serial number the report may hold: each one this process has seen (a mouse that is
// gone since left its serial in the debug log), the nodes' HID_UNIQ values and the USB
// devices' serial files now, and what the connected mouse reports.
// `unread` receives why the mouse's own serial could not be read.
SerialScrubber known_serials(AppState& state, std::string* unread) {
  const auto& host = state.platform().host;
  auto devices = host ? discover_devices_in(host->sysfs) : state.platform().discover();
  // A failed discovery is passed over: the serials remembered earlier in the process still reach
  // the scrubber below, and mice_part reports the failure.
  if (devices) {
    for (const auto& d : *devices) {
      if (d.serial) remember_serial(*d.serial);
      if (host) {
        if (auto usb = read_small_file(d.probeGroup + "/serial")) {
          remember_serial(trim_white_space(*usb));
        }
      }
    }
  }
  // With no mouse connected the fallback gives a successful empty string, so `unread` stays empty
  // and the report does not complain about a serial nobody could have read.
  auto reported = with_device_or(
      state, [] { return Result<std::string>(std::string()); },
      [](ConnectedDevice& d) { return read_serial(d); });
  if (reported) remember_serial(*reported);
  if (!reported) *unread = reported.error();
  SerialScrubber scrubber;
  // Runs last, after each source above has added to the process-wide list; a serial remembered
  // later would not be known to this scrubber.
  for (const auto& serial : remembered_serials()) scrubber.learn(serial);
  return scrubber;
}

}  // namespace

void set_session_trace(std::shared_ptr<const TraceFile> trace) {
  std::lock_guard lock(trace_mutex());
  trace_slot() = std::move(trace);
}

std::shared_ptr<const TraceFile> session_trace() {
  std::lock_guard lock(trace_mutex());
  // The shared pointer is copied while the lock is held, so the caller's trace stays alive even if
  // another one is set right afterwards.
  return trace_slot();
}

std::string diagnostics_file_name(uint64_t wall_ms) {
  return "tavrik-diagnostics-" + utc_text(wall_ms, kUtcCompact) + ".txt";
}

std::string diagnostics_report(AppState& state, const DiagnosticsOptions& options) {
  std::string unread;
  std::optional<SerialScrubber> scrubber;
  // Serials are gathered before any section is written, because the sections clean their text as
  // they go. The optional stays empty when serials are kept, which gives Clean its null pointer.
  if (!options.keep_serial) scrubber = known_serials(state, &unread);
  const Clean clean(scrubber ? &*scrubber : nullptr);
  // Fetched here and not in log_part, since the setup checks and the self-test run in between and
  // may log entries of their own.
  const auto log = state.debug_log()->entries();
  std::string out = "tavrik diagnostics report\n";
  out += std::string("tavrik ") + TAVRIK_VERSION + ", written " +
         utc_text(state.platform().clock->wall_ms(), "%Y-%m-%d %H:%M:%S UTC") + "\n";
  out += "Written on this machine and sent nowhere: share it as you see fit.\n";
  out += options.keep_serial ? "The mouse's serial number is kept (--keep-serial).\n"
                             : "Serial numbers are replaced by as many X as they have characters "
                               "(in report bytes: as many 58, the byte of 'X').\n";
  // Empty also when no mouse is connected or when serials are kept, so the note appears only after
  // a failed read.
  if (!unread.empty()) {
    out += "The connected mouse's serial number could not be read (" + clean(unread) +
           "); the ones seen before are replaced.\n";
  }
  // Each part appends to `out` and writes its own failures as text, so a later part runs whatever
  // happened to an earlier one.
  system_part(out, clean, state, options);
  mice_part(out, clean, state);
  setup_part(out, clean, state);
  read_pass_part(out, clean, state);
  log_part(out, clean, log, options.log_lines);
  trace_part(out, clean, options.trace);
  // What went in without passing through `clean` (paths, names from the catalogue) once more.
  return clean.redacted(std::move(out));
}

void to_json(Json& json, const DiagnosticsFile& file) {
  json = Json{{"text", file.text}, {"fileName", file.fileName}};
}

Result<DiagnosticsFile> get_diagnostics(AppState& state, bool keep_serial,
                                        const std::vector<std::string>& extra_lines) {
  DiagnosticsOptions options;
  options.keep_serial = keep_serial;
  options.extra_lines = extra_lines;
  options.trace = session_trace();
  DiagnosticsFile file;
  // The clock is read once here for the name and again inside the report for its header, so the
  // two times can differ slightly.
  file.fileName = diagnostics_file_name(state.platform().clock->wall_ms());
  file.text = diagnostics_report(state, options);
  return file;
}

}  // namespace tavrik
