// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test: what works on this mouse, without risk. The read pass runs every read
// command once (every existing profile, both button layers); the write pass first backs up
// everything it touches, then for each writable setting of one profile writes a different
// value, reads it back, and puts the original back, restoring on any failure and when asked
// to stop. Both run through the command table, exactly as the page's calls do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct SelfTestCheck {
  std::string capability;  // what was checked
  std::string command;     // the command run (the writing one in the write pass)
  Json args = Json::object();
  std::string verdict;  // "ok", "unsupported" (the mouse said so), "fail", "skipped", "stopped"
  uint64_t timeMs = 0;
  std::string detail;
};
void to_json(Json& json, const SelfTestCheck& check);

// A setting the write pass could not put back.
struct LeftChanged {
  std::string what;  // what is left changed: its value now and before
  std::string fix;   // the exact tavrikctl commands that put it back
};
void to_json(Json& json, const LeftChanged& left);

struct SelfTestReport {
  bool passed = false;  // every check "ok" (or "skipped"), nothing left changed
  bool write = false;
  bool stopped = false;                // asked to stop part-way (what it changed is restored)
  std::optional<std::string> profile;  // the profile the write pass wrote to
  std::optional<std::string> backupPath;
  std::optional<std::string> restoreCommand;  // puts back everything from the backup
  std::vector<SelfTestCheck> checks;
  std::vector<LeftChanged> leftChanged;
};
void to_json(Json& json, const SelfTestReport& report);

struct SelfTestOptions {
  bool write = false;
  // Where the backup goes; empty: the platform's state directory (the user's
  // $XDG_STATE_HOME/tavrik, else ~/.local/state/tavrik), or memory only without one.
  std::string backup_dir;
  // The profile the write pass writes to.
  std::string profile = "direct";
};

// Runs the read pass, and with `write` the write pass, on the connected mouse. Ends early
// when the state's stop token is requested, after putting back what it changed.
Result<SelfTestReport> run_self_test(AppState& state, const SelfTestOptions& options);

// Puts back everything a write pass's backup file holds: the profile's whole configuration,
// the lift mode, and the macros (the one the test wrote is deleted if it is still there).
Result<SelfTestReport> restore_self_test_backup(AppState& state, const std::string& path);

// Whether every value a backup would put on the mouse is one its tables hold (profile,
// scroll mode, polling interval, DPI values and stages, button assignments, LED regions and
// effects, lift mode, macro ids and operations), so that a file changed since it was
// written is refused before anything is written. The error names the field, as
// "bundle.basic.pollingRateMs: Unsupported polling interval '3' (one of: 1, 2, 4, 8, 16)".
Status check_self_test_backup(const Json& backup);

// `text` quoted for a POSIX shell (left as it is when nothing in it needs quoting).
std::string shell_quote(const std::string& text);

// Commands.
Result<SelfTestReport> run_self_test_command(AppState& state, bool write);
Result<SelfTestReport> restore_self_test_backup_command(AppState& state, const std::string& path);

}  // namespace tavrik
