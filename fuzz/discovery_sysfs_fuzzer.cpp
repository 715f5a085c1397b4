// SPDX-License-Identifier: GPL-3.0-or-later
// The sysfs files discovery reads, from the fuzzer's bytes: the HID device's uevent, the USB
// interface's bInterfaceNumber (present or not, and at the right level or one off), the USB
// device's manufacturer and product, and the hidraw entry's name. They are written into a
// tree laid out as the kernel lays it out, and discovery runs over it as it runs over /sys.
// Whatever the files hold, it must not crash; every device it lists must be a supported
// Razer product under /dev; its record must serialise, and the line `tavrikctl list`
// prints from it must hold no control character.
//
// Input: one layout byte, then the fields separated by the byte 0xFF (missing fields are
// empty): uevent, bInterfaceNumber, manufacturer, product, entry name.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "codecs/json.h"
#include "codecs/utf8.h"
#include "fuzz_support.h"

using namespace tavrik;
using fuzz::check;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsbDevice = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
constexpr const char* kInterface = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";
constexpr const char* kHid = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:1532:00AB.0001";

// The tree, made once per process in the temporary directory (tmpfs where there is one).
class Tree {
 public:
  Tree() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tavrik-fuzz-sysfs-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    root_ = pattern;
    fs::create_directories(path(kHid) + "/hidraw/hidraw0");
    fs::create_symlink("../../../0003:1532:00AB.0001", path(kHid) + "/hidraw/hidraw0/device");
    fs::create_directories(path("class/hidraw"));
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  const std::string& root() const { return root_; }

  void put(std::string_view relative, bool present, std::string_view text) const {
    const std::string file = path(relative);
    if (!present) {
      ::unlink(file.c_str());
      return;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
  }

  // Lists the node under `name` only (a link to the node directory, as the kernel has it).
  void set_entry(const std::string& name) {
    if (name == entry_) return;
    if (!entry_.empty()) ::unlink(path("class/hidraw/" + entry_).c_str());
    fs::create_symlink("../../" + std::string(kHid) + "/hidraw/hidraw0",
                       path("class/hidraw/" + name));
    entry_ = name;
  }

 private:
  std::string root_;
  std::string entry_;
};

// A name a directory entry can have: no '/' or NUL, not "." or "..", not empty, at most 255
// bytes.
std::string entry_name(std::string_view field) {
  std::string name;
  for (char c : field.substr(0, 255)) name += (c == '/' || c == '\0') ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = "hidraw0";
  return name;
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  if (size == 0) return 0;
  const uint8_t layout = data[0];
  std::vector<std::string_view> fields;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (fields.size() < 4) {
    const size_t separator = rest.find('\xFF');
    fields.push_back(rest.substr(0, separator));
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
  }
  fields.push_back(rest);

  // Layout bits: 0 uevent present, 1 bInterfaceNumber present, 2 it sits one level too high
  // (on the USB device), 3 manufacturer present, 4 product present.
  tree.put(std::string(kHid) + "/uevent", layout & 1, fields[0]);
  const bool interface_high = layout & 4;
  tree.put(std::string(kInterface) + "/bInterfaceNumber", (layout & 2) && !interface_high,
           fields[1]);
  tree.put(std::string(kUsbDevice) + "/bInterfaceNumber", (layout & 2) && interface_high,
           fields[1]);
  tree.put(std::string(kUsbDevice) + "/manufacturer", layout & 8, fields[2]);
  tree.put(std::string(kUsbDevice) + "/product", layout & 16, fields[3]);
  tree.set_entry(entry_name(fields[4]));

  auto devices = discover_devices_in(tree.root());
  if (!devices) {
    check(!devices.error().empty(), "an empty error");
    return 0;
  }
  check(devices->size() <= 1, "one node listed more than once");
  for (const auto& device : *devices) {
    check(device.vendorId == kRazerVendorId, "a device of another vendor");
    check(supported_model_name(device.productId).has_value(), "an unsupported product");
    check(device.supportedName == *supported_model_name(device.productId), "a wrong model name");
    check(device.path.starts_with("/dev/") && device.path.find('/', 5) == std::string::npos,
          "a path outside /dev");
    const std::string text = dump_json(Json(device));
    check(Json::accept(text), "a record that does not serialise to JSON");
    const std::string serial = device.serial.value_or("");
    for (std::string_view shown :
         {std::string_view(device.path), std::string_view(device.productName),
          std::string_view(serial)}) {
      check(!has_control_character(escape_for_terminal(shown)), "a control character printed");
    }
  }

  auto product = read_ancestor_file(tree.path(kHid) + "/hidraw/hidraw0", "product");
  check(static_cast<bool>(product), "reading an ancestor file failed");
  if (*product) {
    const std::string_view text = **product;
    check(text.empty() || (text.front() != ' ' && text.back() != ' '), "an untrimmed file");
  }
  return 0;
}
