// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>

#include "backend/device_parts/connection.h"
#include "backend/device_parts/sensor.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::FakeClock;

// A channel to a simulated mouse that records when it is opened and closed.
class TrackedChannel final : public ReportChannel {
 public:
  // The vector is held by reference and written to again in the destructor, so it must outlive the
  // channel. The tests declare the FakeMachine before the AppState, which destroys the state, and
  // any channel it still holds, first.
  TrackedChannel(std::shared_ptr<sim::SimulatedMouse> mouse, std::vector<std::string>& events,
                 std::string name)
      : inner_(std::move(mouse)), events_(events), name_(std::move(name)) {
    // The name has the form "/dev/hidraw1#2", so two opens of the same path can be told apart in
    // the log.
    events_.push_back("open " + name_);
  }
  // Destroying the channel is what counts as closing it, so a "close" entry marks the moment its
  // owner let go of it.
  ~TrackedChannel() override { events_.push_back("close " + name_); }
  int send_feature(FeatureBuffer& b) override { return inner_.send_feature(b); }
  int get_feature(FeatureBuffer& b) override { return inner_.get_feature(b); }

 private:
  // Several channels may wrap the same simulated mouse. They then share its settings, its recorded
  // requests and its injected faults, as the nodes of one real mouse would.
  sim::SimChannel inner_;
  std::vector<std::string>& events_;
  std::string name_;
};

// Builds a discovered node. Nodes made with the default product and group count as siblings on one
// mouse; a test passes another group, or another product as well, to describe a separate mouse.
DeviceSummary node(std::string path, std::optional<uint8_t> interface, uint16_t product = 0x00AB,
                   std::string group = "/sys/devices/usb1/1-2/1-2:1.0") {
  DeviceSummary s = testing::sim_summary(product, std::move(path));
  s.interfaceNumber = interface;
  s.probeGroup = std::move(group);
  return s;
}

// A machine with some hidraw nodes: each either answers as a simulated mouse or fails to
// open with an errno.
struct FakeMachine {
  // What discovery answers. It is copied out on each call, so a test can change it mid-way to
  // imitate unplugging.
  std::vector<DeviceSummary> nodes;
  // Keyed by node path. Two paths may point to the same mouse, which makes them two nodes of one
  // device.
  std::map<std::string, std::shared_ptr<sim::SimulatedMouse>> mice;
  // An entry here wins over one in mice, so a test can make a node that worked before fail to
  // open.
  std::map<std::string, int> open_errors;
  std::vector<std::string> events;
  // Counts successful opens across all paths and is never reset. A refused open returns before the
  // increment and so uses up no number.
  int opened = 0;
  FakeClock clock;
  std::optional<std::string> discovery_error;

  // The lambdas capture this, so the machine must stay at its address for as long as the platform
  // is used. In return, changes made to the machine after the AppState was built take effect at
  // the next discovery or open.
  Platform platform() {
    Platform p;
    p.discover = [this]() -> Result<std::vector<DeviceSummary>> {
      if (discovery_error) return fail(*discovery_error);
      return nodes;
    };
    p.open_node = [this](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
      // Checked before the mouse is looked up, so a path that is meant to fail needs no entry in
      // mice. Nothing is logged either, because no channel is created.
      if (auto it = open_errors.find(path); it != open_errors.end()) {
        return fail(system_error_text(it->second));
      }
      // A path with neither an error nor a mouse makes at() throw, so an incomplete setup shows up
      // instead of passing as a failed open.
      auto mouse = mice.at(path);
      return std::unique_ptr<ReportChannel>(
          std::make_unique<TrackedChannel>(mouse, events, path + "#" + std::to_string(++opened)));
    };
    p.clock = &clock;
    return p;
  }
};

// The selected hidraw1 leads although its interface is 0. Then come interface 3 (hidraw2),
// interface 2 and last the node without an interface number (hidraw3). The two nodes on interface
// 2 are ordered by path, so hidraw0 precedes hidraw4 although it was discovered later.
TEST(ConnectionCandidates, SelectedFirstThenSiblingsByPreference) {
  const std::vector<DeviceSummary> discovered = {
      node("/dev/hidraw1", 0),
      node("/dev/hidraw2", 3),
      node("/dev/hidraw3", std::nullopt),
      node("/dev/hidraw4", 2),
      node("/dev/hidraw0", 2),
      node("/dev/hidraw5", 3, 0x00AA),                                   // another product
      node("/dev/hidraw6", 3, 0x00AB, "/sys/devices/usb1/1-3/1-3:1.0"),  // another mouse
  };
  std::vector<std::string> order;
  // The last two nodes must not appear: one differs in product, the other has the same product and
  // interface as hidraw2 but another probe group.
  for (const auto& c : connection_candidates(discovered, discovered[0])) order.push_back(c.path);
  EXPECT_EQ(order, (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw0",
                                             "/dev/hidraw4", "/dev/hidraw3"}));
}

