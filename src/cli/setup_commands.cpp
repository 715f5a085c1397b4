// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup_commands.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stop_token>
#include <string_view>
#include <thread>

#include "backend/host/setup_check.h"
#include "backend/posix_file.h"
#include "cli.h"
#include "codecs/json.h"
#include "codecs/utf8.h"
#include "commands/command_table.h"
#include "commands/diagnostics.h"
#include "commands/selftest_report.h"

namespace tavrik::cli {

const char* const kSetupUsage =
    R"(  doctor [--json]        Check, in order, what a mouse needs (hidraw, the mouse on USB,
                         its nodes, the udev rule, access, other programs, an answer)
                         and print each verdict with its fix. Exit status 0 when a
                         supported mouse is reachable and answers.
  selftest [--write [--yes]] [--json]
                         Run every read command once and show what works. --write
                         also changes each setting of profile direct and puts it back,
                         after writing a backup (asks first unless --yes).
  selftest --restore FILE [--json]
                         Put back everything a --write backup file holds.
  diagnose [--out FILE] [--keep-serial]
                         Write a diagnostics report to attach to a bug report (to
                         standard output without --out). The serial number is replaced
                         unless --keep-serial.
)";

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    lines.push_back(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  return lines;
}

std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Connects to `device`, or to the first supported node found.
Status connect(AppState& state, const std::optional<std::string>& device) {
  std::string path;
  if (device) {
    path = *device;
  } else {
    TAVRIK_ASSIGN_OR_RETURN(auto devices, state.platform().discover());
    if (devices.empty()) return fail("No supported Razer hidraw devices found.");
    path = devices.front().path;
  }
  TAVRIK_RETURN_IF_ERROR(command_table().dispatch(state, "connect_device", Json{{"path", path}}));
  return ok_status();
}

// ---- doctor -------------------------------------------------------------------------------

void print_findings(const std::vector<SetupFinding>& findings) {
  for (const auto& f : findings) {
    std::cout << padded(f.verdict, 6) << f.check << ": " << escape_for_terminal(f.detail) << '\n';
    if (!f.fix) continue;
    bool first = true;
    for (auto line : lines_of(*f.fix)) {
      std::cout << (first ? "      fix: " : "           ") << escape_for_terminal(line) << '\n';
      first = false;
    }
  }
}

// ---- selftest -----------------------------------------------------------------------------

// The report as the table prints it.
void print_report(const SelfTestReport& report) {
  size_t width = 10;
  for (const auto& c : report.checks)
    width = std::max(width, std::min<size_t>(c.capability.size(), 44));
  std::cout << padded("CAPABILITY", width + 1) << padded("VERDICT", 12) << padded("TIME", 9)
            << "DETAIL\n";
  size_t not_passed = 0;
  for (const auto& c : report.checks) {
    const std::string time = std::to_string(c.timeMs) + " ms";
    std::cout << padded(escape_for_terminal(c.capability), width + 1) << padded(c.verdict, 12)
              << std::string(time.size() < 8 ? 8 - time.size() : 0, ' ') << time << ' '
              << escape_for_terminal(c.detail) << '\n';
    not_passed += !SelfTestReport::check_passed(c);
  }
  if (report.backupPath)
    std::cout << "\nBackup: " << escape_for_terminal(*report.backupPath) << '\n';
  for (const auto& left : report.leftChanged) {
    std::cout << "\nLEFT CHANGED: " << escape_for_terminal(left.what) << "\nPut it back with:\n";
    for (auto line : lines_of(left.fix)) std::cout << "  " << line << '\n';
  }
  std::cout << '\n';
  if (report.stopped) {
    std::cout << "Interrupted; what the self-test changed is put back"
              << (report.leftChanged.empty() ? ".\n" : ", except what is listed above.\n");
  } else if (report.passed) {
    std::cout << "Every check passed.\n";
  } else {
    std::cout << not_passed << " of " << report.checks.size() << " checks did not pass.\n";
  }
}

