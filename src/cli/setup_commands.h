// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl's doctor, selftest and diagnose subcommands: the setup checks, the self-test and
// the diagnostics report, printed for a terminal or as JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/app_state.h"

namespace tavrik::cli {

// Each takes the arguments after its subcommand name and gives the exit status.
int run_doctor(AppState& state, const std::vector<std::string>& args);
int run_selftest(AppState& state, const std::vector<std::string>& args,
                 const std::optional<std::string>& device);
int run_diagnose(AppState& state, const std::vector<std::string>& args,
                 const std::optional<std::string>& device);

// The usage lines of the three subcommands.
extern const char* const kSetupUsage;

}  // namespace tavrik::cli