TEST(Connect, KeepsTheVerifiedNodeAndAnswersItsDirectState) {
  FakeMachine machine;
  machine.nodes = {node("/dev/hidraw1", 0)};
  machine.mice["/dev/hidraw1"] = std::make_shared<sim::SimulatedMouse>(0x00AB);
  AppState state(machine.platform());

  // Goes through the command table, so the argument names and the JSON form of the answer are
  // covered too, not just the function behind the command.
  auto connected = command_table().dispatch(state, "connect_device", {{"path", "/dev/hidraw1"}});
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_EQ((*connected)["basic"]["profile"], "direct");
  EXPECT_EQ((*connected)["device"]["path"], "/dev/hidraw1");
  auto refreshed = command_table().dispatch(state, "refresh_device_state", {{"profile", "red"}});
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_EQ((*refreshed)["basic"]["profile"], "red");
  // The profile must reach the device and not just be echoed in the answer: for "red" the last
  // request carries 2 as its first argument.
  EXPECT_EQ(machine.mice["/dev/hidraw1"]->requests().back().args[0], 2);
}

// Each case starts from the same healthy machine, two nodes of one mouse, and breaks one part of
// it. The full error text is compared, because it names each node tried and the reason it failed.
TEST(Connect, Failures) {
  struct Case {
    const char* name;
    std::string path;
    // Runs after the AppState has been built, which works because the platform reads the machine
    // on each call.
    std::function<void(FakeMachine&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"path not discovered", "/dev/hidraw9", [](FakeMachine&) {},
       "No supported Razer device found at /dev/hidraw9"},
      {"discovery fails", "/dev/hidraw1",
       [](FakeMachine& m) { m.discovery_error = "hidraw device has no parent"; },
       "hidraw device has no parent"},
      {"permission denied", "/dev/hidraw1",
       [](FakeMachine& m) {
         // Drops hidraw2, which would otherwise be tried as a sibling and could make the
         // connection succeed.
         m.nodes.resize(1);
         m.open_errors["/dev/hidraw1"] = EACCES;
       },
       "Could not talk to the selected Razer device on any matching hidraw node. Tried: "
       "/dev/hidraw1: Could not open. Check hidraw permissions or udev rules: Permission denied "
       "(os error 13)"},
      {"opens but does not answer", "/dev/hidraw1",
       [](FakeMachine& m) {
         m.nodes.resize(1);
         // The node opens, but the probe's 0x0082 request is answered with a failing status, so
         // the error comes from the device reply and not from the open.
         m.mice["/dev/hidraw1"]->inject({0x0082, Fault::Kind::kStatus, 0x05, 1});
       },
       "Could not talk to the selected Razer device on any matching hidraw node. Tried: "
       "/dev/hidraw1: Device does not support this command"},
      {"two failing candidates, in order", "/dev/hidraw1",
       [](FakeMachine& m) {
         // Here the sibling stays in the list and fails for another reason than the selected node.
         // The message must give both reasons, in the order in which the nodes were tried.
         m.open_errors["/dev/hidraw2"] = ENOENT;
         m.mice["/dev/hidraw1"]->inject({0x0081, Fault::Kind::kStatus, 0x03, 1});
       },
       "Could not talk to the selected Razer device on any matching hidraw node. Tried: "
       "/dev/hidraw1: Device reported command failure; /dev/hidraw2: Could not open. Check "
       "hidraw permissions or udev rules: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    machine.nodes = {node("/dev/hidraw1", 0), node("/dev/hidraw2", 3)};
    machine.mice["/dev/hidraw1"] = std::make_shared<sim::SimulatedMouse>(0x00AB);
    // Both paths lead to one mouse object, so a fault injected through either path is seen by
    // both.
    machine.mice["/dev/hidraw2"] = machine.mice["/dev/hidraw1"];
    AppState state(machine.platform());
    c.arrange(machine);
    auto connected = connect_device(state, c.path);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), c.error);
    // Every node opened for probing was closed again; nothing is connected.
    EXPECT_EQ(std::count_if(machine.events.begin(), machine.events.end(),
                            [](auto& e) { return e.starts_with("open"); }),
              std::count_if(machine.events.begin(), machine.events.end(),
                            [](auto& e) { return e.starts_with("close"); }));
    // The failure must also leave no half-made connection behind for later commands to use.
    EXPECT_EQ(refresh_device_state(state, "direct").error(), "No device is connected");
  }
}

