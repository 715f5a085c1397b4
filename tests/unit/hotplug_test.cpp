// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/hotplug.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace tavrik {
namespace {

// What discovery and the trial opens see; the tests change it between steps.
struct World {
  // Order matters here: the node listed first for a mouse gives the event its device path, so
  // helpers put interface 3 ahead of interface 0.
  std::vector<DeviceSummary> devices;
  // Keyed by full path, such as "/dev/hidraw4", with the errno a trial open gives; a path that is
  // absent opens without error.
  std::map<std::string, int> open_errors;
  bool discovery_fails = false;
  // Counts the calls to the discovery seam, failed ones included, so a test can show that an early
  // tick did not scan.
  int discoveries = 0;
};

// A node of the mouse on USB port `port` (1-2, 1-3 ...), on interface `interface`.
DeviceSummary node(const std::string& name, const std::string& port, int interface,
                   std::optional<std::string> serial = "PM2237H10405678",
                   uint16_t product = 0x00AB) {
  DeviceSummary d;
  d.path = "/dev/" + name;
  d.vendorId = kRazerVendorId;
  d.productId = product;
  d.productName = "Razer Basilisk V3 Pro";
  d.serial = std::move(serial);
  d.interfaceNumber = static_cast<uint8_t>(interface);
  // The lookup result is dereferenced unchecked, so `product` has to be a supported model; the
  // tests pass 0x00AB and 0x0099.
  d.supportedName = *supported_model_name(product);
  // The group depends on the port alone. Two nodes built with "1-2" therefore count as one mouse,
  // and a node on "1-3" as another, whatever their serials are.
  d.probeGroup = "/sys/devices/usb1/" + port;
  return d;
}

// A 00ab mouse as discovery lists it: interface 3 (preferred) before interface 0.
std::vector<DeviceSummary> wireless(const std::string& port, const std::string& if0,
                                    const std::string& if3) {
  return {node(if3, port, 3), node(if0, port, 0)};
}

class HotplugTest : public ::testing::Test {
 protected:
  World world;
  // The seams capture the fixture and read `world` when they are called, not when the tracker is
  // built. A test can thus change devices or open errors between two ticks and the same tracker
  // sees the change.
  HotplugTracker tracker{
      HotplugTracker::Seams{[this]() -> Result<std::vector<DeviceSummary>> {
                              ++world.discoveries;
                              if (world.discovery_fails)
                                return fail("No such file or directory (os error 2)");
                              return world.devices;
                            },
                            [this](const std::string& path) {
                              auto it = world.open_errors.find(path);
                              return it == world.open_errors.end() ? 0 : it->second;
                            }}};

  // This changes what the next discovery lists and nothing else. The tracker hears of the nodes
  // through start() or through node_appeared() followed by a tick.
  void plug(const std::vector<DeviceSummary>& nodes) {
    world.devices.insert(world.devices.end(), nodes.begin(), nodes.end());
  }

  // Events as "added /dev/hidraw1 [/dev/hidraw1 /dev/hidraw0]".
  static std::vector<std::string> text(const std::vector<HotplugEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
      std::string line = e.kind == HotplugEvent::Kind::kAdded ? "added " : "removed ";
      line += e.device.path + " [";
      for (size_t i = 0; i < e.nodes.size(); ++i) line += (i ? " " : "") + e.nodes[i];
      out.push_back(line + "]");
    }
    return out;
  }
  using Lines = std::vector<std::string>;
};

TEST_F(HotplugTest, TheInterfacesOfAMouseArriveAsOneMouseOnceSettled) {
  tracker.start();
  plug(wireless("1-2", "hidraw0", "hidraw1"));
  EXPECT_EQ(text(tracker.node_appeared("hidraw0", 1000)), Lines{});
  EXPECT_EQ(text(tracker.node_appeared("hidraw1", 1010)), Lines{});
  // The wait runs from the first arrival at 1000; the second at 1010 does not push the next tick
  // back. By 1110 both nodes have waited 100 ms, so one tick reports them together.
  EXPECT_EQ(tracker.next_tick_ms(), 1000 + HotplugTracker::kSettleMs);
  EXPECT_EQ(text(tracker.tick(1050)), Lines{}) << "nothing before the settle time";
  // Two arrivals and a tick that came too early cost no scan: the count still stands at the one
  // from start().
  EXPECT_EQ(world.discoveries, 1) << "start() only";
  EXPECT_EQ(text(tracker.tick(1110)), (Lines{"added /dev/hidraw1 [/dev/hidraw1 /dev/hidraw0]"}));
  EXPECT_EQ(tracker.next_tick_ms(), std::nullopt);
  // The first node to vanish removes the mouse; the second is already forgotten.
  EXPECT_EQ(text(tracker.node_vanished("hidraw0", 5000)),
            (Lines{"removed /dev/hidraw1 [/dev/hidraw1 /dev/hidraw0]"}));
  EXPECT_EQ(text(tracker.node_vanished("hidraw1", 5001)), Lines{});
}

