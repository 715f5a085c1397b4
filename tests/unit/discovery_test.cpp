// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

// A fake sysfs root in a temporary directory, laid out the way the kernel lays out a
// hidraw node: a USB device directory, its interface directories, a HID device directory
// below each, and hidraw/<node> below that, with /class/hidraw/<node> a relative link.
class SysfsTree {
 public:
  // Relative to the root, with no leading slash: node() puts it both after path()'s own slash and
  // inside the "../../" text of a link.
  static constexpr const char* kUsb = "devices/pci0000:00/0000:00:14.0/usb1";

  // mkdtemp writes the name it picked over the X characters, so it needs a string it may change.
  // When it fails the constructor throws and the destructor does not run, which is right because
  // no directory was made.
  SysfsTree() {
    std::string pattern = (fs::temp_directory_path() / "tavrik-sysfs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  // remove_all deletes a symbolic link itself and never follows it, so the links inside the tree,
  // dangling ones included, go without reaching their targets twice.
  ~SysfsTree() { fs::remove_all(root_); }
  // A copy would hold the same root_, and the first of the two to be destroyed would delete the
  // tree under the other.
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << text;
  }
  void mkdir(const std::string& relative) const { fs::create_directories(path(relative)); }
  // The target is stored as given and need not exist. A relative one is resolved from the
  // directory that holds the link, not from the root, so callers count their ".." steps from
  // there.
  void link(const std::string& target, const std::string& relative) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    fs::create_symlink(target, path(relative));
  }

  // The node `name` below <kUsb>/<usb_device>/<interface>/<hid>, with `uevent` as the HID
  // directory's uevent file. Gives the node directory, relative to the root.
  std::string node(const std::string& name, const std::string& interface_dir,
                   const std::string& hid, const std::optional<std::string>& uevent) const {
    // interface_dir may have several components, such as "1-2/1-2:1.0" from usb_interface(), or a
    // single one for a device with no USB interface.
    const std::string hid_dir = std::string(kUsb) + "/" + interface_dir + "/" + hid;
    const std::string node_dir = hid_dir + "/hidraw/" + name;
    mkdir(node_dir);
    // Without a value the file is left out, which is a different case from an empty file: a
    // missing uevent makes discovery skip the entry with a warning.
    if (uevent) write(hid_dir + "/uevent", *uevent);
    // From node_dir, three steps up lead past hidraw/<name> and the HID directory to the interface
    // directory; adding the HID name comes back down to the HID directory.
    link("../../../" + hid, node_dir + "/device");
    // Two steps up from class/hidraw is the root, where node_dir starts.
    link("../../" + node_dir, "class/hidraw/" + name);
    return node_dir;
  }

  // A USB device with manufacturer and product files and one interface directory.
  std::string usb_interface(const std::string& port, int number) const {
    // Port "1-2" with number 3 gives "1-2/1-2:1.3". Only bInterfaceNumber is written below it; a
    // test that wants manufacturer or product writes them into the port directory itself.
    const std::string interface_dir = port + "/" + port + ":1." + std::to_string(number);
    char text[8];
    // The number is written in hexadecimal because discovery reads it so: 26 becomes "1a". Up to
    // 255 the text takes four bytes with the newline and the terminator.
    std::snprintf(text, sizeof text, "%02x\n", number);
    write(std::string(kUsb) + "/" + interface_dir + "/bInterfaceNumber", text);
    return interface_dir;
  }

 private:
  std::string root_;
};

// hid_id is bus:vendor:product in hexadecimal. The HID_UNIQ line is there even when uniq is empty,
// and discovery then reports no serial, as the JSON check in the realistic tree shows.
std::string uevent_for(const std::string& hid_id, const std::string& name = "Razer Mouse",
                       const std::string& uniq = "") {
  return "DRIVER=hid-generic\nHID_ID=" + hid_id + "\nHID_NAME=" + name +
         "\nHID_PHYS=usb-x/input0\n" + "HID_UNIQ=" + uniq + "\nMODALIAS=hid:b0003\n";
}

// Keeps the order of the list, so comparing the result checks the sorting as well as which nodes
// were found.
std::vector<std::string> paths_of(const std::vector<DeviceSummary>& devices) {
  std::vector<std::string> paths;
  for (const auto& d : devices) paths.push_back(d.path);
  return paths;
}