// The selected node is only the first one tried: when its probe fails, the connection settles on a
// sibling and reports that sibling's path.
TEST(Connect, SiblingAnswersWhenTheSelectedNodeDoesNot) {
  FakeMachine machine;
  machine.nodes = {node("/dev/hidraw1", 0), node("/dev/hidraw2", 3)};
  machine.mice["/dev/hidraw1"] = std::make_shared<sim::SimulatedMouse>(0x00AB);
  // A second mouse object, unlike in the failure table, so that the fault injected into the first
  // cannot reach the sibling's probe.
  machine.mice["/dev/hidraw2"] = std::make_shared<sim::SimulatedMouse>(0x00AB);
  machine.mice["/dev/hidraw1"]->inject({0x0082, Fault::Kind::kStatus, 0x05, 1});
  AppState state(machine.platform());
  auto connected = connect_device(state, "/dev/hidraw1");
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_EQ(connected->device.path, "/dev/hidraw2");
  // The failed node is closed before the next one is opened, and the node that answered stays
  // open.
  EXPECT_EQ(machine.events, (std::vector<std::string>{"open /dev/hidraw1#1", "close /dev/hidraw1#1",
                                                      "open /dev/hidraw2#2"}));
}

TEST(Connect, ReconnectVerifiesTheNewDescriptorBeforeClosingTheOld) {
  FakeMachine machine;
  machine.nodes = {node("/dev/hidraw1", 0)};
  machine.mice["/dev/hidraw1"] = std::make_shared<sim::SimulatedMouse>(0x00AB);
  // A reference to the mouse itself, which both connections share, so its request list covers
  // whichever descriptor is in use.
  auto& mouse = *machine.mice["/dev/hidraw1"];
  AppState state(machine.platform());
  ASSERT_TRUE(connect_device(state, "/dev/hidraw1"));
  // Forgets the requests of the first connect, so that the count below belongs to the second one
  // alone.
  mouse.clear_requests();
  ASSERT_TRUE(connect_device(state, "/dev/hidraw1"));
  // The second open comes before the first close. Closing first would leave no connection to fall
  // back on if the new descriptor failed its probe.
  EXPECT_EQ(machine.events, (std::vector<std::string>{"open /dev/hidraw1#1", "open /dev/hidraw1#2",
                                                      "close /dev/hidraw1#1"}));
  EXPECT_EQ(mouse.requests().size(), 10u);  // the full snapshot came before the swap
}

TEST(Connect, FailedConnectKeepsThePreviousConnection) {
  FakeMachine machine;
  // The second node differs in product and group, so hidraw1 is not a sibling that could rescue
  // the connect to it.
  machine.nodes = {node("/dev/hidraw1", 0),
                   node("/dev/hidraw5", 3, 0x0099, "/sys/devices/usb1/1-4/1-4:1.0")};
  machine.mice["/dev/hidraw1"] = std::make_shared<sim::SimulatedMouse>(0x00AB);
  machine.mice["/dev/hidraw5"] = std::make_shared<sim::SimulatedMouse>(0x0099);
  // This node opens, and then sending the 0x0082 request fails with an errno, so the connect gets
  // as far as talking to the mouse before it fails.
  machine.mice["/dev/hidraw5"]->inject({0x0082, Fault::Kind::kErrnoOnSend, EPIPE, 1});
  AppState state(machine.platform());
  ASSERT_TRUE(connect_device(state, "/dev/hidraw1"));
  EXPECT_FALSE(connect_device(state, "/dev/hidraw5"));
  // A second kind of failure: this path is not in the discovered list, so no node is opened at
  // all.
  EXPECT_FALSE(connect_device(state, "/dev/hidraw8"));
  auto refreshed = refresh_device_state(state, "direct");
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_EQ(refreshed->device.path, "/dev/hidraw1");
}

