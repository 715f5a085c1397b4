// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/host/host_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_tree.h"

namespace tavrik {
namespace {

using testing::HostTree;

// An ACL attribute value: the version-2 header, then (tag, perm, id) entries.
std::vector<uint8_t> acl_bytes(std::vector<AclEntry> entries, uint32_t version = 2) {
  std::vector<uint8_t> bytes;
  // Bytes go out lowest first, as the kernel stores ACL attributes, so put(2, 4) appends 02 00 00
  // 00. The cast keeps the low eight bits of each shifted value.
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(version, 4);
  // Each entry adds 2 + 2 + 4 = 8 bytes after the 4-byte header, so the five-entry ACL below comes
  // to 44 bytes.
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

// Stands in for the machine's user database, so results don't depend on who runs the test. An
// empty string means the id has no name, and describe_acl then prints the number, as it does for
// uid 1001 below.
IdNames fixed_names() {
  IdNames names;
  names.user = [](uid_t uid) { return uid == 1000 ? std::string("alice") : std::string(); };
  names.group = [](gid_t gid) { return gid == 5 ? std::string("tty") : std::string(); };
  return names;
}

TEST(PosixAcl, ParsesWhatUdevLeavesOnANodeAndRefusesBrokenValues) {
  // Permission 6 is read (4) plus write (2). Entries that belong to no particular user or group
  // carry 0xFFFFFFFF in place of an id.
  const std::vector<AclEntry> uaccess = {{AclEntry::kUserObj, 6, 0xFFFFFFFF},
                                         {AclEntry::kUser, 6, 1000},
                                         {AclEntry::kGroupObj, 0, 0xFFFFFFFF},
                                         {AclEntry::kMask, 6, 0xFFFFFFFF},
                                         {AclEntry::kOther, 0, 0xFFFFFFFF}};
  auto parsed = parse_posix_acl(acl_bytes(uaccess));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, uaccess);
  // The mask is 6 and alice's entry is 6, so the mask takes nothing away and no effective part is
  // appended.
  EXPECT_EQ(describe_acl(*parsed, fixed_names()),
            (std::vector<std::string>{"user::rw-", "user:alice:rw-", "group::---", "mask::rw-",
                                      "other::---"}));

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // Dropping the last of the 44 bytes leaves 43, which is the header plus four whole entries and
  // seven bytes of a fifth.
  std::vector<uint8_t> truncated = acl_bytes(uaccess);
  truncated.pop_back();
  const std::vector<Case> broken = {
      {"version 1", acl_bytes(uaccess, 1), "ACL version 1 is not 2"},
      {"cut in an entry", truncated, "ACL of 43 bytes is not a whole number of entries"},
      {"no header", {}, "ACL of 0 bytes is not a whole number of entries"},
      {"unknown tag", acl_bytes({{0x40, 6, 0}}), "ACL entry with unknown tag 0x40"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    auto result = parse_posix_acl(c.bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(PosixAcl, NamedEntriesShowWhatTheMaskLeavesThem) {
  // The mask of 4 cuts the named user and the named group from 6 to 6 & 4 = 4, shown as r--. The
  // owner entry is also 6 but isn't subject to the mask, so it gets no effective part.
  const std::vector<AclEntry> acl = {{AclEntry::kUserObj, 6, 0},
                                     {AclEntry::kUser, 6, 1001},
                                     {AclEntry::kGroup, 6, 5},
                                     {AclEntry::kMask, 4, 0},
                                     {AclEntry::kOther, 0, 0}};
  EXPECT_EQ(describe_acl(acl, fixed_names()),
            (std::vector<std::string>{"user::rw-", "user:1001:rw-\t#effective:r--",
                                      "group:tty:rw-\t#effective:r--", "mask::r--", "other::---"}));
}

TEST(LoginSessions, OnlyTheActiveLocalSeatSessionGetsUaccess) {
  struct Case {
    const char* text;
    bool gets;
  };
  // The first record must stay first, because the field checks after the loop parse cases[0]
  // again.
  const std::vector<Case> cases = {
      {"UID=1000\nUSER=alice\nACTIVE=1\nSTATE=active\nREMOTE=0\nSEAT=seat0\nTYPE=wayland\n", true},
      {"UID=1000\nACTIVE=1\nSTATE=active\nREMOTE=1\nTYPE=tty\n", false},  // SSH
      {"UID=1000\nACTIVE=0\nSTATE=online\nREMOTE=0\nSEAT=seat0\nTYPE=x11\n",
       false},                                                                    // switched away
      {"UID=1000\nACTIVE=1\nSTATE=active\nREMOTE=0\nTYPE=unspecified\n", false},  // no seat
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_session_file("3", c.text).gets_uaccess(), c.gets);
  }
  const LoginSession s = parse_session_file("c2", cases[0].text);
  // The id comes from the first argument and not from the text, which holds no id at all.
  EXPECT_EQ(s.id, "c2");
  EXPECT_EQ(s.uid, 1000u);
  EXPECT_EQ(s.user, "alice");
  EXPECT_EQ(s.type, "wayland");
}

TEST(LoginSessions, ReadsTheUsersSessionsFromLogindsRecords) {
  HostTree host;
  // The tree has an empty run directory but no systemd/sessions under it yet, which reads as a
  // machine without logind.
  EXPECT_FALSE(read_sessions(host.path("run"), 1000).logind);
  host.write("run/systemd/sessions/3", "UID=1000\nACTIVE=1\nREMOTE=0\nSEAT=seat0\n");
  host.write("run/systemd/sessions/4", "UID=1001\nACTIVE=1\nREMOTE=0\nSEAT=seat0\n");
  // Session 4 belongs to another uid, and this empty file is no session record, so one session
  // must remain for uid 1000.
  host.write("run/systemd/sessions/3.ref", "");
  const SessionFacts facts = read_sessions(host.path("run"), 1000);
  EXPECT_TRUE(facts.logind);
  EXPECT_EQ(facts.source, host.path("run/systemd/sessions"));
  ASSERT_EQ(facts.sessions.size(), 1u);
  EXPECT_EQ(facts.sessions[0].id, "3");
}

TEST(KeyValue, ReadsOsReleaseAndUeventValues) {
  // One value for each quoting form: double quotes, none, single quotes, and escaped quotes inside
  // double ones. The last line ends in \r\n, and the \r must not end up in the value.
  const std::string text =
      "NAME=\"Debian GNU/Linux\"\nID=debian\nQUOTED='single'\nESC=\"a \\\"b\\\"\"\r\n";
  EXPECT_EQ(key_value(text, "NAME"), "Debian GNU/Linux");
  EXPECT_EQ(key_value(text, "ID"), "debian");
  EXPECT_EQ(key_value(text, "QUOTED"), "single");
  EXPECT_EQ(key_value(text, "ESC"), "a \"b\"");
  // NAM is only the beginning of NAME, so a lookup has to compare the whole key.
  EXPECT_EQ(key_value(text, "NAM"), std::nullopt);
}

TEST(UdevRule, FoundByPrecedenceMaskedOrOnlyWhereUdevDoesNotLook) {
  {
    HostTree host;
    host.write("usr/lib/udev/rules.d/70-tavrik.rules", "TAG+=\"uaccess\"\n");
    // This rule names vendor 1532 and is therefore reported among the others, while the one for
    // 046d below is left out.
    host.write("etc/udev/rules.d/99-mine.rules", "ATTRS{idVendor}==\"1532\", MODE=\"0666\"\n");
    host.write("etc/udev/rules.d/10-other.rules", "ATTRS{idVendor}==\"046d\"\n");
    const RuleSearch rule = find_udev_rule(host.paths());
    EXPECT_EQ(rule.found, host.path("usr/lib/udev/rules.d/70-tavrik.rules"));
    EXPECT_FALSE(rule.masked);
    EXPECT_EQ(rule.others, std::vector<std::string>{host.path("etc/udev/rules.d/99-mine.rules")});
    // The package directory is the same as the second rule directory here, and it is listed once.
    EXPECT_EQ(rule.searched, (std::vector<std::string>{host.path("etc/udev/rules.d"),
                                                       host.path("usr/lib/udev/rules.d")}));
  }
  {
    // A link to /dev/null in /etc masks the packaged rule.
    HostTree host;
    host.write("usr/lib/udev/rules.d/70-tavrik.rules", "TAG+=\"uaccess\"\n");
    // The file name equals the packaged one and /etc comes first in rule_dirs, so this link is
    // what the search finds. It is reported as found and masked together, and callers have to look
    // at both.
    host.link("/dev/null", "etc/udev/rules.d/70-tavrik.rules");
    const RuleSearch rule = find_udev_rule(host.paths());
    EXPECT_EQ(rule.found, host.path("etc/udev/rules.d/70-tavrik.rules"));
    EXPECT_TRUE(rule.masked);
  }
  {
    // Installed under a prefix udev never reads.
    HostTree host;
    HostPaths paths = host.paths();
    // Only the package directory moves; rule_dirs keeps its two entries. The rule there must not
    // count as found, but its directory is reported as unread and comes last in the searched list.
    paths.package_rule_dir = host.path("opt/lib/udev/rules.d");
    host.write("opt/lib/udev/rules.d/70-tavrik.rules", "TAG+=\"uaccess\"\n");
    const RuleSearch rule = find_udev_rule(paths);
    EXPECT_EQ(rule.found, std::nullopt);
    EXPECT_EQ(rule.unread_package_dir, paths.package_rule_dir);
    EXPECT_EQ(rule.searched.back(), paths.package_rule_dir);
  }
}

TEST(UsbMice, TheSupportedOnesEvenWithoutNodes) {
  HostTree host;
  host.mouse("1-2", 0x00AB, {{0, "hidraw0"}}, "S");
  // A 0099 with no interface nodes at all, a Razer keyboard and a Logitech device.
  host.write(std::string(HostTree::kUsb) + "/1-3/idVendor", "1532\n");
  // This device has no product text of its own, so the model name expected below can only come
  // from the product id.
  host.write(std::string(HostTree::kUsb) + "/1-3/idProduct", "0099\n");
  // The target is relative to sys/bus/usb/devices, and three steps up lead to sys, as in a real
  // sysfs tree.
  host.link("../../../devices/pci0000:00/0000:00:14.0/usb1/1-3", "sys/bus/usb/devices/1-3");
  for (const auto& [port, vendor, product] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"1-4", "1532", "0084"},
                                                                      {"1-5", "046d", "c52b"}}) {
    host.write(std::string(HostTree::kUsb) + "/" + port + "/idVendor", vendor + "\n");
    host.write(std::string(HostTree::kUsb) + "/" + port + "/idProduct", product + "\n");
    host.link("../../../devices/pci0000:00/0000:00:14.0/usb1/" + port,
              "sys/bus/usb/devices/" + port);
  }
  // The target doesn't exist, so nothing can be read through this link. It must be passed over
  // without ending the scan.
  host.link("../../../devices/gone", "sys/bus/usb/devices/1-6");  // unplugged meanwhile
  const auto mice = find_usb_mice(host.path("sys"));
  ASSERT_EQ(mice.size(), 2u);
  EXPECT_EQ(mice[0].name, "1-2");
  EXPECT_EQ(mice[0].productId, 0x00AB);
  // The directory is the resolved device path and not the link under sys/bus. The expected side is
  // made canonical too, since the temporary directory may itself be reached through a link.
  EXPECT_EQ(mice[0].directory,
            std::filesystem::canonical(host.path(std::string(HostTree::kUsb) + "/1-2")));
  EXPECT_EQ(mice[1].name, "1-3");
  EXPECT_EQ(mice[1].model, "Razer Basilisk V3");
}

TEST(Holders, NamesTheProcessesWithTheNodeOpenAndKnowsItsOwn) {
  HostTree host;
  host.mouse("1-2", 0x00AB, {{0, "hidraw0"}, {3, "hidraw1"}}, "S");
  host.holder(4242, "openrgb", "hidraw0");
  host.holder(77, "tavrik", "hidraw0");
  host.holder(78, "other", "hidraw1");
  host.mkdir("proc/self");  // not a process number
  // Digits beyond an int's range name no process (2^32 + 77 once read as this one, 77).
  for (const char* name : {"4294967373", "99999999999999999999", "0"}) {
    host.write("proc/" + std::string(name) + "/comm", "odd\n");
    host.link(host.path("dev/hidraw0"), "proc/" + std::string(name) + "/fd/3");
  }
  // Process 77 is passed as the caller's own: it sets the self flag and isn't listed as a holder.
  // Process 78 has the other node open, which leaves 4242.
  const HolderScan scan = find_holders(host.path("proc"), host.path("dev/hidraw0"), 77);
  ASSERT_EQ(scan.holders.size(), 1u);
  EXPECT_EQ(scan.holders[0].pid, 4242);
  EXPECT_EQ(scan.holders[0].name, "openrgb");
  EXPECT_TRUE(scan.self);
  EXPECT_TRUE(find_holders(host.path("proc"), host.path("dev/hidraw1"), 77).holders.size() == 1);
}

TEST(NodeFacts, ModeOwnerAndNoAcl) {
  HostTree host;
  host.mouse("1-2", 0x00AB, {{0, "hidraw0"}}, "S");
  const NodeFacts facts = read_node_facts(host.path("dev/hidraw0"));
  EXPECT_EQ(facts.stat_error, 0);
  // The host tree sets 0600 on each node explicitly, so the umask of the test run doesn't matter.
  EXPECT_EQ(facts.mode, 0600u);
  EXPECT_EQ(facts.uid, ::getuid());
  EXPECT_TRUE(facts.acl.empty());
  // The first argument selects the leading c of a character device. The nodes in the tree are
  // plain files, so the text is checked on its own here.
  EXPECT_EQ(mode_text(true, 0660), "crw-rw----");
  EXPECT_EQ(read_node_facts(host.path("dev/hidraw9")).stat_error, ENOENT);
}

}  // namespace
}  // namespace tavrik
