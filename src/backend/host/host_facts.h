// SPDX-License-Identifier: GPL-3.0-or-later
// Facts about this machine that decide whether tavrik can reach a mouse: the supported mice
// on USB, the udev rule, the login sessions that udev's "uaccess" serves, a node's owner,
// mode and ACL, and the processes holding it open. Readers take their roots from HostPaths;
// the parsers behind them are pure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/host_paths.h"
#include "codecs/result.h"

namespace tavrik {

// ---- Supported mice on USB ----------------------------------------------------------------

struct UsbMouse {
  std::string name;       // the USB device's name in sysfs, e.g. "1-2"
  std::string directory;  // its canonical sysfs directory (a discovered node's probeGroup)
  uint16_t productId = 0;
  std::string model;  // the supported model name
};

// The supported mice under <sysfs>/bus/usb/devices, by their idVendor and idProduct files,
// whether or not the kernel made hidraw nodes for them; sorted by name.
std::vector<UsbMouse> find_usb_mice(const std::string& sysfs_root);

// ---- The udev rule ------------------------------------------------------------------------

struct RuleSearch {
  std::vector<std::string> searched;  // the directories looked in, in order
  // The rule file udev uses (the first of that name in precedence order), if any.
  std::optional<std::string> found;
  bool masked = false;  // found, but empty or a link to /dev/null: it grants nothing
  // Where this build installs its rule when udev does not read that directory.
  std::optional<std::string> unread_package_dir;
  // Other rule files that name the Razer vendor id (a rule of the user's own).
  std::vector<std::string> others;
};

// Looks for kUdevRuleName in the rule directories, highest precedence first.
RuleSearch find_udev_rule(const HostPaths& paths);

// ---- Login sessions -----------------------------------------------------------------------

struct LoginSession {
  std::string id;
  uid_t uid = 0;
  std::string user;
  std::string seat;   // empty: not attached to a seat (SSH, cron, a service)
  std::string state;  // "active", "online" or "closing"
  std::string type;   // "x11", "wayland", "tty", ...
  bool active = false;
  bool remote = false;

  // The session udev's "uaccess" tag grants device access to: the active one on a seat,
  // not remote.
  bool gets_uaccess() const { return active && !remote && !seat.empty(); }
};

// One session file as systemd-logind keeps it under /run/systemd/sessions (KEY=value lines).
LoginSession parse_session_file(std::string_view id, std::string_view text);

struct SessionFacts {
  // Whether logind's session records exist at all (<run>/systemd/sessions).
  bool logind = false;
  std::string source;                  // the directory read
  std::vector<LoginSession> sessions;  // those of the user asked about
};

// The login sessions of `uid`, from the files systemd-logind keeps under <run>/systemd
// (the same records sd-login reads).
SessionFacts read_sessions(const std::string& run_root, uid_t uid);

// ---- A node's permissions -----------------------------------------------------------------

// One entry of a POSIX access ACL.
struct AclEntry {
  enum Tag : uint16_t {
    kUserObj = 0x01,
    kUser = 0x02,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
  };
  uint16_t tag = 0;
  uint16_t perm = 0;  // 4 read, 2 write, 1 execute
  uint32_t id = 0;    // the user or group of kUser and kGroup entries

  bool operator==(const AclEntry&) const = default;
};

// The value of the system.posix_acl_access extended attribute: a version-2 header, then
// entries of tag, permissions and id, all little-endian.
Result<std::vector<AclEntry>> parse_posix_acl(std::span<const uint8_t> bytes);

// Names for ids in messages; an id without a name is shown as its number.
struct IdNames {
  std::function<std::string(uid_t)> user = nullptr;
  std::function<std::string(gid_t)> group = nullptr;
  static IdNames system();
  std::string user_name(uid_t uid) const;
  std::string group_name(gid_t gid) const;
};

// An ACL as getfacl writes it, one entry per item: "user::rw-", "user:alice:rw-", ...
// Named entries restricted by the mask carry "#effective:r--".
std::vector<std::string> describe_acl(const std::vector<AclEntry>& acl, const IdNames& names);

struct NodeFacts {
  std::string path;  // as looked at (the node under HostPaths::dev)
  int stat_error = 0;
  bool char_device = false;
  mode_t mode = 0;  // permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<AclEntry> acl;  // empty: no ACL beyond the mode
  std::string acl_error;      // why the ACL could not be read, when it matters
};

// stat() and the access ACL of a node (links followed).
NodeFacts read_node_facts(const std::string& path);

// "crw-rw----", as ls writes it.
std::string mode_text(bool char_device, mode_t mode);

// ---- Who holds a node open ----------------------------------------------------------------

struct Holder {
  int pid = 0;
  std::string name;  // the process's comm
};

struct HolderScan {
  std::vector<Holder> holders;  // this process excluded
  bool self = false;            // this process has it open too
  size_t unreadable = 0;        // processes whose descriptors this user may not look at
};

// The processes under `proc_root` with a descriptor on the file `node` (compared by the
// device or inode it opens), as far as this user may look.
HolderScan find_holders(const std::string& proc_root, const std::string& node, int self_pid);

// ---- Small readers ------------------------------------------------------------------------

// A whole small text file (at most `limit` bytes), or nothing when it cannot be read.
std::optional<std::string> read_small_file(const std::string& path,
                                           size_t limit = size_t{64} * 1024);

// KEY=value lines (os-release, uevent, logind records): the value of `key`, unquoted.
std::optional<std::string> key_value(std::string_view text, std::string_view key);

}  // namespace tavrik
