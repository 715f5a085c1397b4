// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test: what works on this mouse, without risk. The read pass runs every read
// command once (every existing profile, both button layers); the write pass first backs up
// everything it touches, then for each writable setting of one profile writes a different
// value, reads it back, and puts the original back, restoring on any failure and when asked
// to stop. Both run through the command table, exactly as the page's calls do.
#pragma once

#include <string>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/selftest_backup.h"
#include "commands/selftest_report.h"

namespace tavrik {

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

// `text` quoted for a POSIX shell (left as it is when nothing in it needs quoting).
std::string shell_quote(const std::string& text);

// Commands.
Result<SelfTestReport> run_self_test_command(AppState& state, bool write);
Result<SelfTestReport> restore_self_test_backup_command(AppState& state, const std::string& path);

}  // namespace tavrik
