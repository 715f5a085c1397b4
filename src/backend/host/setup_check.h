// SPDX-License-Identifier: GPL-3.0-or-later
// The setup doctor: why a mouse cannot be reached, and what to do about it. One finding per
// check, in order: hidraw in the kernel, the mouse on USB, its nodes, the udev rule, access
// to each node, other processes holding it, and whether the mouse answers a harmless read
// through each node.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "backend/host/host_facts.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct SetupFinding {
  std::string id;       // "hidraw", "usb", "nodes", "rule", "access", "holders", "answers";
                        // "mice" where there is no machine to look at (the demo)
  std::string check;    // what was checked
  std::string verdict;  // "ok", "warn" or "fail"
  std::string detail;   // what was found
  std::optional<std::string> fix;   // the exact steps, for "warn" and "fail"
  std::optional<std::string> node;  // the node a per-node check looked at
};
void to_json(Json& json, const SetupFinding& finding);

// Who runs the checks.
struct UserIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups
  std::string name;
  static UserIdentity current();
  bool in_group(gid_t group) const;
};

// Everything that decides whether a user may open a node, and the open's outcome.
struct AccessFacts {
  NodeFacts node;
  int open_error = 0;  // 0: it opened for reading and writing
  bool rule_active = false;
  SessionFacts sessions;
  UserIdentity user;
};

// The access finding for one node: how the user gets access, or every reason found why not,
// each with its fix.
SetupFinding explain_access(const AccessFacts& facts, const IdNames& names);

// The steps that install the udev rule and apply it to mice already plugged in.
std::string udev_rule_install_fix();

// Runs every check against `host` for `user` (the process is `self_pid`). The harmless read
// goes through the state's connection when it is open on that node, so an open connection
// is never disturbed; other nodes are opened on their own. The device lock is held only for
// that one read.
std::vector<SetupFinding> collect_setup_findings(AppState& state, const HostPaths& host,
                                                 const UserIdentity& user, int self_pid,
                                                 const IdNames& names);

// The checks against this machine, or, without one (the demo), whether the platform finds
// a mouse and each node answers.
std::vector<SetupFinding> run_setup_checks(AppState& state);

// Whether a supported mouse is reachable and answers, and nothing failed.
bool setup_ok(const std::vector<SetupFinding>& findings);

// Command.
Result<std::vector<SetupFinding>> check_setup(AppState& state);

}  // namespace tavrik
