// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl's doctor, selftest and diagnose subcommands: the setup checks, the self-test and
// the diagnostics report, printed for a terminal or as JSON.
#pragma once

#include "cli.h"

namespace tavrik::cli {

// Each takes the words after its subcommand name (none) and reads its options from the
// session's; it gives the exit status.
int run_doctor(Session& session, const Words& words);
int run_selftest(Session& session, const Words& words);
int run_diagnose(Session& session, const Words& words);

}  // namespace tavrik::cli