TEST_F(HotplugTest, MicePresentAtStartAreKnownWithoutEvents) {
  plug(wireless("1-2", "hidraw0", "hidraw1"));
  plug({node("hidraw2", "1-3", 0, std::nullopt, 0x0099)});
  tracker.start();
  // A node that start() already found arms no timer, which is why no tick is due afterwards.
  EXPECT_EQ(text(tracker.node_appeared("hidraw1", 10)), Lines{}) << "already known";
  EXPECT_EQ(tracker.next_tick_ms(), std::nullopt);
  EXPECT_EQ(text(tracker.node_vanished("hidraw2", 20)),
            (Lines{"removed /dev/hidraw2 [/dev/hidraw2]"}));
  // Replugged under the same name: added again.
  tracker.node_appeared("hidraw2", 30);
  EXPECT_EQ(text(tracker.tick(130)), (Lines{"added /dev/hidraw2 [/dev/hidraw2]"}));
}

TEST_F(HotplugTest, OtherEntriesAndUnsupportedNodesGiveNothing) {
  tracker.start();
  // Entries not named like hidraw nodes are ignored on arrival, so they leave nothing pending and
  // cause no later scan.
  EXPECT_EQ(text(tracker.node_appeared("ttyUSB0", 0)), Lines{});
  EXPECT_EQ(text(tracker.node_vanished("null", 0)), Lines{});
  EXPECT_EQ(tracker.next_tick_ms(), std::nullopt);
  // A keyboard's hidraw node: discovery does not list it, and it is dropped at once.
  tracker.node_appeared("hidraw5", 0);
  // Discovery succeeded without listing the node, and that settles the matter: no retry is
  // planned, unlike after a failed discovery.
  EXPECT_EQ(text(tracker.tick(100)), Lines{});
  EXPECT_EQ(tracker.next_tick_ms(), std::nullopt);
  EXPECT_EQ(text(tracker.node_vanished("hidraw5", 200)), Lines{});
}