// An internal fault poisons the device lock; a successful connect replaces the state it
// guarded and so makes the lock usable again. A failed connect leaves it poisoned.
TEST(Connect, SuccessfulConnectClearsAPoisonedLock) {
  FakeMachine machine;
  // The separate group "/other" keeps the two nodes from standing in for each other. Otherwise the
  // connect to hidraw2 could succeed through hidraw1 and would clear the lock too early for this
  // test.
  machine.nodes = {node("/dev/hidraw1", 0), node("/dev/hidraw2", 0, 0x00AB, "/other")};
  machine.mice["/dev/hidraw1"] = std::make_shared<sim::SimulatedMouse>(0x00AB);
  machine.open_errors["/dev/hidraw2"] = EACCES;
  AppState state(machine.platform());
  ASSERT_TRUE(connect_device(state, "/dev/hidraw1"));
  try {
    // The exception leaves the scope while the guard is held. Unwinding past a live guard is what
    // poisons the lock; a guard released normally does not.
    auto guard = state.device_mutex().lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  auto poisoned = refresh_device_state(state, "direct");
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(poisoned.error(), "Device state lock was poisoned");

  ASSERT_FALSE(connect_device(state, "/dev/hidraw2"));
  auto still = refresh_device_state(state, "direct");
  ASSERT_FALSE(still);
  EXPECT_EQ(still.error(), "Device state lock was poisoned");

  auto connected = connect_device(state, "/dev/hidraw1");
  ASSERT_TRUE(connected) << connected.error();
  // The poisoned state still owned its channel #1, which is closed after the new one has been
  // opened. The refused open of hidraw2 leaves no entry.
  EXPECT_EQ(machine.events, (std::vector<std::string>{"open /dev/hidraw1#1", "open /dev/hidraw1#2",
                                                      "close /dev/hidraw1#1"}));
  auto refreshed = refresh_device_state(state, "red");
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_EQ(refreshed->basic.profile, "red");
}

// Two mice: A (a 00ab with two nodes) and B (a 0099).
struct TwoMice {
  // Declared before the state on purpose. Members are built in this order, so the machine and both
  // mice exist when arrange() uses them, and they are destroyed in reverse, so the log outlives
  // the channels in the state.
  FakeMachine machine;
  std::shared_ptr<sim::SimulatedMouse> a = std::make_shared<sim::SimulatedMouse>(0x00AB);
  std::shared_ptr<sim::SimulatedMouse> b = std::make_shared<sim::SimulatedMouse>(0x0099);
  AppState state;

  TwoMice() : state(arrange(machine, a, b)) {}
  // Static because it runs while the object is still being constructed: it fills in the machine
  // and returns the platform the state is built from.
  static Platform arrange(FakeMachine& m, const std::shared_ptr<sim::SimulatedMouse>& a,
                          const std::shared_ptr<sim::SimulatedMouse>& b) {
    m.nodes = {node("/dev/hidraw1", 0), node("/dev/hidraw2", 3),
               node("/dev/hidraw5", 0, 0x0099, "/sys/devices/usb1/1-4/1-4:1.0")};
    // Both nodes of A lead to the same mouse, so its mode and calibration can be checked through
    // t.a whichever node is connected.
    m.mice = {{"/dev/hidraw1", a}, {"/dev/hidraw2", a}, {"/dev/hidraw5", b}};
    return m.platform();
  }
  Result<Json> call(std::string_view name, const Json& args = Json::object()) {
    return command_table().dispatch(state, name, args);
  }
  // Either sign is enough, so a false result means that the mode has been left and the calibration
  // has ended.
  static bool in_driver_mode(sim::SimulatedMouse& mouse) {
    return mouse.state().device_mode == 3 || mouse.state().sensor.calibrating;
  }
};

// A calibration the app started is remembered per mouse: connecting to that mouse again (as
// the page does after a reload) keeps it running, and closing the app still stops it.
TEST(Connect, ConnectingAgainToTheCalibratingMouseKeepsItsCalibration) {
  TwoMice t;
  ASSERT_TRUE(t.call("connect_device", {{"path", "/dev/hidraw1"}}));
  ASSERT_TRUE(t.call("start_sensor_calibration"));
  // The first path is the node already in use, the second its sibling. Both must be recognised as
  // the calibrating mouse, so the match cannot rest on the path alone.
  for (const char* path : {"/dev/hidraw1", "/dev/hidraw2"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(t.call("connect_device", {{"path", path}}));
    EXPECT_EQ(t.a->state().device_mode, 3);
    EXPECT_TRUE(t.a->state().sensor.calibrating) << "the user may be mid-calibration";
  }
  ASSERT_TRUE(leave_driver_mode(t.state));
  EXPECT_FALSE(TwoMice::in_driver_mode(*t.a));
}

// Connecting to another mouse stops the calibration on the mouse that has it first; the
// other mouse is not touched at exit.
TEST(Connect, ConnectingToAnotherMouseStopsTheCalibrationFirst) {
  TwoMice t;
  ASSERT_TRUE(t.call("connect_device", {{"path", "/dev/hidraw2"}}));
  ASSERT_TRUE(t.call("start_sensor_calibration"));
  ASSERT_TRUE(t.call("connect_device", {{"path", "/dev/hidraw5"}}));
  EXPECT_FALSE(TwoMice::in_driver_mode(*t.a));
  EXPECT_FALSE(TwoMice::in_driver_mode(*t.b));
  // Forgets what connecting to B sent, so that a request found below can only come from leaving
  // driver mode.
  t.b->clear_requests();
  ASSERT_TRUE(leave_driver_mode(t.state));
  EXPECT_TRUE(t.b->requests().empty());
  EXPECT_EQ(t.a->state().device_mode, 0);

  // A failed connect replaces nothing and so stops nothing.
  ASSERT_TRUE(t.call("start_sensor_calibration"));
  // Both nodes of A must refuse, because one that opened would let the connect succeed as a
  // sibling. The calibration at stake is now B's, since B is the connected mouse.
  t.machine.open_errors["/dev/hidraw1"] = t.machine.open_errors["/dev/hidraw2"] = EACCES;
  ASSERT_FALSE(t.call("connect_device", {{"path", "/dev/hidraw1"}}));
  EXPECT_TRUE(TwoMice::in_driver_mode(*t.b));
}

// When the stop fails at the switch (the mouse did not answer), the connection goes ahead,
// the failure is logged and the mouse stays remembered: closing the app finds it again.
TEST(Connect, ACalibrationThatCouldNotBeStoppedAtASwitchIsStoppedAtExit) {
  TwoMice t;
  ASSERT_TRUE(t.call("connect_device", {{"path", "/dev/hidraw1"}}));
  ASSERT_TRUE(t.call("start_sensor_calibration"));
  // One failing status for 0x0004, the command that would stop the calibration. The fault is used
  // up at the switch, so the attempt at exit further down succeeds.
  t.a->inject({0x0004, Fault::Kind::kStatus, 0x03, 1});
  ASSERT_TRUE(t.call("connect_device", {{"path", "/dev/hidraw5"}}));
  // The mouse refused the stop and is still in driver mode, although the app is now connected to
  // B.
  EXPECT_EQ(t.a->state().device_mode, 3);
  const auto log = t.state.debug_log()->entries().value();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const DebugLogEntry& e) {
    return e.level == "warn" &&
           e.message ==
               "Could not stop the calibration on /dev/hidraw1: Device reported command "
               "failure";
  }));

  t.b->clear_requests();
  ASSERT_TRUE(leave_driver_mode(t.state));
  EXPECT_EQ(t.a->state().device_mode, 0);
  EXPECT_TRUE(t.b->requests().empty());
  // Number 3 follows the connects to hidraw1 (#1) and hidraw5 (#2): A is opened once more to be
  // stopped and closed straight after, while the connection to B stays open.
  EXPECT_EQ(t.machine.events.back(), "close /dev/hidraw1#3") << "opened for the stop alone";

  // Not found at exit: reported, for the app to say so.
  ASSERT_TRUE(t.call("connect_device", {{"path", "/dev/hidraw1"}}));
  ASSERT_TRUE(t.call("start_sensor_calibration"));
  t.a->inject({0x0004, Fault::Kind::kStatus, 0x03, 1});
  ASSERT_TRUE(t.call("connect_device", {{"path", "/dev/hidraw5"}}));
  // Removes the first two entries, which are both nodes of A, and leaves B's. With one of them
  // still listed, A could be found again.
  t.machine.nodes.erase(t.machine.nodes.begin(), t.machine.nodes.begin() + 2);  // A unplugged
  auto left = leave_driver_mode(t.state);
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error(), "the mouse at /dev/hidraw1 is no longer connected");
}

