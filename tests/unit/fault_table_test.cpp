// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of the command table under every fault a mouse, the kernel or another
// program can cause, run through the command worker as the app runs it: each answers with
// the transport's exact error and its debug-log line, stops at the failed exchange, and the
// worker and the connection go on serving.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_worker.h"
#include "backend/posix_file.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using sim::SimulatedMouse;
using testing::FakeClock;

constexpr const char* kPath = "/dev/hidraw7";

std::string hex4(uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", code);
  return text;
}

// What the test does to one exchange, and what the command must answer.
struct FaultKind {
  const char* name;
  // Applied to the mouse just before the chosen exchange is sent.
  std::function<void(SimulatedMouse&, uint16_t code)> apply;
  std::string error;
  const char* level;
  // The debug-log message the failure leaves, for the exchange's command code.
  std::function<std::string(uint16_t code)> log;
  bool unplugs = false;
  // Applied just after the request went out, before its answer is read.
  std::function<void(SimulatedMouse&)> after_send = nullptr;
  // The exchange is read until the command's poll budget is spent.
  bool polls_to_limit = false;
};

// The poll budget: 30 reads for the commands that move macro and profile data, 15 for the
// rest.
size_t poll_limit(uint16_t code) {
  for (uint16_t slow : {0x0508, 0x0588, 0x0609, 0x060C, 0x0689, 0x068C}) {
    if (code == slow) return 30;
  }
  return 15;
}

Fault status_fault(uint16_t code, int status, unsigned count = 1) {
  return Fault{code, Fault::Kind::kStatus, status, count};
}

const std::vector<FaultKind>& fault_kinds() {
  static const std::string kSendEio = "Failed to send feature report: " + system_error_text(EIO);
  static const std::string kReadEio = "Failed to read feature report: " + system_error_text(EIO);
  static const std::string kSendGone =
      "Failed to send feature report: " + system_error_text(ENODEV);
  static const std::string kReadGone =
      "Failed to read feature report: " + system_error_text(ENODEV);
  static const std::vector<FaultKind> kinds = {
      {"busy until the poll limit",
       [](SimulatedMouse& m, uint16_t c) { m.inject(status_fault(c, 0x01, 1000)); },
       "Timed out waiting for device response", "error",
       [](uint16_t c) { return "cmd=0x" + hex4(c) + " timed out waiting for response"; }, false,
       nullptr, true},
      {"failure status", [](SimulatedMouse& m, uint16_t c) { m.inject(status_fault(c, 0x03)); },
       "Device reported command failure", "error",
       [](uint16_t c) { return "cmd=0x" + hex4(c) + " failure status"; }},
      {"timeout status", [](SimulatedMouse& m, uint16_t c) { m.inject(status_fault(c, 0x04)); },
       "Device reported command timeout", "error",
       [](uint16_t c) { return "cmd=0x" + hex4(c) + " timeout status"; }},
      {"unsupported", [](SimulatedMouse& m, uint16_t c) { m.inject(status_fault(c, 0x05)); },
       "Device does not support this command", "warn",
       [](uint16_t c) { return "cmd=0x" + hex4(c) + " unsupported"; }},
      {"unexpected status", [](SimulatedMouse& m, uint16_t c) { m.inject(status_fault(c, 0x06)); },
       "Device returned unexpected status 6", "error",
       [](uint16_t c) { return "cmd=0x" + hex4(c) + " unexpected status 6"; }},
      {"a reply to another command",
       [](SimulatedMouse& m, uint16_t c) {
         m.inject(Fault{c, Fault::Kind::kReplyCommand, c == 0x0082 ? 0x0081 : 0x0082});
       },
       "Device replied to a different command; close other software using it", "warn",
       [](uint16_t c) {
         return "cmd=0x" + hex4(c) + " got different reply command=0x" +
                (c == 0x0082 ? "0081" : "0082");
       }},
      {"an error on send",
       [](SimulatedMouse& m, uint16_t c) {
         m.inject(Fault{c, Fault::Kind::kErrnoOnSend, EIO});
       },
       kSendEio, "error",
       [](uint16_t c) { return "send cmd=0x" + hex4(c) + " failed: " + kSendEio; }},
      {"an error on read",
       [](SimulatedMouse& m, uint16_t c) {
         m.inject(Fault{c, Fault::Kind::kErrnoOnRead, EIO});
       },
       kReadEio, "error",
       [](uint16_t c) { return "recv cmd=0x" + hex4(c) + " failed: " + kReadEio; }},
      {"unplugged before the exchange", [](SimulatedMouse& m, uint16_t) { m.unplug(); }, kSendGone,
       "error", [](uint16_t c) { return "send cmd=0x" + hex4(c) + " failed: " + kSendGone; }, true},
      // The request went out; the mouse is gone before its answer is read.
      {"unplugged during the exchange", [](SimulatedMouse&, uint16_t) {}, kReadGone, "error",
       [](uint16_t c) { return "recv cmd=0x" + hex4(c) + " failed: " + kReadGone; }, true,
       [](SimulatedMouse& m) { m.unplug(); }},
  };
  return kinds;
}