// udev sets the node's ACL a moment after creating it: EACCES is tried again until the
// grace time ends, then the mouse is reported anyway (connecting reports the error).
TEST_F(HotplugTest, APermissionRefusalIsRetriedUntilTheGraceTimeEnds) {
  struct Case {
    const char* name;
    int error;
    uint64_t granted_at;  // when the refusal stops; 0: never
    // The first time in the 50 ms steps below at which a tick returns an event.
    uint64_t reported_at;
  };
  // The first try comes at 100 and the next ones 100 ms apart. With access granted at 350, the
  // tries at 100, 200 and 300 are refused and the one at 400 succeeds; granted at 150, the try at
  // 200 does. EIO is reported at the first try, since waiting is reserved for permission errors.
  const Case cases[] = {
      {"EACCES, then the ACL arrives", EACCES, 350, 400},
      {"EPERM counts the same", EPERM, 150, 200},
      {"refused for good: reported at the end of the grace time", EACCES, 0,
       HotplugTracker::kAccessGraceMs},
      {"another error is not retried", EIO, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World fresh;
    // The object is overwritten in place because the seams refer to it. The start() that follows
    // scans an empty world, so the mouse of the previous case is no longer known; otherwise
    // hidraw4 would give no new event.
    world = fresh;
    tracker.start();
    plug({node("hidraw4", "1-4", 0, "A", 0x0099)});
    world.open_errors["/dev/hidraw4"] = c.error;
    tracker.node_appeared("hidraw4", 0);
    // Zero can mean "not yet" because the node has not settled at time 0. The bound of 3000 ends
    // the loop if nothing is ever reported, and the comparison then fails.
    uint64_t reported = 0;
    for (uint64_t now = 0; now <= 3000 && reported == 0; now += 50) {
      // Access is granted before the tick of the same step, so a try falling exactly on that time
      // would already succeed.
      if (c.granted_at != 0 && now >= c.granted_at) world.open_errors.clear();
      if (!text(tracker.tick(now)).empty()) reported = now;
    }
    EXPECT_EQ(reported, c.reported_at);
    EXPECT_EQ(tracker.next_tick_ms(), std::nullopt);
  }
}

TEST_F(HotplugTest, RetriesWhileDiscoveryFailsAndDropsANodeGoneBeforeItsOpen) {
  tracker.start();
  plug({node("hidraw0", "1-2", 0, "A", 0x0099)});
  world.discovery_fails = true;
  tracker.node_appeared("hidraw0", 0);
  EXPECT_EQ(text(tracker.tick(100)), Lines{});
  // A failed scan says nothing about the node, so it stays pending and is tried again 100 ms after
  // the tick at 100.
  EXPECT_EQ(tracker.next_tick_ms(), 200u);
  world.discovery_fails = false;
  EXPECT_EQ(text(tracker.tick(200)), (Lines{"added /dev/hidraw0 [/dev/hidraw0]"}));

  plug({node("hidraw1", "1-3", 0, "B", 0x0099)});
  // ENOENT means the node went away between the scan and the open. It is dropped without an event
  // or a retry, whereas EIO would still report the mouse.
  world.open_errors["/dev/hidraw1"] = ENOENT;
  tracker.node_appeared("hidraw1", 300);
  EXPECT_EQ(text(tracker.tick(400)), Lines{});
  EXPECT_EQ(tracker.next_tick_ms(), std::nullopt);
}

TEST_F(HotplugTest, ALateSiblingJoinsItsMouseAndTwoMiceArriveApart) {
  tracker.start();
  plug({node("hidraw0", "1-2", 0)});
  plug({node("hidraw2", "1-3", 0, "OTHER", 0x0099)});
  tracker.node_appeared("hidraw0", 0);
  tracker.node_appeared("hidraw2", 0);
  // Both nodes settle in the same tick, but their ports differ, so they give one event each.
  EXPECT_EQ(text(tracker.tick(100)),
            (Lines{"added /dev/hidraw0 [/dev/hidraw0]", "added /dev/hidraw2 [/dev/hidraw2]"}));
  // Interface 3 of the first mouse shows up later: no second "added".
  world.devices.insert(world.devices.begin(), node("hidraw1", "1-2", 3));
  tracker.node_appeared("hidraw1", 500);
  EXPECT_EQ(text(tracker.tick(600)), Lines{});
  // Unplugging the second mouse leaves the first alone; the late node now belongs to it.
  EXPECT_EQ(text(tracker.node_vanished("hidraw2", 700)),
            (Lines{"removed /dev/hidraw2 [/dev/hidraw2]"}));
  // Losing the late node removes the whole mouse, which shows that it had joined. The mouse keeps
  // the path it was announced with, hidraw0, although discovery now lists hidraw1 first, and the
  // late node stands last in the list.
  EXPECT_EQ(text(tracker.node_vanished("hidraw1", 800)),
            (Lines{"removed /dev/hidraw0 [/dev/hidraw0 /dev/hidraw1]"}));
}

TEST(HotplugEventJson, NamesTheNodeModelSerialAndChange) {
  HotplugEvent event{
      HotplugEvent::Kind::kRemoved, node("hidraw1", "1-2", 3), {"/dev/hidraw1", "/dev/hidraw0"}};
  // The model text comes from the supported name, not from `productName`, which lacks
  // "(wireless)". The product id is written in decimal: 0x00AB is 171. Comparing the whole text
  // also fixes the order of the keys.
  EXPECT_EQ(
      dump_json(Json(event)),
      R"j({"event":"removed","node":"/dev/hidraw1","model":"Razer Basilisk V3 Pro (wireless)",)j"
      R"j("serial":"PM2237H10405678","productId":171,"nodes":["/dev/hidraw1","/dev/hidraw0"]})j");
  event.kind = HotplugEvent::Kind::kAdded;
  event.device.serial.reset();
  EXPECT_EQ(Json(event)["event"], "added");
  EXPECT_TRUE(Json(event)["serial"].is_null());
}

}  // namespace
}  // namespace tavrik
