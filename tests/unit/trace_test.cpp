// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/trace/trace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "codecs/hex_text.h"
#include "demo/demo.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::FakeClock;

// These tests run commands against a simulated mouse and compare what the recorder wrote with what
// the mouse saw. A Recording wraps the simulated platform in a TraceRecorder, gives the result to
// an AppState and gathers the trace in a string. A test injects faults, issues commands and then
// calls lines, which finishes the trace before parsing it. The mouse's own request list is the
// reference for the exchange lines, and a command's id ties the events it caused to it.
constexpr const char* kSerial = "PM2237H10405678";

// A simulated mouse behind a recording platform whose trace goes to a string.
struct Recording {
  // The lambdas capture this and the platform holds a pointer to clock, so a Recording must stay
  // at the address where it was built.
  explicit Recording(bool keep_serial = false, uint64_t max_bytes = kTraceMaxBytes)
      : mouse(std::make_shared<sim::SimulatedMouse>(0x00AB)) {
    // The serial is set on the mouse and again in the summary, because discovery answers from the
    // summary and reads answer from the mouse. With two different values, a search for kSerial
    // could miss a leak from one of them.
    mouse->state().serial = kSerial;
    DeviceSummary summary = testing::sim_summary(0x00AB);
    summary.serial = kSerial;
    Platform platform;
    platform.discover = [summary] {
      return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{summary});
    };
    // The path is ignored: whatever node is opened, the new channel leads to the same mouse, so
    // its request list covers all the traffic.
    platform.open_node = [mouse =
                              mouse](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
      return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
    };
    platform.clock = &clock;
    // Each time reading adds 250 first, so the first one is 1'000'250 and no two are equal; the
    // strict comparison of reply times depends on that. The fixed kernel and start texts let a
    // test compare the whole header.
    TraceOptions options{"tavrikctl",
                         "9.8.7",
                         keep_serial,
                         max_bytes,
                         [this] { return us += 250; },
                         "Linux 6.1.0-test",
                         "2024-05-01T10:00:00Z"};
    recorder = std::make_shared<TraceRecorder>(
        [this](std::string_view line) {
          text += line;
          return true;
        },
        std::move(options));
    state = std::make_unique<AppState>(record_platform(std::move(platform), recorder));
  }
  Result<Json> call(std::string_view name, const Json& args = Json::object()) {
    return command_table().dispatch(*state, name, args);
  }
  Result<Json> connect() { return call("connect_device", {{"path", "/dev/hidraw7"}}); }
  // The finished trace, line by line.
  std::vector<Json> lines() {
    // Finishing comes first, so that the closing line is already in the text when it is split.
    recorder->finish();
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      auto json = parse_json_input(line);
      // A bad line fails the test without stopping it, and a null takes its place so that later
      // lines keep their positions.
      EXPECT_TRUE(json) << line;
      out.push_back(json ? *json : Json());
    }
    return out;
  }

  // Members are destroyed in reverse order, so state goes first, while the clock, the counter and
  // the text that the platform and recorder refer to still exist.
  FakeClock clock;
  uint64_t us = 1'000'000;
  std::shared_ptr<sim::SimulatedMouse> mouse;
  std::string text;
  std::shared_ptr<TraceRecorder> recorder;
  std::unique_ptr<AppState> state;
};

// Keeps the order of the trace, so index 0 is the earliest line of that type.
std::vector<Json> of_type(const std::vector<Json>& lines, std::string_view type) {
  std::vector<Json> out;
  for (const auto& line : lines) {
    if (line["type"] == type) out.push_back(line);
  }
  return out;
}