TEST(Discovery, NoHidrawClassDirectoryGivesEmptyList) {
  SysfsTree tree;
  auto missing = discover_devices_in(tree.root());
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_TRUE(missing->empty());

  // The directory now exists but holds no entries. Both states are a success with an empty list,
  // not an error.
  tree.mkdir("class/hidraw");
  auto empty = discover_devices_in(tree.root());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST(Discovery, RealisticTreeGivesSupportedNodesInOrder) {
  SysfsTree tree;
  const std::string usb = SysfsTree::kUsb;
  // A wireless Basilisk V3 Pro with interfaces 0 and 3, a Basilisk V3, a receiver of
  // another vendor and a Razer product that is not supported.
  tree.write(usb + "/1-2/manufacturer", "Razer\n");
  // This file wins over HID_NAME from the uevent, which repeats the maker here ("Razer Razer
  // Basilisk V3 Pro"); the expected productName below is the one from the file.
  tree.write(usb + "/1-2/product", "Razer Basilisk V3 Pro\n");
  // Interface 3 is made before interface 0 and the nodes are not numbered in the expected order,
  // so the order of the result has to come from sorting.
  tree.node("hidraw4", tree.usb_interface("1-2", 3), "0003:1532:00AB.0002",
            uevent_for("0003:00001532:000000AB", "Razer Razer Basilisk V3 Pro", "PM2237"));
  tree.node("hidraw3", tree.usb_interface("1-2", 0), "0003:1532:00AB.0001",
            uevent_for("0003:00001532:000000AB", "Razer Razer Basilisk V3 Pro", "PM2237"));
  // The spaces around the name must be gone in the result: the JSON below expects plain "Razer".
  tree.write(usb + "/1-3/manufacturer", "  Razer \n");
  tree.write(usb + "/1-3/product", "Razer Basilisk V3");
  tree.node("hidraw2", tree.usb_interface("1-3", 0), "0003:1532:0099.0003",
            uevent_for("0003:00001532:00000099"));
  tree.node("hidraw0", tree.usb_interface("1-4", 0), "0003:046D:C52B.0004",
            uevent_for("0003:0000046D:0000C52B"));
  tree.node("hidraw1", tree.usb_interface("1-5", 0), "0003:1532:0084.0005",
            uevent_for("0003:00001532:00000084"));

  auto devices = discover_devices_in(tree.root());
  ASSERT_TRUE(devices) << devices.error();
  // The interfaces of one mouse share its USB device as their group: interface 3 first.
  EXPECT_EQ(paths_of(*devices),
            (std::vector<std::string>{"/dev/hidraw4", "/dev/hidraw3", "/dev/hidraw2"}));

  // The group is a canonical path, so the expected one must be resolved too; otherwise the test
  // would fail where the temporary directory is itself reached through a link.
  const std::string group = fs::canonical(tree.path(usb)).string();
  // The whole struct is compared, so a field added to DeviceSummary must either keep its default
  // here or be set.
  DeviceSummary expected;
  expected.path = "/dev/hidraw4";
  expected.vendorId = 0x1532;
  expected.productId = 0x00AB;
  expected.productName = "Razer Basilisk V3 Pro";
  expected.manufacturer = "Razer";
  expected.serial = "PM2237";
  expected.interfaceNumber = 3;
  // This name goes with the product id and tells the wireless link apart, while productName is the
  // text read from the tree.
  expected.supportedName = "Razer Basilisk V3 Pro (wireless)";
  expected.probeGroup = group + "/1-2";
  EXPECT_EQ(devices->at(0), expected);
  EXPECT_EQ(devices->at(1).probeGroup, expected.probeGroup);

  // Compares the text, so the order of the keys counts as well as the values. 5426 is 0x1532 and
  // 153 is 0x0099; a missing serial is written as null and not left out.
  EXPECT_EQ(Json(devices->at(2)).dump(),
            R"({"path":"/dev/hidraw2","vendorId":5426,"productId":153,)"
            R"("productName":"Razer Basilisk V3","manufacturer":"Razer","serial":null,)"
            R"("interfaceNumber":0,"supportedName":"Razer Basilisk V3","probeGroup":")" +
                group + R"(/1-3"})");
}

