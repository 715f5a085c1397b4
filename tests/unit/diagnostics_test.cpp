// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "backend/serials.h"
#include "backend/trace/trace.h"
#include "codecs/hex_text.h"
#include "codecs/utf8.h"
#include "host_tree.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::FakeClock;
using testing::HostTree;

// Has 15 characters, so its placeholder in the report is 15 X as text, or 30 hex digits made of 58
// where the bytes are written out.
constexpr const char* kSerial = "PM2237H10405678";

// Serials as the report and the trace meet them: as text, as it stands inside a JSON
// string, as the hex of its bytes in either case, and in a serial read's report.
TEST(SerialScrubber, ReplacesEachFormOfASerialBeforeAnythingEscapesIt) {
  SerialScrubber scrubber;
  scrubber.learn("PM22");
  // Five characters long. Inside a JSON string it takes seven, because the backslash and the quote
  // are each escaped, yet the placeholder is five X in both forms: it follows the length of the
  // serial itself.
  scrubber.learn(R"(A\B"C)");  // a backslash and a quote
  scrubber.learn("PM2");       // too short to replace outside a serial field
  struct Case {
    std::string text;
    std::string scrubbed;
  };
  // "PM22" is 504d3232; its placeholder bytes are 'X', 58.
  const std::vector<Case> cases = {
      {"HID_UNIQ=PM22", "HID_UNIQ=XXXX"},
      {"rx 0002504d323200 and 504D3232", "rx 00025858585800 and 58585858"},
      {R"(serial A\B"C in text)", "serial XXXXX in text"},
      {R"({"name":"A\\B\"C"})", R"({"name":"XXXXX"})"},
      {"PM2 is too short to be one", "PM2 is too short to be one"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // Works in place, so each case scrubs a copy and keeps its original text for the failure
    // message.
    scrubber.scrub_text(text);
    EXPECT_EQ(text, c.scrubbed) << c.text;
  }
  // A serial holding another is replaced whole.
  SerialScrubber nested;
  // The shorter serial is learned first on purpose. Replacing in that order would turn the text
  // into "XXXX1234", which the longer serial no longer matches, and would leave half of it
  // readable.
  nested.learn("ABCD");
  nested.learn("ABCD1234");
  std::string text = "ABCD1234";
  nested.scrub_text(text);
  EXPECT_EQ(text, "XXXXXXXX");
}

struct Machine {
  // Puts the same serial in each place the report may read it from: the HID entry in the host
  // tree, the USB serial file and the mouse's own replies. The mouse is then placed straight into
  // the device slot, without going through a connect.
  explicit Machine(const std::string& serial = kSerial)
      : mouse(std::make_shared<sim::SimulatedMouse>(0x00AB)), state(platform()) {
    host.mouse("1-2", 0x00AB, {{0, "hidraw0"}, {3, "hidraw1"}}, serial);
    host.write(std::string(HostTree::kUsb) + "/1-2/serial", serial + "\n");
    mouse->state().serial = serial;
    // The slot is guarded by this lock, so it is taken even though no other thread exists yet.
    auto guard = state.device_mutex().lock();
    state.device_slot().emplace(discover_devices_in(host.path("sys")).value()[0], state.debug_log(),
                                std::make_unique<sim::SimChannel>(mouse), clock);
  }
  Platform platform() {
    Platform p = testing::isolated_platform(clock);
    p.host = host.paths();
    // The path is ignored: whichever node the report opens, it talks to the one simulated mouse.
    p.open_node = [this](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
      return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
    };
    return p;
  }

  // The host tree, clock and mouse come before the state, because platform() uses them while the
  // state is being built.
  HostTree host;
  FakeClock clock;
  std::shared_ptr<sim::SimulatedMouse> mouse;
  AppState state;
};