// Asks on the terminal whether to go on; true for "y" or "yes".
bool confirm(AppState& state) {
  std::string what = "the connected mouse";
  {
    auto guard = state.device_mutex().lock();
    if (guard && state.device_slot()) {
      const auto& s = state.device_slot()->summary();
      what = "the " + s.supportedName + " at " + escape_for_terminal(s.path);
    }
  }
  std::cerr << "The write pass changes each setting of profile direct on " << what
            << ", reads it back and puts the original back; a backup of everything it touches "
               "is written first.\nGo on? [y/N] "
            << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// Runs `work` on a thread of its own while this one waits for SIGINT, SIGTERM or SIGHUP,
// each of which asks the work to stop (it then puts back what it changed and returns).
template <class Work>
auto run_stoppable(Work&& work) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  std::stop_source stop;
  std::atomic<bool> done{false};
  decltype(work(stop.get_token())) result = fail("not run");
  std::thread worker([&] {
    result = work(stop.get_token());
    done = true;
  });
  bool told = false;
  while (!done) {
    const timespec tick{0, 50'000'000};
    siginfo_t info;
    if (sigtimedwait(&signals, &info, &tick) > 0 && !told) {
      std::cerr << "tavrikctl: stopping; putting back what the self-test changed...\n";
      stop.request_stop();
      told = true;
    }
  }
  worker.join();
  // Signals that came meanwhile are consumed before they are unblocked.
  const timespec none{0, 0};
  siginfo_t info;
  while (sigtimedwait(&signals, &info, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

}  // namespace

int run_doctor(AppState& state, const std::vector<std::string>& args) {
  bool json = false;
  for (const auto& arg : args) {
    if (arg == "--json") {
      json = true;
    } else {
      return usage_error("doctor: unknown option '" + arg + "'");
    }
  }
  const auto findings = run_setup_checks(state);
  if (json) {
    std::cout << dump_json_for_terminal(Json(findings)) << '\n';
  } else {
    print_findings(findings);
    std::cout << '\n'
              << (setup_ok(findings)
                      ? "A supported mouse is reachable and answers.\n"
                      : "No supported mouse can be used yet: see the fixes above.\n");
  }
  return setup_ok(findings) ? 0 : 1;
}

int run_selftest(AppState& state, const std::vector<std::string>& args,
                 const std::optional<std::string>& device) {
  bool write = false, yes = false, json = false;
  std::optional<std::string> restore;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--write") {
      write = true;
    } else if (args[i] == "--yes") {
      yes = true;
    } else if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--restore" && i + 1 < args.size()) {
      restore = args[++i];
    } else if (args[i].starts_with("--restore=")) {
      restore = args[i].substr(std::string_view("--restore=").size());
    } else {
      return usage_error("selftest: unknown option '" + args[i] + "'");
    }
  }
  if (yes && !write) return usage_error("selftest: --yes goes with --write");
  if (restore && write) return usage_error("selftest: --restore excludes --write");
  if (write && !yes && !isatty(STDIN_FILENO)) {
    return usage_error(
        "selftest: --write asks for confirmation on a terminal; without one, add --yes");
  }
  if (auto connected = connect(state, device); !connected) return report(connected.error());
  if (write && !yes && !confirm(state)) {
    std::cerr << "Nothing was written.\n";
    return 1;
  }
  // Through the command table, as the page runs it, so that a trace records the self-test
  // as one command and its replay runs the whole of it again.
  auto outcome = run_stoppable([&](std::stop_token stop) {
    return restore ? command_table().dispatch(state, "restore_self_test_backup",
                                              Json{{"path", *restore}}, std::move(stop))
                   : command_table().dispatch(state, "run_self_test", Json{{"write", write}},
                                              std::move(stop));
  });
  if (!outcome) return report(outcome.error());
  // The answer is the report's JSON form, read back as the report.
  auto typed = SelfTestReport::from_json(*outcome);
  if (!typed) return report("the self-test's answer: " + typed.error());
  if (json) {
    std::cout << dump_json_for_terminal(*outcome) << '\n';
  } else {
    print_report(*typed);
  }
  return typed->passed ? 0 : 1;
}

int run_diagnose(AppState& state, const std::vector<std::string>& args,
                 const std::optional<std::string>& device) {
  DiagnosticsOptions options;
  std::optional<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i].starts_with("--out=")) {
      out = args[i].substr(std::string_view("--out=").size());
    } else if (args[i] == "--keep-serial") {
      options.keep_serial = true;
    } else {
      return usage_error("diagnose: unknown option '" + args[i] + "'");
    }
  }
  // The file first: one that cannot be written is refused before the checks take their time.
  std::optional<UniqueFd> file;
  if (out) {
    auto opened = open_user_file(*out);
    if (!opened) {
      std::cerr << "tavrikctl: could not create " << escape_for_terminal(*out) << ": "
                << opened.error() << '\n';
      return 1;
    }
    file = std::move(opened).value();
  }
  // The read pass needs a connection; without one the report says why.
  if (auto connected = connect(state, device); !connected) {
    options.extra_lines.push_back("Connecting for the read pass failed: " + connected.error());
  }
  options.trace = session_trace();
  const std::string text = diagnostics_report(state, options);
  if (!file) {
    std::cout << text;
    return 0;
  }
  if (auto written = write_all(file->get(), text); !written) {
    std::cerr << "tavrikctl: could not write " << escape_for_terminal(*out) << ": "
              << written.error() << '\n';
    return 1;
  }
  std::cerr << "Diagnostics written to " << escape_for_terminal(*out)
            << "; nothing was sent anywhere.\n";
  return 0;
}

}  // namespace tavrik::cli