TEST(Discovery, UeventLines) {
  // Members a case leaves out take these defaults, so the name here is the one discovery falls
  // back to when there is neither a product file nor a HID_NAME.
  struct Case {
    const char* name;
    std::string uevent;
    std::optional<uint16_t> product;  // nothing: the node is skipped
    std::string product_name = "Razer HID device";
    std::optional<std::string> serial = std::nullopt;
  };
  // Each run of four zeros is removed from an id before it is parsed: "000000001532" becomes
  // "1532" and "0000+00AA" becomes "+00AA", read as 0xAA. "0000" leaves nothing and is refused.
  // "000100AB" has no such run, so it stays 0x100AB, too large for 16 bits.
  const Case cases[] = {
      {"padded ids", "HID_ID=0003:00001532:00000099\n", 0x0099},
      {"two parts", "HID_ID=0003:00001532\n", std::nullopt},
      {"four parts", "HID_ID=0003:00001532:00000099:1\n", std::nullopt},
      {"other vendor", "HID_ID=0003:0000046D:0000C52B\n", std::nullopt},
      {"unsupported Razer product", "HID_ID=0003:00001532:00000084\n", std::nullopt},
      {"unpadded ids", "HID_ID=0003:1532:aB\n", 0x00AB},
      {"every 0000 stripped, then +", "HID_ID=0003:000000001532:0000+00AA\n", 0x00AA},
      {"id above 16 bits", "HID_ID=0003:00001532:000100AB\n", std::nullopt},
      {"id empty after stripping", "HID_ID=0003:00001532:0000\n", std::nullopt},
      {"id with a stray character", "HID_ID=0003:00001532:000000AB \n", std::nullopt},
      {"CRLF lines", "HID_ID=0003:00001532:000000AB\r\nHID_NAME=Razer V3\r\n", 0x00AB, "Razer V3"},
      {"last HID_ID wins", "HID_ID=0003:00001532:00000099\nHID_ID=0003:00001532:000000AA\n",
       0x00AA},
      {"a two-part HID_ID later is ignored",
       "HID_ID=0003:00001532:00000099\nHID_ID=0003:00001532\n", 0x0099},
      {"a later unparsable id clears the earlier one",
       "HID_ID=0003:00001532:00000099\nHID_ID=0003:00001532:zz\n", std::nullopt},
      {"no final newline", "HID_UNIQ=S1\nHID_ID=0003:00001532:00000099", 0x0099, "Razer HID device",
       "S1"},
      {"name kept untrimmed, empty uniq is null",
       "HID_ID=0003:00001532:00000099\nHID_NAME= Razer  \nHID_UNIQ=\n", 0x0099, " Razer  "},
      {"empty name is a name", "HID_ID=0003:00001532:00000099\nHID_NAME=\n", 0x0099, ""},
      {"keys must start the line", "HID_ID=0003:00001532:00000099\n HID_NAME=X\nXHID_UNIQ=Y\n",
       0x0099},
      {"last name wins", "HID_NAME=A\nHID_ID=0003:00001532:00000099\nHID_NAME=B\n", 0x0099, "B"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure. An ASSERT that fails leaves the whole test, so the cases after
    // it do not run.
    SCOPED_TRACE(c.name);
    SysfsTree tree;
    // The directory name says 0099 in every case while the expected product varies: the ids must
    // come from the uevent text, not from the name of the HID directory.
    tree.node("hidraw0", "1-2/1-2:1.0", "0003:1532:0099.0001", c.uevent);
    auto devices = discover_devices_in(tree.root());
    ASSERT_TRUE(devices) << devices.error();
    // A node whose ids do not fit is left out quietly; the call itself still succeeds.
    if (!c.product) {
      EXPECT_TRUE(devices->empty());
      continue;
    }
    ASSERT_EQ(devices->size(), 1u);
    const DeviceSummary& d = devices->front();
    EXPECT_EQ(d.vendorId, 0x1532);
    EXPECT_EQ(d.productId, *c.product);
    EXPECT_EQ(d.productName, c.product_name);
    EXPECT_EQ(d.serial, c.serial);
    // The tree has no manufacturer or bInterfaceNumber file, and neither has a fallback in the
    // uevent, so both stay empty.
    EXPECT_EQ(d.manufacturer, std::nullopt);
    EXPECT_EQ(d.interfaceNumber, std::nullopt);
  }
}

TEST(Discovery, AncestorFilesAndTheirFallbacks) {
  struct Case {
    const char* name;
    std::optional<std::string> interface_text;  // in the USB interface directory
    std::optional<std::string> product;         // in the USB device directory
    std::optional<std::string> manufacturer;
    std::optional<uint8_t> interface_number;
    std::string product_name;
    std::optional<std::string> expected_manufacturer;
  };
  // An interface number that cannot be used gives no number but keeps the device: "100" is 256 and
  // does not fit 8 bits. "1a" is 1 * 16 + 10 = 26. A product or manufacturer file holding only
  // white space still counts as present, so it gives "" and not the HID name or nothing.
  const Case cases[] = {
      {"all present", "03\n", "Razer Basilisk V3\n", "Razer\n", 3, "Razer Basilisk V3", "Razer"},
      {"hex interface", "1a", std::nullopt, std::nullopt, 26, "HID name", std::nullopt},
      {"plus sign", " +0F ", std::nullopt, std::nullopt, 15, "HID name", std::nullopt},
      {"interface above 8 bits", "100", std::nullopt, std::nullopt, std::nullopt, "HID name",
       std::nullopt},
      {"interface not hex", "zz", std::nullopt, std::nullopt, std::nullopt, "HID name",
       std::nullopt},
      {"empty interface", "\n", std::nullopt, std::nullopt, std::nullopt, "HID name", std::nullopt},
      {"empty product is used", std::nullopt, "\n", " \t", std::nullopt, "", ""},
      {"product trimmed", std::nullopt, "\t Razer Basilisk V3 Pro \r\n", std::nullopt, std::nullopt,
       "Razer Basilisk V3 Pro", std::nullopt},
  };
  const std::string usb = SysfsTree::kUsb;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SysfsTree tree;
    // The files lie on two levels, the interface directory and the USB device above it, so finding
    // them all takes a walk up from the HID directory. No value means no file.
    if (c.interface_text) tree.write(usb + "/1-2/1-2:1.0/bInterfaceNumber", *c.interface_text);
    if (c.product) tree.write(usb + "/1-2/product", *c.product);
    if (c.manufacturer) tree.write(usb + "/1-2/manufacturer", *c.manufacturer);
    tree.node("hidraw0", "1-2/1-2:1.0", "0003:1532:00AA.0001",
              "HID_ID=0003:00001532:000000AA\nHID_NAME=HID name\n");
    auto devices = discover_devices_in(tree.root());
    ASSERT_TRUE(devices) << devices.error();
    ASSERT_EQ(devices->size(), 1u);
    EXPECT_EQ(devices->front().interfaceNumber, c.interface_number);
    EXPECT_EQ(devices->front().productName, c.product_name);
    EXPECT_EQ(devices->front().manufacturer, c.expected_manufacturer);
  }
}