TEST(Trace, RecordsEveryExchangeAndCommandUnderAHeader) {
  Recording r;
  ASSERT_TRUE(r.connect());
  // Injected only after connecting, so that the connection itself meets no fault.
  r.mouse->inject({cmd::kGetFirmware, sim::Fault::Kind::kErrnoOnRead, EIO});
  EXPECT_FALSE(r.call("refresh_device_state", {{"profile", "direct"}}));
  r.mouse->inject(
      {cmd::kGetDeviceMode, sim::Fault::Kind::kStatus, status_byte(ReplyStatus::kBusy)});
  // The refresh stopped at its failed read and this command makes a single exchange, so the failed
  // one is second to last and this one is last.
  ASSERT_TRUE(r.call("send_raw_command", {{"command", cmd::kGetDeviceMode}, {"args", {0, 0}}}));
  const auto lines = r.lines();
  ASSERT_GE(lines.size(), 5u);

  // The header comes first, although it waited for the first node opened to name the model.
  EXPECT_EQ(lines.front(), (Json{{"type", "trace"},
                                 {"format", kTraceFormat},
                                 {"program", "tavrikctl"},
                                 {"version", "9.8.7"},
                                 {"kernel", "Linux 6.1.0-test"},
                                 {"started", "2024-05-01T10:00:00Z"},
                                 {"model", "Razer Basilisk V3 Pro (wireless)"},
                                 {"productId", 0x00AB},
                                 {"usbId", "1532:00ab"},
                                 {"serial", "replaced"}}));
  EXPECT_EQ(lines.back()["type"], "end");

  // One exchange line per request the mouse received, in order, each with what was sent.
  const auto exchanges = of_type(lines, "exchange");
  const auto& requests = r.mouse->requests();
  // Equal sizes are asserted, not just expected, because the loop uses one index for both lists.
  ASSERT_EQ(exchanges.size(), requests.size());
  for (size_t i = 0; i < exchanges.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(exchanges[i]["n"], i + 1);
    EXPECT_EQ(exchanges[i]["node"], "/dev/hidraw7");
    EXPECT_EQ(exchanges[i]["interface"], 0);
    EXPECT_EQ(exchanges[i]["code"], "0x" + hex_number(requests[i].command, 4));
    EXPECT_EQ(exchanges[i]["sent"], bytes_to_hex_compact(requests[i].report));
  }
  // The failed read carries its errno; the busy answer, then the final one, their attempts.
  const Json& failed = exchanges[exchanges.size() - 2];
  EXPECT_EQ(failed["code"], "0x0081");
  // The time depends on how many readings came before, so it is taken from the trace itself; the
  // other fields must match exactly.
  EXPECT_EQ(failed["replies"],
            (Json{{{"attempt", 1}, {"t", failed["replies"][0]["t"]}, {"errno", EIO}}}));
  const Json& polled = exchanges.back()["replies"];
  ASSERT_EQ(polled.size(), 2u);
  EXPECT_EQ(polled[0]["attempt"], 1);
  // The first reply byte is the status: 01 is busy, 02 is success.
  EXPECT_EQ(polled[0]["got"].get<std::string>().substr(0, 2), "01");
  EXPECT_EQ(polled[1]["attempt"], 2);
  EXPECT_EQ(polled[1]["got"].get<std::string>().substr(0, 2), "02");
  EXPECT_LT(polled[0]["t"].get<double>(), polled[1]["t"].get<double>());

  // Each command is a line of its own, and tags the events it caused.
  const auto commands = of_type(lines, "command");
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0]["name"], "connect_device");
  EXPECT_EQ(commands[0]["args"], (Json{{"path", "/dev/hidraw7"}}));
  EXPECT_EQ(commands[0]["ok"]["device"]["path"], "/dev/hidraw7");
  EXPECT_EQ(commands[1]["name"], "refresh_device_state");
  EXPECT_EQ(commands[1]["error"], "Failed to read feature report: Input/output error (os error 5)");
  // The answer has the full kMaxArgs bytes although only two arguments were sent.
  EXPECT_EQ(commands[2]["ok"].size(), kMaxArgs);
  EXPECT_EQ(of_type(lines, "discover").at(0)["command"], commands[0]["id"]);
  EXPECT_EQ(of_type(lines, "open").at(0)["command"], commands[0]["id"]);
  EXPECT_EQ(failed["command"], commands[1]["id"]);
}

