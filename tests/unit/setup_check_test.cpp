// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/host/setup_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "host_tree.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::FakeClock;
using testing::HostTree;

// Tests the setup findings: why a user can or cannot open a hidraw node, and whether the machine
// and its mice are in order. The access tests start from denied(), change a few facts and look for
// the expected text in the result of explain_access. The SetupChecks tests mostly go through
// Machine, a temporary host tree with a simulated mouse behind its nodes; each check() collects
// again, so a change to tree or mouse shows in the next call. They read findings by index, so the
// order of the list is part of what is tested. The last test calls check_setup without a host
// tree.
IdNames fixed_names() {
  IdNames names;
  names.user = [](uid_t uid) { return uid == 1000 ? std::string("alice") : std::string("root"); };
  // Only groups 106 and 0 have names. Group 24 gets an empty one, which is why a later case
  // expects the bare number in "you are in its group 24".
  names.group = [](gid_t gid) {
    return gid == 106 ? std::string("plugdev") : gid == 0 ? std::string("root") : std::string();
  };
  return names;
}

// The group cases rest on this list: alice is in 24 and not in 106, so the same mode 0660 lets her
// in through one and not through the other.
UserIdentity alice() {
  UserIdentity user;
  user.uid = 1000;
  user.gid = 1000;
  user.groups = {1000, 24};
  user.name = "alice";
  return user;
}

// The id is fixed at "2", so the expected texts can say "session 2".
LoginSession session(const char* text) { return parse_session_file("2", text); }

// A node as udev leaves it without the rule: root's alone.
AccessFacts denied() {
  AccessFacts facts;
  facts.node.path = "/dev/hidraw3";
  facts.node.char_device = true;
  facts.node.mode = 0600;
  facts.open_error = EACCES;
  // The rule counts as active and logind as present, so a case that changes nothing else gets past
  // those two reasons and ends at the empty session list.
  facts.rule_active = true;
  facts.sessions.logind = true;
  facts.sessions.source = "/run/systemd/sessions";
  facts.user = alice();
  return facts;
}