TEST(Discovery, SortsByProbeGroupThenInterfacePreferenceThenPath) {
  SysfsTree tree;
  const std::string uevent = "HID_ID=0003:00001532:000000AB\n";
  // One USB device (one probe group) with many interfaces, each its own HID device.
  struct Node {
    const char* name;
    int interface;
  };
  // The node numbers rise in another order than the preference: interfaces 3, 2, 1, 0, 4, 5 are
  // hidraw23, 25, 24, 21, 22 and 26. Sorting by path alone would give a different list.
  const Node shared[] = {{"hidraw21", 0}, {"hidraw22", 4}, {"hidraw23", 3},
                         {"hidraw24", 1}, {"hidraw25", 2}, {"hidraw26", 5}};
  int seq = 1;
  for (const auto& n : shared) {
    // seq gives each HID directory a name of its own, 0001 to 0006; the nodes added by hand use
    // 0009 and 0010 so as not to meet them.
    tree.node(n.name, tree.usb_interface("1-9", n.interface),
              "0003:1532:00AB.000" + std::to_string(seq++), uevent);
  }
  // A second node on interface 3 sorts by its path; a node with no USB interface above it
  // is grouped by its HID device, which here is the USB device directory itself.
  tree.node("hidraw9", "1-9/1-9:1.3", "0003:1532:00AB.0009", uevent);
  // Built by hand because node() always puts an interface and a HID directory between the USB
  // device and the node.
  const std::string usb_device = std::string(SysfsTree::kUsb) + "/1-9";
  tree.mkdir(usb_device + "/hidraw/hidraw20");
  tree.write(usb_device + "/uevent", uevent);
  // Two steps up from hidraw/hidraw20 is the USB device directory, which carries the uevent file
  // and so plays the HID device.
  tree.link("../..", usb_device + "/hidraw/hidraw20/device");
  tree.link("../../" + usb_device + "/hidraw/hidraw20", "class/hidraw/hidraw20");
  // Another USB device whose path sorts first byte by byte ("1-10" < "1-9").
  tree.node("hidraw30", tree.usb_interface("1-10", 0), "0003:1532:00AB.0010", uevent);

  auto devices = discover_devices_in(tree.root());
  ASSERT_TRUE(devices) << devices.error();
  // hidraw23 comes before hidraw9 because paths compare byte by byte, "2" before "9", and not as
  // numbers. hidraw20 has no interface number, which ranks last in its group.
  EXPECT_EQ(paths_of(*devices),
            (std::vector<std::string>{"/dev/hidraw30", "/dev/hidraw23", "/dev/hidraw9",
                                      "/dev/hidraw25", "/dev/hidraw24", "/dev/hidraw21",
                                      "/dev/hidraw22", "/dev/hidraw26", "/dev/hidraw20"}));
  const std::string group = fs::canonical(tree.path(usb_device)).string();
  // Starts at 1 because the first entry belongs to the other USB device.
  for (size_t i = 1; i < devices->size(); ++i) EXPECT_EQ(devices->at(i).probeGroup, group);
  EXPECT_EQ(devices->at(8).interfaceNumber, std::nullopt);
  EXPECT_NE(devices->at(0).probeGroup, group);
}

