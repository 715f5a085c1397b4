// SPDX-License-Identifier: GPL-3.0-or-later
// The diagnostics report: one text file a user can attach to a bug report. It holds the
// version, system and kernel, every supported node with what sysfs says about it, the nodes'
// permissions, the udev rule, the setup checks, the self-test's read pass, the last debug-log
// lines and the session's protocol trace. The mouse's serial number is replaced by a fixed
// placeholder unless it is asked for. Nothing is sent anywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct DiagnosticsOptions {
  bool keep_serial = false;
  // Lines the caller adds to the system section (the app: its GTK and WebKitGTK versions).
  std::vector<std::string> extra_lines;
  // The protocol trace recorded in this session, if any.
  std::optional<std::string> trace_path;
  size_t log_lines = 200;
};

// What stands for a serial number in the report's text.
inline constexpr const char* kSerialPlaceholder = "<serial>";

// `text` with every serial of at least 4 characters replaced: as text by kSerialPlaceholder,
// and in hexadecimal report bytes (either case) by the hex of as many 'X' bytes, so that
// the report bytes keep their length.
std::string redact_serials(std::string text, const std::vector<std::string>& serials);

// The protocol trace being recorded in this session, for the report to include: set by
// whoever starts the recording.
void set_session_trace_path(std::optional<std::string> path);
std::optional<std::string> session_trace_path();

// The whole report.
std::string diagnostics_report(AppState& state, const DiagnosticsOptions& options);

// The file name a report is suggested to be saved under, for the time `wall_ms`.
std::string diagnostics_file_name(uint64_t wall_ms);

struct DiagnosticsFile {
  std::string text;
  std::string fileName;  // a suggested name
};
void to_json(Json& json, const DiagnosticsFile& file);

// Command: the report with the session's trace, and `extraLines` added to the system part.
Result<DiagnosticsFile> get_diagnostics(AppState& state, bool keep_serial,
                                        const std::vector<std::string>& extra_lines);

}  // namespace tavrik