// A hidraw descriptor on the simulated mouse that records every request the command tries
// to send, and applies an armed fault just before the exchange it names.
struct Wire {
  std::shared_ptr<SimulatedMouse> mouse;
  std::vector<uint16_t> sent;  // every attempted send of the current command, in order
  std::optional<size_t> fault_at;
  const FaultKind* fault = nullptr;
  size_t faulted_reads = 0;  // reads of the faulted exchange (of the last faulted call)
  bool faulted = false;
};

class WireChannel final : public ReportChannel {
 public:
  explicit WireChannel(std::shared_ptr<Wire> wire) : wire_(wire), inner_(wire->mouse) {}
  int send_feature(FeatureBuffer& buffer) override {
    const uint16_t code = static_cast<uint16_t>(buffer[1 + 6] << 8 | buffer[1 + 7]);
    const FaultKind* fault = wire_->fault_at == wire_->sent.size() ? wire_->fault : nullptr;
    if (fault) fault->apply(*wire_->mouse, code);
    wire_->faulted = fault != nullptr;
    if (fault) wire_->faulted_reads = 0;
    wire_->sent.push_back(code);
    const int result = inner_.send_feature(buffer);
    if (fault && fault->after_send) fault->after_send(*wire_->mouse);
    return result;
  }
  int get_feature(FeatureBuffer& buffer) override {
    if (wire_->faulted) ++wire_->faulted_reads;
    return inner_.get_feature(buffer);
  }

 private:
  std::shared_ptr<Wire> wire_;
  sim::SimChannel inner_;
};

// The app's path to the simulated mouse: discovery lists it while it is plugged in, opening
// it gives a descriptor of the current plug, and the command worker runs every call.
class Rig {
 public:
  Rig()
      : baseline_(sim::default_state(0x00AB)),
        wire_(wire_to(baseline_)),
        state_(platform()),
        worker_(
            [this](std::string_view name, const Json& args, std::stop_token stop) {
              return command_table().dispatch(state_, name, args, stop);
            },
            [](std::function<void()> task) { task(); }) {}

  // Runs one call on the worker, from a fresh copy of the mouse's starting state (so every
  // command can run again), with `fault` armed at exchange `at`.
  Result<Json> call(std::string_view name, const Json& args, const FaultKind* fault = nullptr,
                    size_t at = 0) {
    if (wire_->mouse->plugged()) wire_->mouse->state() = baseline_;
    wire_->mouse->clear_faults();
    wire_->sent.clear();
    wire_->fault = fault;
    wire_->fault_at = at;
    (void)state_.debug_log()->clear();
    std::promise<Result<Json>> answer;
    worker_.submit(std::string(name), args,
                   [&answer](Result<Json> result) { answer.set_value(std::move(result)); });
    auto result = answer.get_future().get();
    wire_->fault = nullptr;
    wire_->mouse->clear_faults();
    return result;
  }
  Result<Json> connect() { return call("connect_device", {{"path", kPath}}); }