TEST(Diagnostics, TheReportHoldsEveryPartAndNoSerialUnlessAskedFor) {
  Machine m;
  // A session so far: the page read the device state, whose reply carries the serial.
  ASSERT_TRUE(command_table().dispatch(m.state, "refresh_device_state", {{"profile", "direct"}}));
  // The session's trace, recorded with the serial kept: the report still replaces it.
  TraceOptions trace_options;
  trace_options.keep_serial = true;
  // Creates a real trace file for the report to read. The line appended below is written by hand,
  // so its serial is known to be there as hex and as text.
  auto recorder = TraceRecorder::create_file(m.host.path("trace.jsonl"), trace_options);
  ASSERT_TRUE(recorder) << recorder.error();
  const std::string trace_line = std::string("{\"rx\":\"00") + "504d32323337483130343035363738" +
                                 "\",\"serial\":\"" + kSerial + "\"}";
  std::ofstream(m.host.path("trace.jsonl"), std::ios::app) << trace_line << "\n";
  DiagnosticsOptions options;
  options.extra_lines = {"GTK 3.24.38, WebKitGTK 2.42.2"};
  options.trace = (*recorder)->file();
  const std::string report = diagnostics_report(m.state, options);

  // At least one line from each section of the report, so a section that is dropped is noticed.
  // The last entry is the appended trace line after scrubbing: the leading 00 byte stays and just
  // the serial's bytes become 58.
  for (const std::string& part : std::vector<std::string>{
           "tavrik diagnostics report",
           "Distribution: Debian GNU/Linux 12 (bookworm) (ID debian, "
           "VERSION_ID 12)",
           "Kernel: Linux",
           "GTK 3.24.38, WebKitGTK 2.42.2",
           "/dev/hidraw1: Razer Basilisk V3 Pro (wireless), 1532:00ab, interface 3",
           "Serial numbers are replaced by as many X as they have characters",
           "HID_UNIQ=XXXXXXXXXXXXXXX",
           "USB serial: XXXXXXXXXXXXXXX",
           "HID report descriptor (7 bytes):\n    05 01 09 02 a1 01 c0",
           "node: -rw------- owner",
           "ACL: none",
           "== udev rule",
           "Not installed",
           "== Setup checks (tavrikctl doctor)",
           "ok    The mouse answers through /dev/hidraw1 (interface 3)",
           "== Self-test, read pass",
           "Whole configuration (green)",
           "== Debug log before this report",
           "tx cmd=0x0082",
           "== Protocol trace",
           "From " + m.host.path("trace.jsonl") + ":\n",
           "{\"rx\":\"00585858585858585858585858585858\",\"serial\":\"XXXXXXXXXXXXXXX\"}"}) {
    EXPECT_NE(report.find(part), std::string::npos) << "no \"" << part << "\" in\n" << report;
  }
  // The serial must be gone as text and as hex in both cases, wherever in the report it might have
  // come from.
  EXPECT_EQ(report.find(kSerial), std::string::npos);
  EXPECT_EQ(report.find("504d32323337483130343035363738"), std::string::npos);
  EXPECT_EQ(report.find("504D32323337483130343035363738"), std::string::npos);

  // The counterpart to the checks above: with the serial kept, the same searches find it. This
  // shows that it was scrubbed before and not simply absent from the report.
  options.keep_serial = true;
  const std::string kept = diagnostics_report(m.state, options);
  EXPECT_NE(kept.find(std::string("HID_UNIQ=") + kSerial), std::string::npos);
  EXPECT_NE(kept.find("504d32323337483130343035363738"), std::string::npos);
  EXPECT_NE(kept.find(trace_line), std::string::npos);
}

// A serial with a backslash, which the terminal escaping doubles, from a mouse that is gone
// by the time the report is written: the debug log still holds the reply that carried it.
TEST(Diagnostics, NoSerialSurvivesEscapingNorTheMouseLeaving) {
  // Eleven characters, including a quote, which JSON escapes as well. Each layer of escaping gives
  // the serial another spelling that a plain search for the original would miss.
  const std::string serial = R"(GONE\7Q1Z"K)";
  const std::string serial_hex = bytes_to_hex_compact(
      std::span(reinterpret_cast<const uint8_t*>(serial.data()), serial.size()));
  Machine m(serial);
  ASSERT_TRUE(command_table().dispatch(m.state, "refresh_device_state", {{"profile", "direct"}}));
  const std::string present = diagnostics_report(m.state, DiagnosticsOptions{});
  EXPECT_NE(present.find("HID_UNIQ=XXXXXXXXXXX"), std::string::npos) << present;

  // Unplugged: sysfs no longer lists it and the connection is gone.
  std::filesystem::remove_all(m.host.path(std::string(HostTree::kUsb) + "/1-2"));
  std::filesystem::remove_all(m.host.path("sys/class/hidraw"));
  m.host.mkdir("sys/class/hidraw");
  {
    // The block releases the lock before the next report is written.
    auto guard = m.state.device_mutex().lock();
    m.state.device_slot().reset();
  }
  const std::string gone = diagnostics_report(m.state, DiagnosticsOptions{});
  EXPECT_NE(gone.find("== Debug log"), std::string::npos);
  // Shows that the earlier exchange is still in the report. Without it, the search for the serial
  // would pass on an empty log.
  EXPECT_NE(gone.find("tx cmd=0x0082"), std::string::npos);
  for (const std::string& report : {present, gone}) {
    // The third form stops before the quote, so it also catches a serial that was escaped in some
    // other way or replaced just in part.
    for (const std::string& form :
         {serial, escape_for_terminal(serial), std::string("GONE\\\\7Q1Z"), serial_hex}) {
      EXPECT_EQ(report.find(form), std::string::npos) << form << " in\n" << report;
    }
  }
}

// Without a mouse the report is still written. The parts that need one say why they did not run,
// instead of making the whole command fail.
TEST(Diagnostics, TheCommandNamesItsFileAndWorksWithoutAMouse) {
  FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  auto answer = command_table().dispatch(state, "get_diagnostics",
                                         {{"keepSerial", false}, {"extraLines", {"from the app"}}});
  ASSERT_TRUE(answer) << answer.error();
  // The time in the name comes from the fake clock, which is why an exact name can be expected.
  EXPECT_EQ((*answer)["fileName"], "tavrik-diagnostics-20231114T221320Z.txt");
  const std::string text = (*answer)["text"];
  EXPECT_NE(text.find("from the app"), std::string::npos);
  EXPECT_NE(text.find("Not run: No device is connected"), std::string::npos);
  EXPECT_NE(text.find("fail  A supported mouse is found: No supported mouse is found."),
            std::string::npos);
  EXPECT_NE(text.find("No protocol trace was recorded in this session."), std::string::npos);
}

}  // namespace
}  // namespace tavrik
