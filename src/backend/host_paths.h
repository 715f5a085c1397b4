// SPDX-License-Identifier: GPL-3.0-or-later
// Where the setup checks and the diagnostics report look on this machine: sysfs, /dev,
// /proc, /run, /etc/os-release and the udev rule directories. Tests point them into a
// temporary tree. And the running kernel, as the diagnostics and the traces name it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrik {

struct HostPaths {
  std::string sysfs = "/sys";
  std::string dev = "/dev";
  std::string proc = "/proc";
  std::string run = "/run";
  std::string os_release = "/etc/os-release";
  // The directories udev reads rules from, highest precedence first: a file in an earlier
  // one hides a file of the same name in a later one.
  std::vector<std::string> rule_dirs;
  // Where this build installs its rule (it may be one of the above, or one udev never
  // reads).
  std::string package_rule_dir;

  // The real machine's paths.
  static HostPaths system();
};

// The file name of the rule that gives the desktop user access to the mice.
inline constexpr const char* kUdevRuleName = "70-tavrik.rules";

// The running kernel as uname describes it: "Linux 6.1.0-18-amd64 #1 SMP ... x86_64";
// nothing when uname fails.
std::optional<std::string> kernel_description();

}  // namespace tavrik
