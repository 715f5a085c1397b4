// SPDX-License-Identifier: GPL-3.0-or-later
// Test build only: timing probes that the benchmarks read from standard error.
//
// TAVRIK_TEST_MAIN_LOOP_PROBE=1 reports, every 100 ms of wall time, the longest stretch the
// GTK main loop spent outside its poll (dispatching) in that window, and the most processor
// time one such stretch used (less than its length when other programs held the processor),
// and how often the thread waited (a lock, a pipe) during the longest:
//   tavrik-probe: main-loop at=<epoch ms> longest=<ms> cpu=<ms> waits=<count>
// TAVRIK_TEST_COMMAND_TIMES=1 reports each command the worker ran, as
//   tavrik-probe: command name=<name> at=<epoch ms when it ended> took=<ms>
#pragma once

#include <chrono>
#include <string_view>

namespace tavrik::app::probe {

// Installs the main-loop probe on the default main context when the environment asks for it.
void start_main_loop_probe();

// Whether command times are to be reported.
bool command_times_wanted();

// Reports one command's run time on the worker (thread-safe).
void report_command(std::string_view name, std::chrono::steady_clock::duration took);

}  // namespace tavrik::app::probe