// The serial shows in discovery, in the serial read's reply bytes, in the device state, in
// the debug log's hex of that reply and in a raw command's reply bytes.
TEST(Trace, ReplacesTheSerialEverywhereUnlessKept) {
  // The length leaves out the terminating zero: 15 characters give 30 hex digits.
  const std::string serial_hex = bytes_to_hex_compact(
      std::span(reinterpret_cast<const uint8_t*>(kSerial), std::strlen(kSerial)));
  // The run that keeps the serial shows that both searches can find it, so finding nothing in the
  // other run means something.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Recording r(keep);
    ASSERT_TRUE(r.call("list_supported_devices"));
    auto state = r.connect();
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["serial"], kSerial);  // the command's own answer keeps it
    ASSERT_TRUE(r.call("send_raw_command",
                       {{"command", cmd::kGetSerial}, {"args", std::vector<uint8_t>(16, 0)}}));
    ASSERT_TRUE(r.call("get_debug_logs"));
    const auto lines = r.lines();
    EXPECT_EQ(r.text.find(kSerial) != std::string::npos, keep);
    EXPECT_EQ(r.text.find(serial_hex) != std::string::npos, keep);
    EXPECT_EQ(lines.front()["serial"], keep ? "kept" : "replaced");
    if (keep) continue;
    // Commands are indexed in call order: 0 lists the devices, 1 connects, 2 is the raw read. The
    // replacement is 15 characters long, like the serial.
    EXPECT_EQ(of_type(lines, "command")[1]["ok"]["serial"], "XXXXXXXXXXXXXXX");
    EXPECT_EQ(of_type(lines, "discover")[0]["devices"][0]["serial"], "XXXXXXXXXXXXXXX");
    std::vector<uint8_t> raw = of_type(lines, "command")[2]["ok"];
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 15), "XXXXXXXXXXXXXXX");
  }
}

// A serial the process read elsewhere (a USB serial file, a mouse gone before the trace
// began) is replaced too, wherever a line holds it.
TEST(Trace, ReplacesASerialTheProcessReadElsewhere) {
  remember_serial("ELSEWHERE0042");
  Recording r;
  ASSERT_FALSE(r.call("connect_device", {{"path", "/dev/ELSEWHERE0042"}}));
  const auto lines = r.lines();
  EXPECT_EQ(r.text.find("ELSEWHERE0042"), std::string::npos) << r.text;
  EXPECT_EQ(of_type(lines, "command")[0]["args"]["path"], "/dev/XXXXXXXXXXXXX");
}

TEST(Trace, StopsGrowingAtItsLimitAndSaysSoInItsLastLine) {
  constexpr uint64_t kLimit = 16 * 1024;
  Recording r(false, kLimit);
  ASSERT_TRUE(r.connect());
  // The commands must go on succeeding after the trace has reached its limit.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(r.call("refresh_device_state", {{"profile", "red"}}));
  const auto lines = r.lines();
  EXPECT_LE(r.text.size(), kLimit);
  // More than 8192 bytes shows that the trace did not stop far too early.
  EXPECT_GT(r.text.size(), kLimit / 2);
  EXPECT_EQ(lines.front()["type"], "trace");
  EXPECT_EQ(lines.back()["type"], "end");
  EXPECT_EQ(lines.back()["truncated"], true);
  EXPECT_NE(lines.back()["reason"].get<std::string>().find("size limit of 16384 bytes"),
            std::string::npos);
  // Nothing is written after the last line.
  const size_t size = r.text.size();
  ASSERT_TRUE(r.call("get_info_state"));
  EXPECT_EQ(r.text.size(), size);
}

// The app's switch to the demo replaces the recording platform: the trace ends there
// instead of holding commands whose exchanges it never saw.
TEST(Trace, EndsWhenTheAppSwitchesToTheDemo) {
  Recording r;
  const CommandTable table = demo::with_demo_switch(command_table());
  // Dispatches through the wrapped table, since Recording::call uses the plain one, without the
  // demo switch.
  ASSERT_TRUE(table.dispatch(*r.state, "list_supported_devices", Json::object()));
  ASSERT_TRUE(table.dispatch(*r.state, "start_demo", Json::object()));
  ASSERT_TRUE(table.dispatch(*r.state, "list_supported_devices", Json::object()));
  const auto lines = r.lines();
  // Of the three commands only the first listing is recorded, neither the switch nor the listing
  // after it.
  ASSERT_EQ(of_type(lines, "command").size(), 1u);
  EXPECT_EQ(lines.back()["type"], "end");
  EXPECT_NE(lines.back()["reason"].get<std::string>().find("demo"), std::string::npos);
}

}  // namespace
}  // namespace tavrik
