// SPDX-License-Identifier: GPL-3.0-or-later
// The diagnostics report: one text file a user can attach to a bug report. It holds the
// version, system and kernel, every supported node with what sysfs says about it, the nodes'
// permissions, the udev rule, the setup checks, the self-test's read pass, the last debug-log
// lines and the session's protocol trace. Every serial number the process has seen is
// replaced, as traces replace it, unless it is asked for. Nothing is sent anywhere.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

class TraceFile;

struct DiagnosticsOptions {
  bool keep_serial = false;
  // Lines the caller adds to the system section (the app: its GTK and WebKitGTK versions).
  std::vector<std::string> extra_lines;
  // The protocol trace recorded in this session, if any.
  std::shared_ptr<const TraceFile> trace;
  size_t log_lines = 200;
};

// The protocol trace being recorded in this session, for the report to include: set by
// whoever starts the recording (tavrik and tavrikctl, for --trace).
void set_session_trace(std::shared_ptr<const TraceFile> trace);
std::shared_ptr<const TraceFile> session_trace();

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
