// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/host_paths.h"

#include <sys/utsname.h>

namespace tavrik {

// Fills in the real machine's udev rule directories, leaving the other paths at their defaults and
// the package directory empty unless the build defines one, and asks uname for the running
// kernel's description.
HostPaths HostPaths::system() {
  HostPaths paths;
  paths.rule_dirs = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                     "/lib/udev/rules.d"};
#ifdef TAVRIK_PACKAGE_RULES_DIR
  paths.package_rule_dir = TAVRIK_PACKAGE_RULES_DIR;
#endif
  return paths;
}

std::optional<std::string> kernel_description() {
  utsname name{};
  if (::uname(&name) != 0) return std::nullopt;
  return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

}  // namespace tavrik
