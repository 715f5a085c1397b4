// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/host_paths.h"

namespace tavrik {

HostPaths HostPaths::system() {
  HostPaths paths;
  paths.rule_dirs = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                     "/lib/udev/rules.d"};
#ifdef TAVRIK_PACKAGE_RULES_DIR
  paths.package_rule_dir = TAVRIK_PACKAGE_RULES_DIR;
#endif
  return paths;
}

}  // namespace tavrik
