// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/host/setup_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "backend/device_parts/discovery.h"
#include "backend/device_parts/mouse_lock.h"
#include "backend/device_parts/snapshot.h"
#include "backend/device_parts/transport.h"
#include "backend/posix_file.h"
#include "codecs/hex_text.h"
#include "codecs/text.h"
#include "codecs/utf8.h"
#include "udev_rule_text.h"

namespace tavrik {

namespace {

// The one place where findings are built. The first four parameters are all strings, so the
// compiler will not notice two of them swapped. The verdict is "ok", "warn" or "fail", which
// collect_setup_findings and setup_ok compare as text. A finding with a node but no fix has to
// pass std::nullopt for the fix.
SetupFinding finding(std::string id, std::string check, std::string verdict, std::string detail,
                     std::optional<std::string> fix = std::nullopt,
                     std::optional<std::string> node = std::nullopt) {
  return SetupFinding{std::move(id),     std::move(check), std::move(verdict),
                      std::move(detail), std::move(fix),   std::move(node)};
}

// stat() follows links, so a link to a directory counts. A failure of any kind, a denied lookup as
// well as a missing path, reads as false.
bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string octal_mode(mode_t mode) {
  char text[8];
  // The mask keeps the permission, set-id and sticky bits, at most four octal digits, so the text
  // fits the buffer: 0660 comes out as "0660".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// 0 when `path` opens for reading and writing (it is closed again at once), else the errno.
std::string node_label(const DeviceSummary& d) {
  // The test is for the presence of an interface number, not its value, so interface 0 is labelled
  // too: "/dev/hidraw3 (interface 0)".
  return d.path + (d.interfaceNumber ? " (interface " + std::to_string(*d.interfaceNumber) + ")"
                                     : std::string());
}

// The permissions of a node in one line: mode, owner, group and ACL.
std::string describe_permissions(const NodeFacts& node, const IdNames& names) {
  // Gives, for example, "crw-rw---- root:root, no ACL". An ACL that could not be read is told
  // apart from none at all, since "no ACL" would send the reader after the wrong cause.
  std::string text = mode_text(node.char_device, node.mode) + " " + names.user_name(node.uid) +
                     ":" + names.group_name(node.gid);
  if (!node.acl.empty()) {
    text += ", ACL " + join(describe_acl(node.acl, names), ",");
  } else if (!node.acl_error.empty()) {
    text += ", ACL unreadable: " + node.acl_error;
  } else {
    text += ", no ACL";
  }
  return text;
}

// The ACL entry naming `uid`, if any.
const AclEntry* acl_entry_for(const std::vector<AclEntry>& acl, uid_t uid) {
  // The tag is checked along with the id because group entries carry ids as well: an entry for
  // group 1000 must not pass for user 1000. The pointer returned points into `acl` and lives no
  // longer than that vector does.
  for (const auto& e : acl) {
    if (e.tag == AclEntry::kUser && e.id == uid) return &e;
  }
  return nullptr;
}

// The mask caps what a named entry really grants, so callers AND it with the entry's permissions.
// Without a mask entry the result is 7, which leaves those permissions as they are.
uint16_t acl_mask(const std::vector<AclEntry>& acl) {
  for (const auto& e : acl) {
    if (e.tag == AclEntry::kMask) return e.perm;
  }
  return 7;
}

// Lists what matters for gets_uaccess, then the type. A local session that was switched away from
// reads "session 2 (not the active one (online), wayland)".
std::string describe_session(const LoginSession& s) {
  std::vector<std::string> traits;
  if (s.remote) traits.emplace_back("remote");
  if (s.seat.empty()) traits.emplace_back("no seat");
  if (!s.active) traits.push_back("not the active one (" + (s.state.empty() ? "?" : s.state) + ")");
  if (!s.type.empty()) traits.push_back(s.type);
  return "session " + s.id + (traits.empty() ? "" : " (" + join(traits, ", ") + ")");
}

// Starts with a newline because it is appended to a fix as a line of its own. For root it is
// empty, as running under sudo would change nothing.
std::string sudo_hint(const UserIdentity& user) {
  return user.uid == 0 ? "" : "\nOr run it as root: sudo tavrikctl ...";
}

// Whether a process that holds a node is one of tavrik's programs (tavrik, tavrikctl, the
// automation build), which hold the mouse lock around every command. The kernel keeps 15
// bytes of a process's name.
bool takes_turns(const std::string& comm) {
  // The last entry is a longer name cut to the 15 bytes the kernel keeps. A program added here
  // needs its name cut the same way, or the comparison never matches.
  static constexpr std::string_view kNames[] = {"tavrik", "tavrikctl", "tavrik-automati"};
  return std::find(std::begin(kNames), std::end(kNames), comm) != std::end(kNames);
}

// The fix for a node that does not answer, by the error it gave.
std::string answer_fix(const std::string& error) {
  // Errors are told apart by their text: whole for two of the constants, by prefix where more text
  // may follow. Rewording an error at its source without changing it here drops it to the general
  // advice at the end.
  if (error == kDifferentCommandError) {
    return "Another program is talking to the mouse at the same time: close it (see the check "
           "of who holds the node open), then run tavrikctl doctor again.";
  }
  if (error.starts_with(kMouseInUseError)) {
    return "Wait until the other program is done with the mouse, then run tavrikctl doctor "
           "again.";
  }
  if (error == kUnsupportedCommandError) {
    return "This interface does not take configuration reports. If no other interface of the "
           "mouse answers, its firmware speaks differently: please report it with the file "
           "from tavrikctl diagnose.";
  }
  if (error.starts_with("Could not open")) {
    return "See the access check of this node above.";
  }
  return "Unplug the mouse (or its wireless receiver) and plug it in again; a wireless mouse "
         "must be switched on and awake (move it). Then run tavrikctl doctor again.";
}

// The harmless read: the serial number, through the state's connection when it is open on
// this node, else through a descriptor of its own, closed again at once.
struct ReadOutcome {
  // Holds the serial number or the error that kept it from being read, including a failure to open
  // the node or to get the mouse's lock.
  Result<std::string> serial;
  bool through_connection = false;
};

// Either way it holds the mouse's lock (over `mouse`, all its nodes) for the read: a read
// beside another program's exchange would take that program's reply.
ReadOutcome read_serial_of(AppState& state, const DeviceSummary& node,
                           const std::vector<DeviceSummary>& mouse) {
  {
    // The device mutex stays locked for the whole read on this path, because `slot` refers to
    // state shared with the rest of the program. The inner block ends that lock before the
    // function goes on to open a descriptor of its own, which touches no shared connection.
    auto guard = state.device_mutex().lock();
    auto& slot = state.device_slot();
    if (guard && slot && slot->summary().path == node.path) {
      slot->set_stop_token(state.stop_token());
      // `hold` has to stay a named local: it is released only after the return value, and with it
      // the read, is complete. A failure to get it is reported as this node's error and does not
      // fall through to a second descriptor.
      auto hold = slot->hold_mouse();
      if (!hold) return {std::move(hold).take_error(), true};
      return {read_serial(*slot), true};
    }
  }
  auto channel = state.platform().open_node(node.path);
  if (!channel) {
    // answer_fix recognises this error by its opening words "Could not open", so the two texts
    // must change together.
    return {fail("Could not open. Check hidraw permissions or udev rules: " + channel.error())};
  }
  ConnectedDevice probe(node, state.debug_log(), std::move(channel).value(),
                        *state.platform().clock);
  // The stop token and the lock are set before hold_mouse is called, since that call is what takes
  // the lock. The probe owns the channel and is destroyed on return, so nothing of it outlives
  // this one read.
  probe.set_stop_token(state.stop_token());
  probe.set_mouse_lock(lock_of_mouse(state.platform(), mouse));
  auto hold = probe.hold_mouse();
  if (!hold) return {std::move(hold).take_error()};
  return {read_serial(probe)};
}

// One "answers" finding per node, a node whose sibling answered only warning.
std::vector<SetupFinding> check_answers(AppState& state, const std::vector<DeviceSummary>& nodes) {
  std::vector<SetupFinding> out;
  std::vector<ReadOutcome> outcomes;
  std::map<std::string, bool> group_answered;
  // Two passes are needed, because a node's verdict can depend on a sibling later in the list. If
  // interface 0 fails and interface 3 of the same mouse then answers, the first becomes "warn" and
  // the second "ok"; judged in a single pass, interface 0 would have been a "fail".
  for (const auto& node : nodes) {
    std::vector<DeviceSummary> mouse;
    for (const auto& other : nodes) {
      if (same_mouse(other, node)) mouse.push_back(other);
    }
    // Outcomes are pushed in the order of `nodes`, one for each, and the second pass pairs the two
    // lists by index. Skipping a node here would shift every result after it.
    outcomes.push_back(read_serial_of(state, node, mouse));
    if (outcomes.back().serial) group_answered[node.probeGroup] = true;
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    const auto& outcome = outcomes[i];
    const std::string check = "The mouse answers through " + node_label(node);
    if (outcome.serial) {
      out.push_back(
          finding("answers", check, "ok",
                  node.supportedName + " answered the serial-number read" +
                      (outcome.through_connection ? " (through tavrik's open connection)" : ""),
                  std::nullopt, node.path));
      continue;
    }
    // A group in which nothing answered has no entry yet; operator[] then adds one that is false,
    // which makes the verdict "fail".
    const bool sibling = group_answered[node.probeGroup];
    out.push_back(finding("answers", check, sibling ? "warn" : "fail",
                          "The serial-number read failed: " + outcome.serial.error() +
                              (sibling ? " (another interface of this mouse answers; tavrik "
                                         "uses that one)"
                                       : ""),
                          answer_fix(outcome.serial.error()), node.path));
  }
  return out;
}

// Where a list of findings goes on with another's.
void append(std::vector<SetupFinding>& out, std::vector<SetupFinding> more) {
  // `more` is taken by value and emptied into `out`, so a caller with a named list has to
  // std::move it to avoid a copy.
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

// The keys are what readers of the JSON output see, so renaming one changes that output. `fix` and
// `node` go through optional_json because a finding may lack either.
void to_json(Json& json, const SetupFinding& f) {
  json = Json{{"id", f.id},
              {"check", f.check},
              {"verdict", f.verdict},
              {"detail", f.detail},
              {"fix", optional_json(f.fix)},
              {"node", optional_json(f.node)}};
}

UserIdentity UserIdentity::current() {
  UserIdentity user;
  // These are the real ids, not the effective ones. Under sudo the real uid is 0, so the checks
  // then speak of root.
  user.uid = ::getuid();
  user.gid = ::getgid();
  // The first call, with size 0, only asks for the number of groups. The second may return fewer
  // or fail, so the list is cut to what was really filled in, and is empty after an error.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<size_t>(count));
    const int got = ::getgroups(count, user.groups.data());
    user.groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  user.name = IdNames::system().user_name(user.uid);
  return user;
}

bool UserIdentity::in_group(gid_t group) const {
  // The primary group is compared separately because getgroups() is not bound to include it in its
  // list.
  return group == gid || std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Builds a command to paste into a shell. Blank lines and comments of the rule text are left out
// to keep it short. The quoted 'EOF' stops the shell from expanding $ or backslashes inside the
// rule, and tee runs under sudo because a plain redirection would be opened by the user's own
// shell. The trigger at the end applies the new rule to nodes that already exist.
std::string udev_rule_install_fix() {
  std::string lines;
  for (const std::string_view line : split_lines(kUdevRuleText)) {
    if (!line.empty() && line.front() != '#') lines += std::string(line) + "\n";
  }
  return std::string("sudo tee /etc/udev/rules.d/") + kUdevRuleName + " >/dev/null <<'EOF'\n" +
         lines + "EOF\nsudo udevadm control --reload-rules && sudo udevadm trigger " +
         "--subsystem-match=hidraw";
}

// Turns the facts already gathered into one finding. Whether there is access is settled by
// open_error alone; the mode, ACL, groups and sessions serve only to explain that result, so a
// wrong guess about the cause cannot turn a failure into "ok".
SetupFinding explain_access(const AccessFacts& facts, const IdNames& names) {
  const NodeFacts& node = facts.node;
  const UserIdentity& user = facts.user;
  const std::string check = node.path + " is readable and writable by you";
  const std::string permissions = describe_permissions(node, names);

  if (facts.open_error == 0) {
    std::string how;
    // The first explanation that fits wins, from the most specific to the least. Root comes first
    // because it gets in whatever the permissions say, and "everyone" is what remains when nothing
    // else fits.
    const AclEntry* entry = acl_entry_for(node.acl, user.uid);
    if (user.uid == 0) {
      how = "you are root";
    } else if (entry && (entry->perm & acl_mask(node.acl) & 6) == 6) {
      how = "an ACL entry for you, as udev's uaccess tag gives the active local session";
    } else if (node.uid == user.uid) {
      how = "you own it";
    } else if (user.in_group(node.gid) && (node.mode & 060) == 060) {
      how = "you are in its group " + names.group_name(node.gid);
    } else {
      how = "its mode lets everyone";
    }
    return finding("access", check, "ok",
                   "It opens for reading and writing (" + how + "): " + permissions, std::nullopt,
                   node.path);
  }
  // check_nodes saw the node a moment earlier, so its absence now means that it went away in
  // between.
  if (facts.open_error == ENOENT) {
    return finding("access", check, "fail", "It vanished while it was checked.",
                   "Plug the mouse in again and run tavrikctl doctor again.", node.path);
  }
  // Only a refusal for lack of permission goes on to the reasons below; for any other error the
  // rule, the sessions and the groups have nothing to explain.
  if (facts.open_error != EACCES && facts.open_error != EPERM) {
    return finding("access", check, "fail",
                   "It does not open: " + system_error_text(facts.open_error) + "; " + permissions,
                   "Unplug the mouse (or its receiver) and plug it in again.", node.path);
  }

  std::vector<std::string> reasons;
  std::vector<std::string> fixes;
  // One cause is picked from this chain, in the order in which access comes about: the rule must
  // be there, then an existing ACL entry for the user is judged, then logind must keep records,
  // and then one of the user's sessions must qualify. A later link means little while an earlier
  // one is broken, so only the first is told.
  if (!facts.rule_active) {
    reasons.emplace_back("the udev rule that grants access is not installed");
    fixes.push_back(
        "Install the udev rule (the fix under the rule check), then unplug the mouse "
        "and plug it in again." +
        sudo_hint(user));
  } else if (const AclEntry* entry = acl_entry_for(node.acl, user.uid)) {
    // The entry is judged after the mask. With 6 in the entry and 4 in the mask the result is 4,
    // which lacks write, so it is reported.
    const uint16_t effective = entry->perm & acl_mask(node.acl);
    if ((effective & 6) != 6) {
      reasons.push_back("its ACL gives you only " + describe_acl({*entry}, names).front());
      fixes.push_back("sudo setfacl -m u:" + user.name + ":rw " + node.path);
    }
  } else if (!facts.sessions.logind) {
    reasons.push_back(
        "udev's uaccess tag grants access through systemd-logind, and there are no "
        "logind session records here (" +
        facts.sessions.source + " is missing)");
    fixes.emplace_back(
        "Run tavrik in a desktop session managed by systemd-logind, or run it as "
        "root: sudo tavrikctl ...");
  } else {
    const auto& sessions = facts.sessions.sessions;
    // One qualifying session is enough, even when the user has others over SSH. If there is one
    // and still no ACL entry, the session is not at fault, and the advice is to run udev over the
    // nodes again.
    const bool served = std::any_of(sessions.begin(), sessions.end(),
                                    [](const LoginSession& s) { return s.gets_uaccess(); });
    if (!served) {
      std::vector<std::string> described;
      described.reserve(sessions.size());
      for (const auto& s : sessions) described.push_back(describe_session(s));
      reasons.push_back(
          "udev's uaccess tag grants access only to the user of the active local session, and " +
          (sessions.empty() ? std::string("you have no login session")
                            : "yours is not one: " + join(described, "; ")) +
          " (read from " + facts.sessions.source + ")");
      fixes.emplace_back(
          "Run tavrik in the desktop session at the machine itself (not over SSH, "
          "not a session switched away from), or run it as root: sudo tavrikctl ...");
    } else {
      reasons.emplace_back(
          "your session is the active local one, but udev has not given you an ACL on this node "
          "(was the rule installed after the mouse was plugged in?)");
      fixes.emplace_back(
          "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw");
    }
  }
  // Stands outside the chain because group membership is a second way in, whatever became of the
  // ACL. It is offered only when the group has both read and write: with mode 0640 joining the
  // group would still not open the node for writing.
  if ((node.mode & 060) == 060 && !user.in_group(node.gid)) {
    const std::string group = names.group_name(node.gid);
    reasons.push_back("it belongs to group " + group + " (mode " + octal_mode(node.mode) +
                      "), which you are not in");
    fixes.push_back("sudo usermod -aG " + group + " " + user.name + ", then log out and in again");
  }
  // Reached only when the user's ACL entry grants read and write and the open was refused all the
  // same; every other branch above has added a reason.
  if (reasons.empty()) reasons.emplace_back("its permissions do not include you");
  return finding("access", check, "fail",
                 "Permission denied: " + join(reasons, "; and ") + ". " + permissions,
                 join(fixes, "\n"), node.path);
}

namespace {

// What the checks learn of the machine as they go, for the checks after them.
struct Survey {
  bool hidraw = false;                         // the kernel's hidraw class is there
  std::vector<UsbMouse> usb;                   // the supported mice on USB
  std::vector<DeviceSummary> discovered;       // the nodes discovery finds in sysfs
  std::optional<std::string> discovery_error;  // why discovery failed
  std::vector<DeviceSummary> present;          // the discovered nodes that exist under /dev
  std::vector<DeviceSummary> openable;         // the present nodes that open for you
};

// The kernel's hidraw class.
SetupFinding check_hidraw(const HostPaths& host, Survey& survey) {
  const std::string class_dir = host.sysfs + "/class/hidraw";
  // Kept for the checks that follow: check_usb runs discovery only when this is true, and
  // check_nodes chooses its advice by it.
  survey.hidraw = is_directory(class_dir);
  return survey.hidraw ? finding("hidraw", "The kernel exposes hidraw devices", "ok",
                                 class_dir + " is there.")
                       : finding("hidraw", "The kernel exposes hidraw devices", "fail",
                                 class_dir + " is missing: the kernel has no hidraw driver loaded.",
                                 "sudo modprobe hidraw (a kernel built without CONFIG_HIDRAW "
                                 "cannot reach the mouse)");
}

// The mice on USB, and the nodes discovery finds. It fails only when there is neither.
SetupFinding check_usb(const HostPaths& host, Survey& survey) {
  survey.usb = find_usb_mice(host.sysfs);
  // Without the hidraw class discovery is skipped and `discovered` stays empty without an error.
  // check_nodes then blames the missing nodes on the driver and not on a failed discovery.
  if (survey.hidraw) {
    if (auto found = discover_devices_in(host.sysfs)) {
      survey.discovered = std::move(found).value();
    } else {
      survey.discovery_error = found.error();
    }
  }
  const std::string usb_check = "A supported mouse is on USB";
  if (!survey.usb.empty()) {
    std::vector<std::string> names_found;
    names_found.reserve(survey.usb.size());
    for (const auto& m : survey.usb) {
      names_found.push_back(m.model + " (1532:" + hex_number(m.productId, 4) + ") at USB " +
                            m.name);
    }
    return finding("usb", usb_check, "ok", join(names_found, "; "));
  }
  // A mouse seen only through hidraw gives "warn" and not "fail", because collect_setup_findings
  // stops at a failure here and would never test the nodes that do exist.
  if (!survey.discovered.empty()) {
    return finding(
        "usb", usb_check, "warn",
        "None under " + host.sysfs + "/bus/usb/devices, but hidraw lists a supported mouse.");
  }
  return finding(
      "usb", usb_check, "fail",
      "No Razer Basilisk V3 (1532:0099) or V3 Pro (1532:00aa wired, 1532:00ab wireless) under " +
          host.sysfs + "/bus/usb/devices.",
      "Plug the mouse in by its cable, or plug in its wireless receiver (a V3 Pro on Bluetooth "
      "cannot be configured). `lsusb -d 1532:` lists the Razer devices the system sees.");
}

// Their hidraw nodes, in sysfs and under /dev.
SetupFinding check_nodes(const HostPaths& host, Survey& survey) {
  std::vector<std::string> node_notes;
  std::vector<std::string> node_fixes;
  bool nodes_fail = false;
  if (survey.discovery_error) {
    node_notes.push_back("discovery failed: " + *survey.discovery_error);
    node_fixes.emplace_back("Unplug the mouse and plug it in again.");
    nodes_fail = true;
  }
  for (const auto& mouse : survey.usb) {
    // A node belongs to this mouse when its probeGroup is the mouse's sysfs directory. This keeps
    // two mice of the same model apart, where comparing model names would not.
    const bool has_node =
        std::any_of(survey.discovered.begin(), survey.discovered.end(),
                    [&](const auto& d) { return d.probeGroup == mouse.directory; });
    // After a failed discovery the empty list says nothing about a single mouse, so the failure
    // noted above stands alone.
    if (!has_node && !survey.discovery_error) {
      node_notes.push_back("the kernel made no hidraw node for the " + mouse.model + " at USB " +
                           mouse.name);
      node_fixes.emplace_back(survey.hidraw
                                  ? "Unplug the mouse (or its receiver) and plug it in again; if "
                                    "that does not help, `sudo dmesg | grep -i hid` tells why."
                                  : "sudo modprobe hidraw, then unplug the mouse and plug it in "
                                    "again.");
      nodes_fail = true;
    }
  }
  std::vector<std::string> present_labels;
  for (const auto& d : survey.discovered) {
    // Only the last part of the path is kept and put under host.dev, so the check follows whatever
    // root HostPaths names. "/dev/hidraw3" with a root of "/tmp/dev" is looked for as
    // "/tmp/dev/hidraw3".
    const std::string dev_path = host.dev + "/" + base_name(d.path);
    struct stat st;
    if (::stat(dev_path.c_str(), &st) != 0) {
      node_notes.push_back("sysfs lists " + base_name(d.path) + " but " + dev_path +
                           " does not exist");
      node_fixes.emplace_back("sudo udevadm trigger --action=add --subsystem-match=hidraw");
      nodes_fail = true;
      continue;
    }
    survey.present.push_back(d);
    present_labels.push_back(node_label(d));
  }
  if (!present_labels.empty()) node_notes.insert(node_notes.begin(), join(present_labels, ", "));
  // Several nodes can ask for the same fix, such as two that are missing under /dev. std::unique
  // drops only neighbours that are equal, hence the sort, which also means that the fixes are
  // shown in alphabetical order and not in that of the notes.
  std::sort(node_fixes.begin(), node_fixes.end());
  node_fixes.erase(std::unique(node_fixes.begin(), node_fixes.end()), node_fixes.end());
  return finding(
      "nodes", "Its hidraw nodes exist", nodes_fail ? "fail" : "ok", join(node_notes, "; "),
      node_fixes.empty() ? std::nullopt : std::optional<std::string>(join(node_fixes, "\n")));
}

// Access to each node that exists, by opening it.
std::vector<SetupFinding> check_access(const HostPaths& host, const UserIdentity& user,
                                       const IdNames& names, bool rule_active, Survey& survey) {
  // Read once for all nodes, so that every finding of a run explains itself by the same sessions.
  const SessionFacts sessions = read_sessions(host.run, user.uid);
  std::vector<SetupFinding> access;
  for (const auto& d : survey.present) {
    AccessFacts facts;
    facts.node = read_node_facts(host.dev + "/" + base_name(d.path));
    // The facts are read under host.dev, but messages and suggested commands should name the node
    // as discovery does, so the path is put back.
    facts.node.path = d.path;
    // A real open is tried instead of working the answer out from mode and ACL, which would miss
    // whatever else the kernel takes into account.
    facts.open_error = trial_open(host.dev + "/" + base_name(d.path), O_RDWR | O_NONBLOCK);
    // check_rule compares this list with `present`, and check_answers reads only through the nodes
    // in it, so both must run after this function.
    if (facts.open_error == 0) survey.openable.push_back(d);
    facts.rule_active = rule_active;
    facts.sessions = sessions;
    facts.user = user;
    access.push_back(explain_access(facts, names));
  }
  return access;
}

// Whether the rule is there to grant access: found, and not masked.
bool rule_active(const RuleSearch& rule) { return rule.found && !rule.masked; }

// The udev rule: a missing one fails only where it keeps someone from the nodes.
SetupFinding check_rule(const RuleSearch& rule, const UserIdentity& user, const Survey& survey) {
  const bool active = rule_active(rule);
  std::string looked = "looked in " + join(rule.searched, ", ");
  std::string rule_detail;
  if (active) {
    rule_detail = *rule.found + " (" + looked + ")";
  } else if (rule.found) {
    rule_detail = *rule.found +
                  " is masked (empty or a link to /dev/null), so it grants nothing (" + looked +
                  ")";
  } else {
    rule_detail = "No " + std::string(kUdevRuleName) + " (" + looked + ")";
  }
  if (rule.unread_package_dir) {
    rule_detail +=
        "; it is installed in " + *rule.unread_package_dir + ", which udev does not read";
  }
  if (!rule.others.empty()) rule_detail += "; other rules naming 1532: " + join(rule.others, ", ");
  if (active) return finding("rule", "The udev rule is installed", "ok", rule_detail);
  const auto& present = survey.present;
  // An empty `present` does not count as all open: with no node tried, nothing shows that the user
  // could do without the rule.
  const bool all_open = !present.empty() && survey.openable.size() == present.size();
  // With two nodes of which both open, a missing rule is a "warn"; if only one opens, it is a
  // "fail". With no node at all it is a "warn" for root and a "fail" for anyone else.
  const bool matters = !(all_open || (present.empty() && user.uid == 0));
  if (!matters) {
    rule_detail += user.uid == 0 ? ". As root you do not need it; other users do."
                                 : ". You can open the nodes without it.";
  }
  // A masked file is removed first. If it is a link to /dev/null at the path tee writes to, tee
  // would follow the link and the rule would vanish into it.
  std::string fix =
      (rule.found ? "sudo rm " + *rule.found + "\n" : std::string()) + udev_rule_install_fix();
  return finding("rule", "The udev rule is installed", matters ? "fail" : "warn", rule_detail, fix);
}

// Other processes with a node open.
std::vector<SetupFinding> check_holders(const HostPaths& host, int self_pid, const Survey& survey) {
  std::vector<SetupFinding> out;
  for (const auto& d : survey.present) {
    const HolderScan scan = find_holders(host.proc, host.dev + "/" + base_name(d.path), self_pid);
    const std::string check = "No other process holds " + d.path + " open";
    // Says that the scan was incomplete, so that "None has it open" is not read as proof when some
    // processes could not be examined.
    std::string unseen = scan.unreadable == 0
                             ? std::string()
                             : " (" + std::to_string(scan.unreadable) +
                                   " processes of other users could not be looked at)";
    if (scan.holders.empty()) {
      out.push_back(finding(
          "holders", check, "ok",
          (scan.self ? "Only tavrik itself has it open" : "None has it open") + unseen + ".",
          std::nullopt, d.path));
      continue;
    }
    // tavrik's own programs take the mouse lock for each command, so they wait for each other
    // instead of taking each other's replies: only other programs are worth a warning.
    std::vector<std::string> named;
    std::vector<std::string> pids;
    std::vector<std::string> turn_takers;
    for (const auto& h : scan.holders) {
      // The name is whatever the process calls itself: escaped here, it can neither drive
      // the terminal nor break the fix into lines, in the text and in the JSON alike.
      std::string who = escape_for_terminal(h.name) + " (pid " + std::to_string(h.pid) + ")";
      // The raw name is compared, not the escaped one, since the list holds names as the kernel
      // gives them. Such a process is left out of `named` and `pids`, so the fix never suggests
      // ending it.
      if (takes_turns(h.name)) {
        turn_takers.push_back(std::move(who));
        continue;
      }
      named.push_back(std::move(who));
      pids.push_back(std::to_string(h.pid));
    }
    const std::string beside = turn_takers.empty()
                                   ? std::string()
                                   : " Also open in " + join(turn_takers, ", ") +
                                         ", which takes turns with tavrik on the mouse.";
    if (named.empty()) {
      out.push_back(finding("holders", check, "ok",
                            "Open in " + join(turn_takers, ", ") + unseen +
                                ": tavrik's programs take turns on the mouse, one command at a "
                                "time.",
                            std::nullopt, d.path));
      continue;
    }
    out.push_back(finding(
        "holders", check, "warn",
        "Open in " + join(named, ", ") + unseen +
            ": a program that talks to the mouse at the same time can take tavrik's replies." +
            beside,
        "Quit " + join(named, ", ") + " (or end it: kill " + join(pids, " ") +
            ") while tavrik configures the mouse.",
        d.path));
  }
  return out;
}

}  // namespace

std::vector<SetupFinding> collect_setup_findings(AppState& state, const HostPaths& host,
                                                 const UserIdentity& user, int self_pid,
                                                 const IdNames& names) {
  // The survey is filled step by step, so the calls below cannot be reordered freely: each check
  // reads fields that earlier ones set.
  Survey survey;
  std::vector<SetupFinding> out;
  out.push_back(check_hidraw(host, survey));
  out.push_back(check_usb(host, survey));
  // With no mouse on USB and none in hidraw there is nothing further to look at.
  if (out.back().verdict == "fail") return out;
  out.push_back(check_nodes(host, survey));
  // Access to each node decides the rule's verdict, and the rule is told first.
  const RuleSearch rule = find_udev_rule(host);
  // Kept aside and appended after the rule's finding: it has to run first to fill `openable`, but
  // is shown second.
  auto access = check_access(host, user, names, rule_active(rule), survey);
  out.push_back(check_rule(rule, user, survey));
  append(out, std::move(access));
  append(out, check_holders(host, self_pid, survey));
  // The harmless read through every node that opens.
  append(out, check_answers(state, survey.openable));
  return out;
}

std::vector<SetupFinding> run_setup_checks(AppState& state) {
  // With a host the machine itself is examined; without one the checks come down to discovery and
  // the serial-number read.
  if (state.platform().host) {
    return collect_setup_findings(state, *state.platform().host, UserIdentity::current(),
                                  static_cast<int>(::getpid()), IdNames::system());
  }
  // No machine to look at: only what the platform itself finds and whether it answers.
  std::vector<SetupFinding> out;
  const std::string check = "A supported mouse is found";
  auto devices = state.platform().discover();
  if (!devices) {
    out.push_back(finding("mice", check, "fail", "Discovery failed: " + devices.error(),
                          "Run tavrikctl doctor again."));
    return out;
  }
  if (devices->empty()) {
    out.push_back(finding("mice", check, "fail", "No supported mouse is found.",
                          "Plug the mouse in by its cable, or plug in its wireless receiver."));
    return out;
  }
  std::vector<std::string> labels;
  for (const auto& d : *devices) labels.push_back(d.supportedName + " at " + node_label(d));
  out.push_back(finding("mice", check, "ok", join(labels, "; ")));
  // No trial open comes before this, so every discovered device is asked, and one that cannot be
  // opened shows up as a failed answer.
  append(out, check_answers(state, *devices));
  return out;
}

// Warnings are tolerated, but at least one node must have answered. A missing rule with "warn"
// beside one "ok" answer passes, while an empty list, or one in which no node was ever read, does
// not.
bool setup_ok(const std::vector<SetupFinding>& findings) {
  bool answered = false;
  for (const auto& f : findings) {
    if (f.verdict == "fail") return false;
    if (f.id == "answers" && f.verdict == "ok") answered = true;
  }
  return answered;
}

// Failed checks are part of the list and never make the Result an error, so a caller has to look
// at the verdicts, for instance through setup_ok.
Result<std::vector<SetupFinding>> check_setup(AppState& state) { return run_setup_checks(state); }

}  // namespace tavrik