  SimulatedMouse& mouse() { return *wire_->mouse; }
  const std::vector<uint16_t>& sent() const { return wire_->sent; }
  size_t faulted_reads() const { return wire_->faulted_reads; }
  std::vector<DebugLogEntry> log() { return state_.debug_log()->entries().value(); }

 private:
  static std::shared_ptr<Wire> wire_to(const sim::SimState& state) {
    auto wire = std::make_shared<Wire>();
    wire->mouse = std::make_shared<SimulatedMouse>(state);
    return wire;
  }
  Platform platform() {
    Platform p = testing::isolated_platform(clock_);
    p.discover = [wire = wire_] {
      std::vector<DeviceSummary> found;
      if (wire->mouse->plugged()) found.push_back(testing::sim_summary(0x00AB, kPath));
      return Result<std::vector<DeviceSummary>>(found);
    };
    p.open_node = [wire = wire_](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
      if (!wire->mouse->plugged()) return fail(system_error_text(ENOENT));
      return std::unique_ptr<ReportChannel>(std::make_unique<WireChannel>(wire));
    };
    return p;
  }

  sim::SimState baseline_;
  FakeClock clock_;
  std::shared_ptr<Wire> wire_;
  AppState state_;
  app::CommandWorker worker_;  // last: its thread uses everything above
};

// The command with representative valid arguments, and the exchanges (by position in what
// it sends, negative from the end) that get the faults: its first exchange whose failure it
// reports, its last write, and its last such read. None: it works without the mouse.
struct Row {
  const char* command;
  Json args;
  std::vector<int> exchanges;
  // The battery read answers what it could not read as null instead of failing.
  bool nulls_for_failures = false;
  // The setup checks, the self-test and the diagnostics answer with what failed, and go on
  // with their other checks.
  bool reports_failures = false;
  // Checks the answer to a failure at exchange `at` in place of the checks every other
  // command gets (for a command that answers differently at different exchanges).
  std::function<void(size_t at, const FaultKind& kind, const Result<Json>& answer, Rig& rig)>
      expect = nullptr;
};

// A macro write reads what the id holds first, and puts it back when the new macro cannot
// be written whole: a failure before its first write changes nothing, one during the write
// leaves the previous macro, or, when the mouse cannot take the copy either, says how to
// put it back by hand.
void expect_macro_write(size_t at, const FaultKind& kind, const Result<Json>& answer, Rig& rig) {
  ASSERT_FALSE(answer) << "reported success: " << answer->dump();
  const auto& sent = rig.sent();
  const sim::MacroState before = sim::default_state(0x00AB).macros.at(1);
  const auto first_write = std::find(sent.begin(), sent.end(), 0x0603) - sent.begin();
  if (at < static_cast<size_t>(first_write)) {
    const char* prefix = sent[at] == 0x0680 || sent[at] == 0x068B
                             ? "Could not check what macro 0x0001 holds before replacing it, so "
                               "nothing was changed: "
                             : "Could not read macro 0x0001 before replacing it, so nothing was "
                               "changed (delete it first to replace it without a copy): ";
    EXPECT_EQ(answer.error(), prefix + kind.error);
    EXPECT_EQ(sent.size(), at + 1);
  } else if (kind.unplugs || kind.polls_to_limit) {
    // The fault lasts: the copy cannot go back either.
    EXPECT_TRUE(answer.error().starts_with(
        "Could not write macro 0x0001, and putting the previous macro back failed too, so macro "
        "0x0001 may now be incomplete or missing. To put it back, import this line (the debug "
        "log keeps it too) with tavrikctl macro import FILE, or paste it into All macros YAML "
        "in the Macros section and press Import All: "
        "{\"1\":[[\"keyboard\",{\"is_up\":false,\"key\":4}],[\"delay\",{\"value\":100}],"
        "[\"keyboard\",{\"is_up\":true,\"key\":4}]]}. The write failed: " +
        kind.error + "; putting it back failed: "))
        << answer.error();
  } else {
    EXPECT_EQ(answer.error(),
              "Could not write macro 0x0001; the previous macro was put back. The write failed: " +
                  kind.error);
    ASSERT_TRUE(rig.mouse().state().macros.contains(1));
    EXPECT_EQ(rig.mouse().state().macros.at(1).function, before.function);
    EXPECT_EQ(rig.mouse().state().macros.at(1).info, before.info);
  }
}

