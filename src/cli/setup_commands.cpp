// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup_commands.h"

#include <fcntl.h>
#include <glib.h>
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
#include "codecs/text.h"
#include "codecs/utf8.h"
#include "commands/command_table.h"
#include "commands/diagnostics.h"
#include "commands/selftest_report.h"

namespace tavrik::cli {

namespace {

// At least one space follows the text even when it fills the column, so neighbouring columns
// cannot run together: "ok" at width 6 gets four spaces, a text of eight characters gets one.
std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// ---- doctor -------------------------------------------------------------------------------

void print_findings(const std::vector<SetupFinding>& findings) {
  for (const auto& f : findings) {
    std::cout << padded(f.verdict, 6) << f.check << ": " << escape_for_terminal(f.detail) << '\n';
    if (!f.fix) continue;
    bool first = true;
    for (auto line : split_lines(*f.fix)) {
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
    for (auto line : split_lines(left.fix)) std::cout << "  " << line << '\n';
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
bool confirm(Session& session) {
  std::cerr << "The write pass changes each setting of profile direct on "
            << session.mouse_description()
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
      std::cerr << kErrorPrefix << "stopping; putting back what the self-test changed...\n";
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

int run_doctor(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("doctor");
  AppState& state = session.state();
  const bool json = session.options().json;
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
  return setup_ok(findings) ? kExitOk : kExitFailure;
}

int run_selftest(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("selftest");
  AppState& state = session.state();
  const Options& options = session.options();
  const bool write = options.write, yes = options.yes, json = options.json;
  const std::optional<std::string>& restore = options.restore;
  if (yes && !write) return usage_error("selftest: --yes goes with --write");
  if (restore && write) return usage_error("selftest: --restore excludes --write");
  if (write && !yes && !isatty(STDIN_FILENO)) {
    return usage_error(
        "selftest: --write asks for confirmation on a terminal; without one, add --yes");
  }
  if (auto connected = session.connect(); !connected) return report(connected.error());
  if (write && !yes && !confirm(session)) {
    std::cerr << "Nothing was written.\n";
    return kExitFailure;
  }
  // Through the command table, as the page runs it, so that a trace records the self-test
  // as one command and its replay runs the whole of it again.
  Result<Json> outcome = fail("not run");
  if (session.app()) {
    // In the app, which puts back what it changed whether or not this process waits for
    // it; the backup file is read there, so its name must not depend on this directory.
    g_autofree gchar* absolute =
        restore ? g_canonicalize_filename(restore->c_str(), nullptr) : nullptr;
    outcome = restore ? session.call("restore_self_test_backup", Json{{"path", absolute}})
                      : session.call("run_self_test", Json{{"write", write}});
  } else {
    outcome = run_stoppable([&](std::stop_token stop) {
      return restore ? command_table().dispatch(state, "restore_self_test_backup",
                                                Json{{"path", *restore}}, std::move(stop))
                     : command_table().dispatch(state, "run_self_test", Json{{"write", write}},
                                                std::move(stop));
    });
  }
  if (!outcome) return report(outcome.error());
  // The answer is the report's JSON form, read back as the report.
  auto typed = SelfTestReport::from_json(*outcome);
  if (!typed) return report("the self-test's answer: " + typed.error());
  if (json) {
    std::cout << dump_json_for_terminal(*outcome) << '\n';
  } else {
    print_report(*typed);
  }
  return typed->passed ? kExitOk : kExitFailure;
}

int run_diagnose(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("diagnose");
  AppState& state = session.state();
  DiagnosticsOptions options;
  options.keep_serial = session.options().keep_serial;
  const std::optional<std::string>& out = session.options().out;
  // The file first: one that cannot be written is refused before the checks take their time.
  std::optional<UniqueFd> file;
  if (out) {
    auto opened = open_user_file(*out);
    if (!opened) {
      return failure("could not create " + *out + ": " + opened.error());
    }
    file = std::move(opened).value();
  }
  std::string text;
  if (session.app()) {
    // The app's report: its session, its debug log, the mouse it holds.
    auto report_file = session.call("get_diagnostics", Json{{"keepSerial", options.keep_serial},
                                                            {"extraLines", Json::array()}});
    if (!report_file) return report(report_file.error());
    text = report_file->value("text", std::string());
  } else {
    // The read pass needs a connection; without one the report says why.
    if (auto connected = session.connect(); !connected) {
      options.extra_lines.push_back("Connecting for the read pass failed: " + connected.error());
    }
    options.trace = session_trace();
    text = diagnostics_report(state, options);
  }
  if (!file) {
    std::cout << text;
    return kExitOk;
  }
  if (auto written = write_all(file->get(), text); !written) {
    return failure("could not write " + *out + ": " + written.error());
  }
  std::cerr << "Diagnostics written to " << escape_for_terminal(*out)
            << "; nothing was sent anywhere.\n";
  return kExitOk;
}

}  // namespace tavrik::cli