// Node locks that are free or held by another program, logging what they do among the
// machine's opens and closes.
class LoggedNodeLocks final : public NodeLocks {
 public:
  // Keeps a reference to the busy flag, so a test can free the mouse after the locks were created.
  // Both referenced objects must outlive the locks.
  LoggedNodeLocks(std::vector<std::string>& events, const bool& busy)
      : events_(events), busy_(busy) {}
  // Succeeds without an entry in the log, so the order checked in the test is made up of node
  // locks, opens and closes.
  Result<bool> try_enter() override { return true; }
  void leave() override {}
  Result<bool> try_lock() override {
    // A held lock is reported as the value false, not as an error, which leaves the wording of the
    // refusal to the caller.
    if (busy_) return false;
    events_.emplace_back("lock");
    return true;
  }
  void unlock() override { events_.emplace_back("unlock"); }
  // No holder is known, which is why the refusal below is compared with
  // mouse_in_use_error(std::nullopt).
  std::optional<LockHolder> holder() override { return std::nullopt; }

 private:
  std::vector<std::string>& events_;
  const bool& busy_;
};

// The probe reads the mouse under its lock, taken over every node of that mouse only, and
// the connection keeps the lock for its commands, each taking it anew.
TEST(Connect, ProbesUnderTheMouseLockAndKeepsItForCommands) {
  FakeMachine machine;
  // All three nodes have the same product, and only the group of hidraw5 marks it as another
  // mouse. A lock chosen by product would wrongly include it.
  machine.nodes = {node("/dev/hidraw1", 0), node("/dev/hidraw2", 3),
                   node("/dev/hidraw5", 0, 0x00AB, "/sys/devices/usb1/1-3/1-3:1.0")};
  for (const auto& n : machine.nodes) {
    machine.mice[n.path] = std::make_shared<sim::SimulatedMouse>(0x00AB);
  }
  bool busy = true;
  std::vector<std::vector<std::string>> locked_nodes;
  Platform platform = machine.platform();
  // Records which nodes each set of locks was made for. The lambda refers to local variables, so
  // they are declared before the state that will hold it.
  platform.lock_nodes = [&](const std::vector<std::string>& nodes) {
    locked_nodes.push_back(nodes);
    return std::unique_ptr<NodeLocks>(std::make_unique<LoggedNodeLocks>(machine.events, busy));
  };
  AppState state(std::move(platform));

  auto refused = connect_device(state, "/dev/hidraw2");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), mouse_in_use_error(std::nullopt));
  EXPECT_TRUE(machine.events.empty()) << "no node is opened while the mouse is in use";

  busy = false;
  ASSERT_TRUE(connect_device(state, "/dev/hidraw2"));
  ASSERT_TRUE(refresh_device_state(state, "red"));
  // The first pair surrounds the probe and the second the refresh. The lock is released between
  // them, so other programs get their turn, while the node itself stays open.
  EXPECT_EQ(machine.events,
            (std::vector<std::string>{"lock", "open /dev/hidraw2#1", "unlock", "lock", "unlock"}));
  // One set for the refused connect and one for the successful connect. The refresh asked for no
  // third set: it reuses the one kept with the connection.
  ASSERT_EQ(locked_nodes.size(), 2u);
  // Sorted because the test is about which nodes are locked, not the order in which they are
  // passed.
  std::sort(locked_nodes[1].begin(), locked_nodes[1].end());
  EXPECT_EQ(locked_nodes[1], (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw2"}));
}

TEST(RawCommand, AnswersTheDeviceReplyAndLogsTheExchange) {
  testing::SimulatedSetup setup;
  auto reply = setup.call("send_raw_command", {{"command", 0x0084}, {"args", {0, 0}}});
  ASSERT_TRUE(reply) << reply.error();
  // The answer has 80 entries, one for each argument byte of a report, although the command was
  // sent with two.
  ASSERT_EQ(reply->size(), 80u);
  const auto log = setup.log();
  // One exchange leaves three entries: the request sent, the reply received and a closing note.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].level, "tx");
  EXPECT_EQ(log[1].level, "rx");
  EXPECT_EQ(log[2].level, "info");

  // Writes through the console are what later reads return.
  ASSERT_TRUE(setup.call("send_raw_command", {{"command", 0x000E}, {"args", {0, 4}}}));
  // Reads back through 0x008E what 0x000E has just written, so the second entry of the reply is
  // the 4 from the arguments above.
  reply = setup.call("send_raw_command", {{"command", 0x008E}, {"args", {0, 0}}});
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[1], 4);

  // Taken just before the refused command: 81 arguments are one over the limit, and the unchanged
  // count shows that nothing was logged as sent.
  const size_t logged = setup.log().size();
  auto too_long =
      setup.call("send_raw_command", {{"command", 0x0084}, {"args", std::vector<int>(81, 0)}});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "Razer reports support at most 80 argument bytes");
  EXPECT_EQ(setup.log().size(), logged);
}

}  // namespace
}  // namespace tavrik