Json exported_bundle() {
  testing::SimulatedSetup setup;
  return setup.call("export_profile_config", {{"profile", "red"}}).value();
}

// A self-test backup of profile red of the mouse's starting state, as a file.
std::string backup_file() {
  static const std::string path = [] {
    testing::SimulatedSetup setup;
    const Json backup = {{"kind", "tavrik self-test backup"},
                         {"device", {{"productId", 0x00AB}}},
                         {"profile", "red"},
                         {"bundle", exported_bundle()},
                         {"sensor", setup.call("get_sensor_state").value()},
                         {"macroIds", setup.call("list_macros").value()},
                         {"macros", {setup.call("get_macro_definition", {{"macroId", 1}}).value()}},
                         {"testMacroId", 2}};
    std::string name = ::testing::TempDir() + "fault-table-backup-XXXXXX";
    const int fd = ::mkstemp(name.data());
    const std::string text = backup.dump();
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("could not write " + name);
    }
    ::close(fd);
    return name;
  }();
  return path;
}

std::vector<Row> rows() {
  const Json mapping = {{"profile", "white"},
                        {"button", "left"},
                        {"hypershift", false},
                        {"category", "mouse"},
                        {"payload", {{"fn", "right"}}}};
  const Json region = {{"region", "logo"}, {"effect", "static"},    {"mode", 0},
                       {"speed", 0},       {"colors", {{1, 2, 3}}}, {"brightness", 200}};
  const Json definition = {{"macroId", 1},
                           {"macroInfoHex", "0102"},
                           {"operations", {{{"category", "delay"}, {"payload", {{"value", 5}}}}}}};
  return {
      {"list_supported_devices", Json::object(), {}},
      {"connect_device", {{"path", kPath}}, {0, -1}},
      {"refresh_device_state", {{"profile", "direct"}}, {0, -1}},
      {"get_info_state", Json::object(), {0, -1}},
      {"get_battery_state", Json::object(), {0, -1}, true},
      {"send_raw_command", {{"command", 0x0084}, {"args", {0, 0}}}, {0}},
      {"get_debug_logs", Json::object(), {}},
      {"clear_debug_logs", Json::object(), {}},
      {"set_polling_rate", {{"profile", "direct"}, {"pollingRateMs", 2}}, {0, -1}},
      {"set_dpi_xy", {{"profile", "direct"}, {"x", 1600}, {"y", 1200}}, {0, -1}},
      {"set_dpi_stages",
       {{"profile", "red"}, {"dpiStages", {{400, 400}, {1600, 1600}}}, {"activeStage", 2}},
       {0, -1}},
      {"get_led_state", {{"profile", "direct"}}, {0, -1}},
      {"set_led_effect",
       {{"profile", "direct"},
        {"region", "logo"},
        {"effect", "static"},
        {"mode", 0},
        {"speed", 0},
        {"colors", {{255, 0, 0}}}},
       {0, -1}},
      {"set_led_brightness",
       {{"profile", "direct"}, {"region", "strip"}, {"brightness", 90}},
       {0, -1}},
      {"apply_led_to_all_regions", {{"profile", "green"}, {"regionState", region}}, {0, 5, -1}},
      {"set_scroll_mode", {{"profile", "direct"}, {"mode", "freespin"}}, {0, -1}},
      {"set_scroll_acceleration", {{"profile", "direct"}, {"enabled", true}}, {0, -1}},
      {"set_scroll_smart_reel", {{"profile", "direct"}, {"enabled", true}}, {0, -1}},
      {"get_sensor_state", Json::object(), {0, -1}},
      {"set_sensor_lift_mode", {{"liftMode", "sym_2"}}, {0, 1, -1}},
      {"start_sensor_calibration", Json::object(), {0, 4, -1}},
      {"stop_sensor_calibration", Json::object(), {0, 2, -1}},
      {"set_sensor_params",
       {{"paramA", {1, 2, 3, 4, 5, 6, 7, 8}}, {"paramB", {9, 10, 11, 12, 13}}},
       {0, 1, -1}},
      {"create_profile", {{"profile", "cyan"}, {"currentProfile", "direct"}}, {0, -1}},
      {"delete_profile", {{"profile", "red"}, {"nextProfile", "direct"}}, {0, -1}},
      {"get_button_mapping", {{"profile", "red"}, {"button", "left"}, {"hypershift", true}}, {0}},
      {"set_button_mapping", {{"mapping", mapping}}, {0, -1}},
      {"list_macros", Json::object(), {0, -1}},
      {"get_macro_definition", {{"macroId", 1}}, {1, -1}},
      // The list, the stored macro's size and a chunk of it; the size, a chunk and the info
      // of the new one; the list after it.
      {"set_macro_definition",
       {{"macroId", 1}, {"definition", definition}},
       {1, 3, 4, 6, 7, 8, -1},
       false,
       false,
       expect_macro_write},
      {"delete_macro", {{"macroId", 1}}, {0, -1}},
      {"reset_macro_flash", Json::object(), {0, -1}},
      {"reset_flash", Json::object(), {0, -1}},
      {"export_profile_config", {{"profile", "red"}}, {0, -2}},
      {"import_profile_config", {{"profile", "blue"}, {"bundle", exported_bundle()}}, {0, -11, -1}},
      {"check_setup", Json::object(), {0}, false, true},
      // The last exchange of the read pass is an information-block read, which degrades.
      {"run_self_test", {{"write", false}}, {0, -2}, false, true},
      {"restore_self_test_backup", {{"path", backup_file()}}, {0, -1}, false, true},
      {"get_diagnostics",
       {{"keepSerial", false}, {"extraLines", Json::array()}},
       {0, -2},
       false,
       true},
  };
}

