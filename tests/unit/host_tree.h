// SPDX-License-Identifier: GPL-3.0-or-later
// A machine in a temporary directory for the setup checks and the diagnostics report: a
// sysfs tree laid out as the kernel lays out a USB mouse's hidraw nodes, /dev with a file
// per node, /proc, /run, /etc/os-release and two udev rule directories.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backend/host_paths.h"

namespace tavrik::testing {

class HostTree {
 public:
  static constexpr const char* kUsb = "sys/devices/pci0000:00/0000:00:14.0/usb1";

  HostTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrik-host-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const char* dir : {"sys/class/hidraw", "sys/bus/usb/devices", "dev", "proc", "run",
                            "etc/udev/rules.d", "usr/lib/udev/rules.d"}) {
      mkdir(dir);
    }
    write("etc/os-release",
          "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"
          "VERSION_ID=\"12\"\n");
  }
  ~HostTree() { std::filesystem::remove_all(root_); }
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;

  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  HostPaths paths() const {
    HostPaths p;
    p.sysfs = path("sys");
    p.dev = path("dev");
    p.proc = path("proc");
    p.run = path("run");
    p.os_release = path("etc/os-release");
    p.rule_dirs = {path("etc/udev/rules.d"), path("usr/lib/udev/rules.d")};
    p.package_rule_dir = path("usr/lib/udev/rules.d");
    return p;
  }

  void mkdir(const std::string& relative) const {
    std::filesystem::create_directories(path(relative));
  }
  void write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << text;
  }
  void link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::filesystem::create_symlink(target, path(relative));
  }

  // A supported mouse at USB `port` (such as "1-2") with one hidraw node per interface,
  // given as (interface number, node name); each node also gets a file under dev/.
  void mouse(const std::string& port, uint16_t product,
             const std::vector<std::pair<int, std::string>>& interfaces,
             const std::string& serial) const {
    char id[8];
    std::snprintf(id, sizeof id, "%04x", product);
    char upper[8];
    std::snprintf(upper, sizeof upper, "%04X", product);
    const std::string device = std::string(kUsb) + "/" + port;
    write(device + "/idVendor", "1532\n");
    write(device + "/idProduct", std::string(id) + "\n");
    write(device + "/product", "Razer Basilisk V3 Pro\n");
    write(device + "/manufacturer", "Razer\n");
    link("../../../devices/pci0000:00/0000:00:14.0/usb1/" + port, "sys/bus/usb/devices/" + port);
    int sequence = 1;
    for (const auto& [number, node] : interfaces) {
      const std::string interface = device + "/" + port + ":1." + std::to_string(number);
      write(interface + "/bInterfaceNumber", "0" + std::to_string(number) + "\n");
      char hid_name[32];
      std::snprintf(hid_name, sizeof hid_name, "0003:1532:%s.%04X", upper, sequence++);
      const std::string hid = interface + "/" + hid_name;
      write(hid + "/uevent", "DRIVER=hid-generic\nHID_ID=0003:00001532:0000" + std::string(upper) +
                                 "\nHID_NAME=Razer Basilisk V3 Pro\nHID_UNIQ=" + serial + "\n");
      write(hid + "/report_descriptor", std::string("\x05\x01\x09\x02\xa1\x01\xc0", 7));
      mkdir(hid + "/hidraw/" + node);
      write(hid + "/hidraw/" + node + "/uevent", "MAJOR=243\nDEVNAME=" + node + "\n");
      link(std::string("../../../") + hid_name, hid + "/hidraw/" + node + "/device");
      link("../../" + hid.substr(4) + "/hidraw/" + node, "sys/class/hidraw/" + node);
      write("dev/" + node, "");
      ::chmod(path("dev/" + node).c_str(), 0600);
    }
  }

  // Process `pid` named `name` with descriptor 3 open on dev/<node>.
  void holder(int pid, const std::string& name, const std::string& node) const {
    const std::string dir = "proc/" + std::to_string(pid);
    write(dir + "/comm", name + "\n");
    link(path("dev/" + node), dir + "/fd/3");
  }

 private:
  std::string root_;
};

}  // namespace tavrik::testing
