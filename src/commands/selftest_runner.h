// SPDX-License-Identifier: GPL-3.0-or-later
// What the self-test's passes share: the command calls they make, a runner that makes them
// through the command table (timed, stoppable or not) and collects the report's checks, and
// the comparisons and texts the checks' details are made of.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/transport.h"
#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/command_table.h"
#include "commands/selftest_report.h"

namespace tavrik::selftest {

// A command of the table with its arguments.
struct Call {
  std::string name;
  Json args;
};

// Objects compare by content, whatever the order of their keys.
bool same(const Json& a, const Json& b);

// A value as one line of JSON.
std::string compact(const Json& value);

// The verdict of a failed command, by the transport's error its answer ends with: a macro
// write says first what it did about the macro that was there.
std::string verdict_of(const std::string& error);

// The top-level fields in which `now` differs from `was`, as "key now (was before)".
std::string differences(const Json& now, const Json& was);

// The connected node's summary, or the frame's error.
Result<DeviceSummary> connected_summary(AppState& state);

// Runs commands through the table, timed by the state's clock, and collects the report.
class Pass {
 public:
  Pass(AppState& state, SelfTestReport& report)
      : state_(state),
        stop_(state.stop_token()),
        clock_(*state.platform().clock),
        report_(report) {}

  // A step of the test: ends early once a stop is requested.
  Result<Json> run(const Call& call) {
    return command_table().dispatch(state_, call.name, call.args, stop_);
  }
  // A step that puts something back: runs to its end even when a stop was requested, so
  // that nothing is left changed.
  // A failed first try is tried once more (a reply lost in passing); `first_error` then
  // receives its error.
  Result<Json> restore(const Call& call, std::string* first_error = nullptr, bool retry = true) {
    auto answer = command_table().dispatch(state_, call.name, call.args, std::stop_token());
    if (!answer && retry && answer.error() != kUnsupportedCommandError) {
      if (first_error) *first_error = answer.error();
      answer = command_table().dispatch(state_, call.name, call.args, std::stop_token());
    }
    return answer;
  }
  bool stop_requested() const { return stop_.stop_requested(); }
  uint64_t now() { return clock_.wall_ms(); }

  void add(std::string capability, const Call& call, std::string verdict, uint64_t since,
           std::string detail) {
    report_.checks.push_back(SelfTestCheck{std::move(capability), call.name, call.args,
                                           std::move(verdict), now() - since, std::move(detail)});
  }
  void left(std::string what, std::string fix) {
    report_.leftChanged.push_back(LeftChanged{std::move(what), std::move(fix)});
  }
  // Notes that the pass stopped before `what`.
  void note_stop(const std::string& what) {
    report_.stopped = true;
    add("Stopped", Call{"", Json::object()}, "stopped", now(), "Asked to stop before " + what);
  }

 private:
  AppState& state_;
  std::stop_token stop_;
  Clock& clock_;
  SelfTestReport& report_;
};

}  // namespace tavrik::selftest