bool logged(const std::vector<DebugLogEntry>& log, std::string_view level,
            const std::string& message) {
  for (const auto& e : log) {
    if (e.level == level && e.message == message) return true;
  }
  return false;
}

// What a failure of the command's own exchange reads as to the caller.
std::string expected_error(std::string_view command, const std::string& transport_error) {
  if (command == "connect_device") {
    return "Could not talk to the selected Razer device on any matching hidraw node. Tried: " +
           std::string(kPath) + ": " + transport_error;
  }
  return transport_error;
}

TEST(FaultTable, EveryCommandHasARow) {
  std::set<std::string_view> covered;
  for (const auto& row : rows()) covered.insert(row.command);
  for (const auto& entry : command_table().entries()) {
    EXPECT_TRUE(covered.contains(entry.name)) << entry.name << " has no row in the fault table";
  }
}

TEST(FaultTable, EveryCommandUnderEveryFault) {
  for (const auto& row : rows()) {
    SCOPED_TRACE(row.command);
    Rig rig;
    ASSERT_TRUE(rig.connect());
    auto clean = rig.call(row.command, row.args);
    ASSERT_TRUE(clean) << clean.error();
    const std::vector<uint16_t> exchanges = rig.sent();
    if (row.exchanges.empty()) {
      EXPECT_TRUE(exchanges.empty());
      continue;
    }

    std::set<size_t> positions;
    for (int e : row.exchanges) {
      positions.insert(e < 0 ? exchanges.size() + e : static_cast<size_t>(e));
    }
    for (size_t at : positions) {
      ASSERT_LT(at, exchanges.size());
      const uint16_t code = exchanges[at];
      for (const auto& kind : fault_kinds()) {
        SCOPED_TRACE(::testing::Message() << kind.name << " at exchange " << at << " of "
                                          << exchanges.size() << " (0x" << hex4(code) << ")");
        auto answer = rig.call(row.command, row.args, &kind, at);
        // A command that goes on after the failure may push its line out of the full log.
        if (!row.reports_failures || rig.log().size() < DebugLog::kCapacity) {
          EXPECT_TRUE(logged(rig.log(), kind.level, kind.log(code)))
              << "no " << kind.level << " line \"" << kind.log(code) << "\"";
        }
        if (row.expect && static_cast<int>(at) != static_cast<int>(exchanges.size()) - 1) {
          row.expect(at, kind, answer, rig);
        } else if (row.nulls_for_failures) {
          ASSERT_TRUE(answer) << answer.error();
          EXPECT_TRUE(std::any_of(answer->begin(), answer->end(), [](const Json& value) {
            return value.is_null();
          })) << answer->dump();
        } else if (row.reports_failures) {
          ASSERT_TRUE(answer) << answer.error();
          EXPECT_NE(answer->dump().find(expected_error(row.command, kind.error)), std::string::npos)
              << "the failure is not in the answer: " << answer->dump().substr(0, 2000);
        } else {
          ASSERT_FALSE(answer) << "reported success: " << answer->dump();
          EXPECT_EQ(answer.error(), expected_error(row.command, kind.error));
          // It stops at the failed exchange: nothing is written after it.
          EXPECT_EQ(rig.sent().size(), at + 1);
        }
        if (kind.polls_to_limit) {
          EXPECT_EQ(rig.faulted_reads(), poll_limit(code));
        }

        if (kind.unplugs) {
          // The node is gone from the scan, and the old descriptor stays dead after the
          // replug, as the kernel's does; connecting again gives a working one.
          auto scan = rig.call("list_supported_devices", Json::object());
          ASSERT_TRUE(scan);
          EXPECT_EQ(*scan, Json::array());
          rig.mouse().plug();
          if (row.command != std::string_view("connect_device") && !row.nulls_for_failures &&
              !row.reports_failures) {
            auto dead = rig.call(row.command, row.args);
            ASSERT_FALSE(dead);
            const std::string gone = "Failed to send feature report: " + system_error_text(ENODEV);
            if (row.expect) {
              EXPECT_TRUE(dead.error().ends_with(gone)) << dead.error();
            } else {
              EXPECT_EQ(dead.error(), gone);
            }
          }
          ASSERT_TRUE(rig.connect());
        }
        auto next = rig.call(row.command, row.args);
        EXPECT_TRUE(next) << "the next call failed: " << next.error();
        EXPECT_EQ(rig.sent(), exchanges);
      }
    }
  }
}