TEST(ExplainAccess, EveryReasonADeniedUserMeetsWithItsFix) {
  struct Case {
    const char* name;
    std::function<void(AccessFacts&)> change;
    std::string reason;
    std::string fix;
  };
  const std::vector<Case> cases = {
      {"no rule", [](AccessFacts& f) { f.rule_active = false; },
       "the udev rule that grants access is not installed", "Install the udev rule"},
      {"no logind", [](AccessFacts& f) { f.sessions.logind = false; },
       "there are no logind session records here (/run/systemd/sessions is missing)",
       "run it as root: sudo tavrikctl"},
      {"no session at all", [](AccessFacts&) {},
       "grants access only to the user of the active local session, and you have no login "
       "session",
       "Run tavrik in the desktop session at the machine itself"},
      {"over SSH",
       [](AccessFacts& f) {
         // ACTIVE=1 and STATE=active are not enough: the session is remote and has no SEAT, so it
         // is not the active local one that the rule serves.
         f.sessions.sessions = {session("UID=1000\nACTIVE=1\nSTATE=active\nREMOTE=1\nTYPE=tty\n")};
       },
       "yours is not one: session 2 (remote, no seat, tty)", "not over SSH"},
      {"switched away",
       [](AccessFacts& f) {
         // The opposite of the SSH case: the session has a seat, but ACTIVE=0 rules it out and its
         // STATE, online, is quoted in the detail.
         f.sessions.sessions = {
             session("UID=1000\nACTIVE=0\nSTATE=online\nSEAT=seat0\nTYPE=wayland\n")};
       },
       "session 2 (not the active one (online), wayland)", "not a session switched away from"},
      {"active local session without an ACL",
       [](AccessFacts& f) {
         // This session meets every condition, so the only thing left to blame is the node, which
         // carries no ACL.
         f.sessions.sessions = {session("UID=1000\nACTIVE=1\nSTATE=active\nSEAT=seat0\n")};
       },
       "udev has not given you an ACL on this node",
       "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw"},
      {"an ACL entry that only reads",
       [](AccessFacts& f) {
         // Alice's entry and the mask are both 4, read only, so the detail shows r--. Uid 1000
         // must appear as alice, and the fix names the node's own path.
         f.node.acl = {{AclEntry::kUserObj, 6, 0},
                       {AclEntry::kUser, 4, 1000},
                       {AclEntry::kGroupObj, 0, 0},
                       {AclEntry::kMask, 4, 0},
                       {AclEntry::kOther, 0, 0}};
       },
       "its ACL gives you only user:alice:r--", "sudo setfacl -m u:alice:rw /dev/hidraw3"},
      {"a group the user is not in",
       [](AccessFacts& f) {
         // Group 106 may read and write here, but alice has only 1000 and 24. The active local
         // session is set so that a missing session cannot be the reason given.
         f.node.mode = 0660;
         f.node.gid = 106;
         f.sessions.sessions = {session("UID=1000\nACTIVE=1\nSTATE=active\nSEAT=seat0\n")};
       },
       "it belongs to group plugdev (mode 0660), which you are not in",
       "sudo usermod -aG plugdev alice, then log out and in again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh facts for each case, so that no change carries over into the next one.
    AccessFacts facts = denied();
    c.change(facts);
    const SetupFinding f = explain_access(facts, fixed_names());
    EXPECT_EQ(f.id, "access");
    EXPECT_EQ(f.verdict, "fail");
    EXPECT_EQ(f.node, "/dev/hidraw3");
    EXPECT_NE(f.detail.find(c.reason), std::string::npos) << f.detail;
    // The fix is dereferenced on the next line. A failed ASSERT leaves the whole test, so the
    // cases after it do not run.
    ASSERT_TRUE(f.fix);
    EXPECT_NE(f.fix->find(c.fix), std::string::npos) << *f.fix;
  }
}

TEST(ExplainAccess, SaysHowAnOpenNodeIsReached) {
  struct Case {
    const char* name;
    std::function<void(AccessFacts&)> change;
    std::string how;
  };
  const std::vector<Case> cases = {
      {"root", [](AccessFacts& f) { f.user.uid = 0; }, "you are root"},
      {"uaccess",
       [](AccessFacts& f) {
         // Entry and mask are both 6, so the mask takes nothing away and alice keeps read and
         // write.
         f.node.acl = {{AclEntry::kUserObj, 6, 0},
                       {AclEntry::kUser, 6, 1000},
                       {AclEntry::kMask, 6, 0},
                       {AclEntry::kOther, 0, 0}};
       },
       "an ACL entry for you"},
      {"group",
       [](AccessFacts& f) {
         // 24 is in alice's group list, so the group bits of 0660 apply to her.
         f.node.mode = 0660;
         f.node.gid = 24;
       },
       "you are in its group 24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccessFacts facts = denied();
    // The one difference from the denied tests: the open succeeded, so the finding must be ok, say
    // how the node is reached and offer no fix.
    facts.open_error = 0;
    c.change(facts);
    const SetupFinding f = explain_access(facts, fixed_names());
    EXPECT_EQ(f.verdict, "ok");
    EXPECT_NE(f.detail.find(c.how), std::string::npos) << f.detail;
    EXPECT_FALSE(f.fix);
  }
}

// A descriptor on the node of one USB interface of the simulated mouse, so that a fault can
// hit one interface.
class InterfaceChannel final : public ReportChannel {
 public:
  InterfaceChannel(std::shared_ptr<sim::SimulatedMouse> mouse, uint8_t interface)
      : mouse_(std::move(mouse)), interface_(interface) {}
  int send_feature(FeatureBuffer& buffer) override {
    // The interface goes along with each report, which lets the mouse answer one node and fail the
    // other.
    return mouse_->send_feature(buffer, interface_);
  }
  int get_feature(FeatureBuffer& buffer) override {
    return mouse_->get_feature(buffer, interface_);
  }

 private:
  // Shared with Machine and with other channels, so a fault injected through Machine's pointer
  // reaches channels opened later.
  std::shared_ptr<sim::SimulatedMouse> mouse_;
  uint8_t interface_;
};

// The state of a process connected to one simulated mouse on hidraw1 (interface 3) of a
// 00ab whose other node is hidraw0, on a machine in a temporary directory.
struct Machine {
  Machine() : mouse(std::make_shared<sim::SimulatedMouse>(0x00AB)), state(platform()) {
    host.mouse("1-2", 0x00AB, {{0, "hidraw0"}, {3, "hidraw1"}}, "PM2237H10405678");
  }
  Platform platform() {
    Platform p = testing::isolated_platform(clock);
    p.host = host.paths();
    // Runs at each discovery and not once at construction, so files removed from the tree later
    // are missed by the next check.
    p.discover = [this] { return discover_devices_in(host.path("sys")); };
    p.open_node = [this](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
      // Noted before the channel is made, so a test can tell which nodes were opened and which
      // were read some other way.
      opened.push_back(path);
      return std::unique_ptr<ReportChannel>(
          std::make_unique<InterfaceChannel>(mouse, path == "/dev/hidraw0" ? 0 : 3));
    };
    return p;
  }
  std::vector<SetupFinding> check(const UserIdentity& user = root()) {
    // 77 stands for this process's own pid: a holder added to the tree under 77 is tavrik itself,
    // and other pids are other processes.
    return collect_setup_findings(state, host.paths(), user, 77, fixed_names());
  }
  // A default identity counts as root, as the rule finding's "As root you do not need it"
  // confirms.
  static UserIdentity root() { return UserIdentity{}; }

  HostTree host;
  FakeClock clock;
  std::shared_ptr<sim::SimulatedMouse> mouse;
  std::vector<std::string> opened;
  // Must stay the last member. Members are initialized in the order of declaration, and
  // platform(), which builds this one, already uses host and clock. Its lambdas keep `this`, so a
  // Machine must not be copied or moved.
  AppState state;
};

// Puts a list on one line, for example "hidraw:ok usb:fail", so one comparison covers the order,
// the number of findings and their verdicts.
std::string ids_and_verdicts(const std::vector<SetupFinding>& findings) {
  std::string out;
  for (const auto& f : findings) out += (out.empty() ? "" : " ") + f.id + ":" + f.verdict;
  return out;
}

TEST(SetupChecks, AHealthySetupInOrderWithTheRuleOnlyWarningForRoot) {
  Machine m;
  const auto findings = m.check();
  // Four findings for the machine, then access, holders and answers with one entry per node. In
  // each pair hidraw1 comes first: 4, 6 and 8 are hidraw1, and 5, 7 and 9 are hidraw0.
  EXPECT_EQ(ids_and_verdicts(findings),
            "hidraw:ok usb:ok nodes:ok rule:warn access:ok access:ok holders:ok holders:ok "
            "answers:ok answers:ok");
  // The missing rule is only a warning, and a warning does not make the setup fail.
  EXPECT_TRUE(setup_ok(findings));
  EXPECT_NE(findings[3].detail.find("As root you do not need it"), std::string::npos);
  EXPECT_EQ(findings[3].fix, udev_rule_install_fix());
  EXPECT_NE(udev_rule_install_fix().find("TAG+=\"uaccess\""), std::string::npos);

  m.host.write("usr/lib/udev/rules.d/70-tavrik.rules", "TAG+=\"uaccess\"\n");
  EXPECT_EQ(m.check()[3].verdict, "ok");
}

TEST(SetupChecks, TheReadGoesThroughAnOpenConnectionWithoutASecondDescriptor) {
  Machine m;
  {
    // The slot is filled under the device mutex, and the end of the block releases it before
    // check() runs.
    auto guard = m.state.device_mutex().lock();
    m.state.device_slot().emplace(discover_devices_in(m.host.path("sys")).value()[0],
                                  m.state.debug_log(), std::make_unique<sim::SimChannel>(m.mouse),
                                  m.clock);
  }
  // The rest of the test depends on which node the connection holds, so this stops it if discovery
  // lists another one first.
  ASSERT_EQ(m.state.device_slot()->summary().path, "/dev/hidraw1");
  m.host.holder(77, "tavrik", "hidraw1");  // this process
  const auto findings = m.check();
  // hidraw1 is missing from the list because its read used the connection in the slot.
  EXPECT_EQ(m.opened, std::vector<std::string>{"/dev/hidraw0"});
  EXPECT_NE(findings[8].detail.find("(through tavrik's open connection)"), std::string::npos)
      << findings[8].detail;
  EXPECT_EQ(findings[6].detail, "Only tavrik itself has it open.");
  EXPECT_TRUE(m.state.device_slot());  // the connection is still there
}

TEST(SetupChecks, AnotherProcessWarnsAndAMouseThatDoesNotAnswerFails) {
  Machine m;
  m.host.holder(4242, "openrgb", "hidraw0");
  // Interface 0 does not take the read; interface 3 answers.
  m.mouse->inject(sim::Fault{0x0082, sim::Fault::Kind::kStatus, 0x05, 1, 0});
  auto findings = m.check();
  EXPECT_EQ(ids_and_verdicts(findings),
            "hidraw:ok usb:ok nodes:ok rule:warn access:ok access:ok holders:ok holders:warn "
            "answers:ok answers:warn");
  EXPECT_EQ(findings[7].fix,
            "Quit openrgb (pid 4242) (or end it: kill 4242) while tavrik "
            "configures the mouse.");
  // The transport's unsupported answer is told apart from a fault.
  ASSERT_TRUE(findings[9].fix);
  EXPECT_NE(findings[9].fix->find("This interface does not take configuration reports"),
            std::string::npos)
      << *findings[9].fix;
  // Two warnings still pass: the second node cannot be read, but the first one answers.
  EXPECT_TRUE(setup_ok(findings));

  // Now hidraw1's read fails as well, with EIO, whose system text is "Input/output error". That is
  // a fail and no longer a warning, so setup_ok turns false.
  m.mouse->inject(sim::Fault{0x0082, sim::Fault::Kind::kErrnoOnRead, EIO, 2});
  findings = m.check();
  EXPECT_EQ(findings[8].verdict, "fail");
  EXPECT_NE(findings[8].detail.find("Input/output error"), std::string::npos);
  EXPECT_NE(findings[8].fix->find("Unplug the mouse"), std::string::npos);
  EXPECT_FALSE(setup_ok(findings));
}

// A process names itself: its name can neither drive the terminal nor start a line of its
// own in the fix.
TEST(SetupChecks, AHoldersNameIsEscapedInTheDetailAndTheFix) {
  Machine m;
  // The name holds a terminal title sequence from ESC to BEL, a newline followed by a forged
  // "fix:" and U+009B, a control character that UTF-8 writes as c2 9b.
  m.host.holder(4242, "x\x1b]0;t\x07\nfix: y\xc2\x9b", "hidraw0");
  const auto findings = m.check();
  const std::string name = "x\\x1b]0;t\\x07\\x0afix: y\\u009b (pid 4242)";
  EXPECT_EQ(findings[7].fix,
            "Quit " + name + " (or end it: kill 4242) while tavrik configures the mouse.");
  // 8 is the length of "Open in ", so the comparison ends right after the escaped name and pid.
  EXPECT_EQ(findings[7].detail.substr(0, 8 + name.size()), "Open in " + name);
}

TEST(SetupChecks, TavriksOwnProgramsHoldingANodeTakeTurnsAndAreNoWarning) {
  struct Case {
    std::vector<std::pair<int, std::string>> holders;
    std::string verdict;
    std::string detail_start;
    std::optional<std::string> fix;
  };
  // Linux cuts a process name to 15 characters, which is the length of "tavrik-automati"; the cut
  // form must still count as one of tavrik's own.
  const std::vector<Case> cases = {
      {{{10, "tavrik"}, {11, "tavrikctl"}, {12, "tavrik-automati"}},
       "ok",
       "Open in tavrik (pid 10), tavrikctl (pid 11), tavrik-automati (pid 12): tavrik's programs "
       "take turns",
       std::nullopt},
      {{{10, "tavrik"}, {20, "vendortool"}},
       "warn",
       "Open in vendortool (pid 20): a program that talks to the mouse at the same time can take "
       "tavrik's replies. Also open in tavrik (pid 10), which takes turns",
       "Quit vendortool (pid 20) (or end it: kill 20) while tavrik configures the mouse."},
      // A name that only starts like ours is somebody else's.
      {{{30, "tavrikx"}}, "warn", "Open in tavrikx (pid 30): a program", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail_start);
    Machine m;
    for (const auto& [pid, name] : c.holders) m.host.holder(pid, name, "hidraw0");
    const auto findings = m.check();
    EXPECT_EQ(findings[7].id, "holders");
    EXPECT_EQ(findings[7].verdict, c.verdict);
    EXPECT_EQ(findings[7].detail.substr(0, c.detail_start.size()), c.detail_start);
    // An empty fix in a warning case means it is not compared; in an ok case the next line
    // requires that there is none.
    if (c.fix) EXPECT_EQ(findings[7].fix, c.fix);
    if (c.verdict == "ok") EXPECT_FALSE(findings[7].fix.has_value());
  }
}

TEST(SetupChecks, MissingPiecesStopOrFailWithTheirFix) {
  {
    Machine m;
    // Only the device file goes; sysfs still lists hidraw0, and that mismatch is what the nodes
    // finding reports.
    std::filesystem::remove(m.host.path("dev/hidraw0"));
    const auto findings = m.check();
    EXPECT_EQ(findings[2].verdict, "fail");
    EXPECT_NE(findings[2].detail.find("sysfs lists hidraw0 but "), std::string::npos);
    EXPECT_EQ(findings[2].fix, "sudo udevadm trigger --action=add --subsystem-match=hidraw");
    EXPECT_FALSE(setup_ok(findings));
  }
  {
    // The mouse is on USB, but the kernel made no hidraw node for it.
    Machine m;
    std::filesystem::remove_all(m.host.path("sys/class/hidraw"));
    const auto findings = m.check();
    // With no node to look at, the list ends after the rule: no access, holders or answers entries
    // follow.
    EXPECT_EQ(ids_and_verdicts(findings), "hidraw:fail usb:ok nodes:fail rule:warn");
    EXPECT_NE(findings[0].fix->find("sudo modprobe hidraw"), std::string::npos);
    EXPECT_NE(findings[2].detail.find("the kernel made no hidraw node for the Razer Basilisk V3 "
                                      "Pro (wireless) at USB 1-2"),
              std::string::npos);
  }
  {
    Machine m;
    std::filesystem::remove_all(m.host.path("sys/bus/usb/devices/1-2"));
    std::filesystem::remove_all(m.host.path("sys/class/hidraw"));
    // The empty directory keeps the hidraw check ok, so the missing USB device alone fails, and
    // the list stops there.
    m.host.mkdir("sys/class/hidraw");
    EXPECT_EQ(ids_and_verdicts(m.check()), "hidraw:ok usb:fail");
  }
}

TEST(SetupChecks, WithoutAMachineToLookAtOnlyThePlatformsMice) {
  FakeClock clock;
  auto mouse = std::make_shared<sim::SimulatedMouse>(0x0099);
  Platform p = testing::isolated_platform(clock);
  p.discover = [] {
    return Result<std::vector<DeviceSummary>>({testing::sim_summary(0x0099, "demo:0099")});
  };
  // The lambda holds its own share of the mouse, so each channel it opens talks to the same one.
  p.open_node = [mouse](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
    return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
  };
  AppState state(std::move(p));
  auto findings = check_setup(state).value();
  // One "mice" finding takes the place of the checks on hidraw, USB, nodes, rule, access and
  // holders.
  EXPECT_EQ(ids_and_verdicts(findings), "mice:ok answers:ok");
  state.platform().discover = [] {
    return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{});
  };
  findings = check_setup(state).value();
  EXPECT_EQ(ids_and_verdicts(findings), "mice:fail");
  EXPECT_FALSE(setup_ok(findings));
  // Pins the JSON form with its key order; a finding that belongs to no node writes node as null
  // and does not leave it out.
  EXPECT_EQ(Json(findings[0]).dump(),
            R"({"id":"mice","check":"A supported mouse is found","verdict":"fail","detail":"No )"
            R"(supported mouse is found.","fix":"Plug the mouse in by its cable, or plug in its )"
            R"(wireless receiver.","node":null})");
}

}  // namespace
}  // namespace tavrik