// Without a USB interface above the node (a Bluetooth or virtual HID device), the group is
// the HID device: the node's path with its last two components removed.
TEST(Discovery, WithoutAUsbInterfaceTheHidDeviceIsTheGroup) {
  SysfsTree tree;
  tree.node("hidraw3", "virtual", "0003:1532:00AB.0001", "HID_ID=0003:00001532:000000AB\n");
  auto devices = discover_devices_in(tree.root());
  ASSERT_TRUE(devices) << devices.error();
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_EQ(devices->front().probeGroup,
            fs::canonical(tree.path(std::string(SysfsTree::kUsb) + "/virtual/0003:1532:00AB.0001"))
                .string());
}

TEST(Discovery, InterfacePreferenceRank) {
  // Lower ranks come first. Interfaces 0 to 3 rank as 3 - n, and the others as n + 4, so 4 gives
  // 8. In 8 bits 252 + 4 is 256 and wraps to 0, the rank of interface 3. No number gives 255,
  // which interface 251 shares.
  const std::pair<std::optional<uint8_t>, uint8_t> cases[] = {
      {3, 0},
      {2, 1},
      {1, 2},
      {0, 3},
      {4, 8},
      {26, 30},
      {251, 255},
      // Computed in 8 bits: the highest interface numbers wrap around.
      {252, 0},
      {255, 3},
      {std::nullopt, 255}};
  for (const auto& [number, rank] : cases) {
    SCOPED_TRACE(number ? std::to_string(*number) : "none");
    EXPECT_EQ(interface_preference_rank(number), rank);
  }
}