// The reads whose reply repeats the request's leading argument bytes (profile, zone, button
// and layer, block key), each with the last byte it repeats: that one is changed in the
// injected reply, as another program's request for the same command would change it.
const std::map<uint16_t, uint8_t>& echoed_reads() {
  static const std::map<uint16_t, uint8_t> reads = {
      {0x008E, 0}, {0x0294, 0}, {0x0296, 0}, {0x0297, 0}, {0x0485, 0}, {0x0486, 0},
      {0x0588, 0}, {0x0F82, 1}, {0x0F84, 1}, {0x028C, 2}, {0x0688, 1}, {0x068C, 1},
  };
  return reads;
}

// Where a read that fails is left out of the answer instead of failing the command, the
// answer shows the read as failed.
using DegradedCheck = std::function<void(const Json& answer, const std::string& error)>;
const std::map<std::pair<std::string_view, uint16_t>, DegradedCheck>& degraded_reads() {
  static const DegradedCheck unreadable = [](const Json& a, const std::string&) {
    EXPECT_NE(a.dump().find(" unreadable"), std::string::npos) << a.dump().substr(0, 2000);
  };
  static const std::map<std::pair<std::string_view, uint16_t>, DegradedCheck> reads = {
      {{"run_self_test", 0x068C}, unreadable},
      {{"run_self_test", 0x0588}, unreadable},
      {{"get_diagnostics", 0x068C}, unreadable},
      {{"get_diagnostics", 0x0588}, unreadable},
      // The restore compares the macro's operations only, which it read.
      {{"restore_self_test_backup", 0x068C}, [](const Json&, const std::string&) {}},
      {{"get_macro_definition", 0x068C},
       [](const Json& a, const std::string&) { EXPECT_TRUE(a["macroInfoHex"].is_null()); }},
      // The write goes on without a copy of the info block.
      {{"set_macro_definition", 0x068C}, [](const Json&, const std::string&) {}},
      {{"export_profile_config", 0x0588},
       [](const Json& a, const std::string&) { EXPECT_TRUE(a["profileInfoHex"].is_null()); }},
      {{"export_profile_config", 0x028C},
       [](const Json& a, const std::string& error) {
         EXPECT_EQ(a["buttonMappings"][0]["payload"]["read_error"], error);
       }},
  };
  return reads;
}

