// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/diagnostics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "host_tree.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::FakeClock;
using testing::HostTree;

// Checks the diagnostics report and the removal of serials from it. One test feeds redact_serials
// directly; another builds a machine whose fake host files, simulated mouse and trace file carry
// this one serial, so a single search of the report shows whether it got through. The device state
// is read before the report is made, because the report must also show the log from before it. The
// last test runs the command with no mouse and expects a complete answer all the same.
constexpr const char* kSerial = "PM2237H10405678";

TEST(RedactSerials, ReplacesTheTextAndItsReportBytesInEitherCase) {
  struct Case {
    std::string text;
    std::string redacted;
  };
  // "PM22" is 504d3232; its placeholder bytes are 'X', 58.
  const std::vector<Case> cases = {
      {"HID_UNIQ=PM22", "HID_UNIQ=<serial>"},
      {"rx report=0002504d323200", "rx report=00025858585800"},
      {"report=504D3232 504d3232", "report=58585858 58585858"},
      {"PM2 is too short to be one", "PM2 is too short to be one"},
  };
  for (const auto& c : cases) {
    // The list mixes one usable serial with a three-character and an empty one, which must be
    // passed over: the last text contains PM2 and stays as it is.
    EXPECT_EQ(redact_serials(c.text, {"PM22", "PM2", ""}), c.redacted) << c.text;
  }
  // A serial holding another is replaced whole.
  EXPECT_EQ(redact_serials("ABCD1234", {"ABCD", "ABCD1234"}), "<serial>");
}

struct Machine {
  Machine() : mouse(std::make_shared<sim::SimulatedMouse>(0x00AB)), state(platform()) {
    host.mouse("1-2", 0x00AB, {{0, "hidraw0"}, {3, "hidraw1"}}, kSerial);
    // The serial also goes into the USB device's own file, which the report prints apart from
    // HID_UNIQ.
    host.write(std::string(HostTree::kUsb) + "/1-2/serial", std::string(kSerial) + "\n");
    mouse->state().serial = kSerial;
    // The slot is filled under the device mutex. The guard ends with the constructor, before a
    // test dispatches its first command.
    auto guard = state.device_mutex().lock();
    state.device_slot().emplace(discover_devices_in(host.path("sys")).value()[0], state.debug_log(),
                                std::make_unique<sim::SimChannel>(mouse), clock);
  }
  // Runs while state is being constructed, so it may use only members declared before state. The
  // lambda keeps this, so a Machine must stay where it was built.
  Platform platform() {
    Platform p = testing::isolated_platform(clock);
    p.host = host.paths();
    p.open_node = [this](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
      return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
    };
    return p;
  }

  // The order matters: members are constructed as declared, and state needs the host, the clock
  // and the mouse.
  HostTree host;
  FakeClock clock;
  std::shared_ptr<sim::SimulatedMouse> mouse;
  AppState state;
};

TEST(Diagnostics, TheReportHoldsEveryPartAndNoSerialUnlessAskedFor) {
  Machine m;
  // A session so far: the page read the device state, whose reply carries the serial.
  ASSERT_TRUE(command_table().dispatch(m.state, "refresh_device_state", {{"profile", "direct"}}));
  // The fifteen bytes after 00 are the serial in hex, so this line holds it both as report bytes
  // and as text. Redacted, it reads 00 followed by fifteen times 58.
  m.host.write("trace.jsonl", std::string("{\"rx\":\"00") + "504d32323337483130343035363738" +
                                  "\",\"serial\":\"" + kSerial + "\"}\n");
  DiagnosticsOptions options;
  options.extra_lines = {"GTK 3.24.38, WebKitGTK 2.42.2"};
  options.trace_path = m.host.path("trace.jsonl");
  const std::string report = diagnostics_report(m.state, options);

  for (const std::string part :
       {"tavrik diagnostics report",
        "Distribution: Debian GNU/Linux 12 (bookworm) (ID debian, "
        "VERSION_ID 12)",
        "Kernel: Linux",
        "GTK 3.24.38, WebKitGTK 2.42.2",
        "/dev/hidraw1: Razer Basilisk V3 Pro (wireless), 1532:00ab, interface 3",
        "HID_UNIQ=<serial>",
        "USB serial: <serial>",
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
        "{\"rx\":\"00585858585858585858585858585858\",\"serial\":\"<serial>\"}"}) {
    EXPECT_NE(report.find(part), std::string::npos) << "no \"" << part << "\" in\n" << report;
  }
  EXPECT_EQ(report.find(kSerial), std::string::npos);
  // The search is case-sensitive, so the lower and upper case forms are looked for separately.
  EXPECT_EQ(report.find("504d32323337483130343035363738"), std::string::npos);
  EXPECT_EQ(report.find("504D32323337483130343035363738"), std::string::npos);

  // Only this option changes. Finding the serial now proves that it was in the sources and that
  // redaction took it out above.
  options.keep_serial = true;
  const std::string kept = diagnostics_report(m.state, options);
  EXPECT_NE(kept.find(std::string("HID_UNIQ=") + kSerial), std::string::npos);
  EXPECT_NE(kept.find("504d32323337483130343035363738"), std::string::npos);
}

TEST(Diagnostics, TheCommandNamesItsFileAndWorksWithoutAMouse) {
  FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  auto answer = command_table().dispatch(state, "get_diagnostics",
                                         {{"keepSerial", false}, {"extraLines", {"from the app"}}});
  ASSERT_TRUE(answer) << answer.error();
  // The exact time in the name can be expected only because the clock is a fake one.
  EXPECT_EQ((*answer)["fileName"], "tavrik-diagnostics-20231114T221320Z.txt");
  const std::string text = (*answer)["text"];
  EXPECT_NE(text.find("from the app"), std::string::npos);
  // A missing mouse is reported inside the text, as a skipped self-test and a failed check; the
  // command itself succeeds.
  EXPECT_NE(text.find("Not run: No device is connected"), std::string::npos);
  EXPECT_NE(text.find("fail  A supported mouse is found: No supported mouse is found."),
            std::string::npos);
  EXPECT_NE(text.find("No protocol trace was recorded in this session."), std::string::npos);
}

}  // namespace
}  // namespace tavrik