// An entry that cannot be read (a device going away while the directory is read) is
// skipped with a warning naming it and why; the other mice are still listed. Only a class
// directory that cannot be listed fails the whole list.
TEST(Discovery, AnEntryThatCannotBeReadIsSkippedWithAWarning) {
  const std::string uevent = "HID_ID=0003:00001532:00000099\n";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and work only on the tree
    // they are given.
    void (*spoil)(const SysfsTree&);
    const char* skipped;  // the entry, below class/hidraw
    std::string error;
    std::vector<std::string> listed;
  };
  // Some cases add a broken hidraw5 beside two good nodes, and both stay listed. The others spoil
  // hidraw0 itself, which leaves only hidraw9.
  const std::vector<std::string> both = {"/dev/hidraw0", "/dev/hidraw9"};
  const std::vector<std::string> second = {"/dev/hidraw9"};
  const Case cases[] = {
      {"uevent missing",
       [](const SysfsTree& t) { t.node("hidraw5", "1-3/1-3:1.0", "0003:1532:0099.0002", {}); },
       "hidraw5", "No such file or directory (os error 2)", both},
      {"uevent unreadable",
       [](const SysfsTree& t) {
         t.node("hidraw5", "1-3/1-3:1.0", "0003:1532:0099.0002", {});
         // A directory in place of the file fails to read for every user, while permission bits
         // would not stop a test run as root.
         t.mkdir(std::string(SysfsTree::kUsb) + "/1-3/1-3:1.0/0003:1532:0099.0002/uevent");
       },
       "hidraw5", "Is a directory (os error 21)", both},
      {"class entry dangling",
       [](const SysfsTree& t) { t.link("../../devices/gone/hidraw5", "class/hidraw/hidraw5"); },
       "hidraw5", "No such file or directory (os error 2)", both},
      {"product unreadable",
       [](const SysfsTree& t) { t.mkdir(std::string(SysfsTree::kUsb) + "/1-2/product"); },
       "hidraw0", "Is a directory (os error 21)", second},
      {"interface number unreadable",
       [](const SysfsTree& t) {
         // A dangling link is still an entry with that name, so the search finds it and then fails
         // to read it. Had the name been absent, the device would be listed without an interface
         // number.
         t.link("nowhere", std::string(SysfsTree::kUsb) + "/1-2/1-2:1.0/bInterfaceNumber");
       },
       "hidraw0", "No such file or directory (os error 2)", second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SysfsTree tree;
    tree.node("hidraw0", "1-2/1-2:1.0", "0003:1532:0099.0001", uevent);
    tree.node("hidraw9", "1-4/1-4:1.0", "0003:1532:0099.0003", uevent);
    // Runs once both good nodes exist, since some cases put their entry inside the directories of
    // hidraw0.
    c.spoil(tree);
    std::vector<std::string> warnings;
    auto devices = discover_devices_in(
        tree.root(), [&](const std::string& message) { warnings.push_back(message); });
    ASSERT_TRUE(devices) << devices.error();
    EXPECT_EQ(paths_of(*devices), c.listed);
    // Exactly one warning is expected, and it names the entry by its path below class/hidraw, not
    // by the device directory the link leads to.
    EXPECT_EQ(warnings, std::vector<std::string>{"discovery skipped " + tree.path("class/hidraw/") +
                                                 c.skipped + ": " + c.error});
    // Without a listener the entry is skipped all the same.
    auto quiet = discover_devices_in(tree.root());
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_EQ(paths_of(*quiet), c.listed);
  }

  SysfsTree tree;
  tree.node("hidraw0", "1-2/1-2:1.0", "0003:1532:0099.0001", uevent);
  // Removes the class links but not the device directories they point to. A file then takes the
  // place of the directory: unlike a missing one, which gives an empty list, this is an error.
  fs::remove_all(tree.path("class/hidraw"));
  tree.write("class/hidraw", "");
  auto devices = discover_devices_in(tree.root());
  ASSERT_FALSE(devices) << devices->size() << " devices listed";
  EXPECT_EQ(devices.error(), "Not a directory (os error 20)");
}