// A reply to the same command asked for another profile, zone, button, layer or macro is
// never taken for the answer: every command refuses it at each kind of echoing read it
// makes, as it refuses a reply to another command.
TEST(FaultTable, EveryEchoingReadRefusesAReplyForOtherArguments) {
  const std::string error(kDifferentCommandError);
  std::set<uint16_t> covered;
  for (const auto& row : rows()) {
    if (row.exchanges.empty() || row.nulls_for_failures) continue;
    SCOPED_TRACE(row.command);
    Rig rig;
    ASSERT_TRUE(rig.connect());
    auto clean = rig.call(row.command, row.args);
    ASSERT_TRUE(clean) << clean.error();
    const std::vector<uint16_t> exchanges = rig.sent();
    std::set<uint16_t> seen;
    for (size_t at = 0; at < exchanges.size(); ++at) {
      const uint16_t code = exchanges[at];
      const auto echoed = echoed_reads().find(code);
      if (echoed == echoed_reads().end() || !seen.insert(code).second) continue;
      covered.insert(code);
      SCOPED_TRACE(::testing::Message() << "exchange " << at << " (0x" << hex4(code) << ")");
      const uint8_t byte = echoed->second;
      const FaultKind kind{"a reply for other arguments",
                           [byte](SimulatedMouse& m, uint16_t c) {
                             m.inject(Fault{c, Fault::Kind::kForeignArgs, byte});
                           },
                           error, "warn", nullptr};
      rig.mouse().clear_requests();
      auto answer = rig.call(row.command, row.args, &kind, at);

      const auto& asked = rig.mouse().requests().at(at).args;
      std::vector<uint8_t> echo(asked.begin(), asked.begin() + byte + 1);
      std::vector<uint8_t> repeated = echo;
      repeated[byte] ^= 0x01;
      const std::string line = "cmd=0x" + hex4(code) + " got a reply for other arguments: asked " +
                               bytes_to_hex_compact(echo) + ", reply repeats " +
                               bytes_to_hex_compact(repeated);
      if (!row.reports_failures || rig.log().size() < DebugLog::kCapacity) {
        EXPECT_TRUE(logged(rig.log(), "warn", line)) << "no warn line \"" << line << "\"";
      }
      if (auto degraded = degraded_reads().find({row.command, code});
          degraded != degraded_reads().end()) {
        ASSERT_TRUE(answer) << answer.error();
        degraded->second(*answer, error);
      } else if (row.reports_failures) {
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_NE(answer->dump().find(error), std::string::npos)
            << "the refusal is not in the answer: " << answer->dump().substr(0, 2000);
      } else if (row.expect) {
        row.expect(at, kind, answer, rig);
      } else {
        ASSERT_FALSE(answer) << "took a reply for other arguments: " << answer->dump();
        EXPECT_EQ(answer.error(), expected_error(row.command, error));
        EXPECT_EQ(rig.sent().size(), at + 1);
      }
      auto next = rig.call(row.command, row.args);
      EXPECT_TRUE(next) << "the next call failed: " << next.error();
    }
  }
  for (const auto& [code, byte] : echoed_reads()) {
    EXPECT_TRUE(covered.contains(code)) << "no command reads 0x" << hex4(code);
  }
}

}  // namespace
}  // namespace tavrik