TEST(ReadAncestorFile, SearchesTheCanonicalDirectoryAndSevenAncestors) {
  SysfsTree tree;
  // Listed from the top down, so the start directory becomes top/l7/l6/l5/l4/l3/l2/l1/l0.
  const std::string levels[] = {"l7", "l6", "l5", "l4", "l3", "l2", "l1", "l0"};
  std::string start = "top";
  std::vector<std::string> dirs;  // dirs[k]: the k-th ancestor of the start directory
  for (const auto& level : levels) {
    start += "/" + level;
    // Inserting at the front turns the order round: after the loop dirs[0] is the start directory
    // itself and dirs[7] is top/l7, the last ancestor that is searched.
    dirs.insert(dirs.begin(), start);
  }
  tree.mkdir(start);
  tree.write("top/eight", "too far");  // the 8th ancestor: never read
  tree.write(dirs[7] + "/seven", "  seventh\n");
  tree.write(dirs[0] + "/zero", "here");
  tree.mkdir(dirs[3] + "/folder");  // any kind of entry counts, and must then be read
  // Reached through a link, the link's own parents do not count.
  tree.write(dirs[1] + "/via", "canonical");
  tree.write("via", "link parent");
  // By its text the shortcut's parent is the root, where "via" says "link parent". Resolved, it is
  // dirs[0], whose parent dirs[1] holds "canonical".
  tree.link(tree.path(dirs[0]), "shortcut");

  // An empty found means the call succeeds and reports that no such file exists in the directories
  // searched; that is not an error.
  const struct {
    std::string start, name;
    std::optional<std::string> found;
  } cases[] = {
      {start, "zero", "here"},          {start, "seven", "seventh"},
      {start, "eight", std::nullopt},   {start, "absent", std::nullopt},
      {"shortcut", "via", "canonical"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = read_ancestor_file(tree.path(c.start), c.name);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.found);
  }

  // The search stops at the first entry with the name, even one that is a directory, and the
  // failed read is returned instead of looking further up.
  auto folder = read_ancestor_file(tree.path(start), "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  // The start directory itself must exist, since it has to be resolved before its ancestors can be
  // searched.
  auto missing = read_ancestor_file(tree.path("top/none"), "zero");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// An attribute file that goes on and on (here 70 KiB; a link to a device node never ends)
// is read only up to 64 KiB, for uevent files and ancestor files alike.
TEST(Discovery, ReadsAtMost64KiBOfAnAttributeFile) {
  SysfsTree tree;
  const std::string usb = SysfsTree::kUsb;
  tree.write(usb + "/1-2/product", std::string(70 * 1024, 'p'));
  tree.node("hidraw0", "1-2/1-2:1.0", "0003:1532:0099.0001",
            "HID_ID=0003:00001532:00000099\nHID_UNIQ=" + std::string(70 * 1024, 's'));
  auto devices = discover_devices_in(tree.root());
  ASSERT_TRUE(devices) << devices.error();
  ASSERT_EQ(devices->size(), 1u);
  // A longer file is cut, not refused: of 71680 bytes the first 65536 are kept.
  EXPECT_EQ(devices->front().productName, std::string(64 * 1024, 'p'));
  ASSERT_TRUE(devices->front().serial);
  // The limit counts the whole uevent file, so the 39 bytes before the serial come off it: 65536 -
  // 39 = 65497. The last line is cut short and has no newline, yet it is still used.
  EXPECT_EQ(devices->front().serial->size(),
            64 * 1024 - std::string("HID_ID=0003:00001532:00000099\nHID_UNIQ=").size());
}

}  // namespace
}  // namespace tavrik

// Stands outside the namespaces, so the functions are called with their full names.
// short_model_name() drops the link as model_without_link() does and then a leading "Razer ":
// "Razer Basilisk V3 Pro (wired)" ends as "Basilisk V3 Pro". A name with neither comes back
// unchanged.
TEST(Discovery, ModelNamesWithoutTheLinkAndTheMaker) {
  const struct {
    const char* name;
    const char* without_link;
    const char* short_name;
  } kCases[] = {
      {"Razer Basilisk V3 Pro (wireless)", "Razer Basilisk V3 Pro", "Basilisk V3 Pro"},
      {"Razer Basilisk V3 Pro (wired)", "Razer Basilisk V3 Pro", "Basilisk V3 Pro"},
      {"Razer Basilisk V3", "Razer Basilisk V3", "Basilisk V3"},
      // Only the link's own words go: other parentheses and another maker stay.
      {"Mouse (left)", "Mouse (left)", "Mouse (left)"},
      {"", "", ""},
  };
  for (const auto& c : kCases) {
    // EXPECT lets the remaining names be checked after a failure, and the name printed with it
    // tells which one failed.
    EXPECT_EQ(tavrik::model_without_link(c.name), c.without_link) << c.name;
    EXPECT_EQ(tavrik::short_model_name(c.name), c.short_name) << c.name;
  }
}
