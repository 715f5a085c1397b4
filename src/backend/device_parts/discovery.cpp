// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "backend/posix_file.h"
#include "backend/serials.h"
#include "codecs/hex_text.h"
#include "codecs/text.h"
#include "codecs/utf8.h"

namespace tavrik {

namespace {

// Turns the entries of the hidraw class directory in sysfs into a sorted list of supported mice.
// Each entry's uevent text is read first and decides, by vendor and product id, whether the entry
// is kept; its ancestor directories are searched afterwards for the USB attributes that give
// interface number, group, maker and product name. An entry that fails costs a warning, while a
// directory that cannot be listed fails the call. Parsing helpers answer bad text with nothing,
// file helpers answer failures with an error.
struct Model {
  uint16_t product_id;
  const char* name;
};
constexpr uint16_t kWiredOnlyModel = 0x0099;
// A new row makes a product discoverable; model_has_battery then reports a battery for it unless
// that test is changed too.
constexpr Model kSupportedModels[] = {
    {kWiredOnlyModel, "Razer Basilisk V3"},
    {0x00AA, "Razer Basilisk V3 Pro (wired)"},
    {0x00AB, "Razer Basilisk V3 Pro (wireless)"},
};

Error os_error(int error_number) { return fail(system_error_text(error_number)); }

// Entries of a sysfs class directory are symbolic links into the device tree, so the path must be
// resolved before its parents mean anything. realpath allocates the buffer when given null, hence
// the release through free.
Result<std::string> canonical_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return os_error(errno);
  return std::string(resolved.get());
}

// sysfs attributes are short; a file that goes on (a link to a device node, a tree that is
// not really sysfs) is read only this far.
constexpr size_t kMaxAttributeLength = size_t{64} * 1024;

// The file's text, at most kMaxAttributeLength bytes of it.
Result<std::string> read_attribute_file(const std::string& path) {
  return read_file_up_to(path, kMaxAttributeLength);
}

// lstat does not follow links, so a dangling link counts as existing: the later read then fails
// instead of the search moving on to a higher directory.
bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and "/" gives an empty string, which
// callers treat as the end of the climb.
std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return path.empty() || path == "/" ? "" : "/";
  return path.substr(0, slash);
}

// Unsigned hexadecimal with an optional leading "+", no larger than `max`.
std::optional<uint32_t> parse_hex(std::string_view text, uint32_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const auto digit = hex_digit_value(c);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
    // Checked after each digit so the value cannot wrap: with a max of 0xFFFF, the next step
    // reaches at most 0xFFFFF, which fits 32 bits.
    if (value > max) return std::nullopt;
  }
  return value;
}

// Ids in HID_ID are padded to eight digits: "00001532" loses its leading "0000" and parses as
// 0x1532. Eight zeros strip down to nothing and so count as no id.
std::optional<uint16_t> parse_hid_id_part(std::string_view part) {
  while (part.substr(0, 4) == "0000") part.remove_prefix(4);
  auto value = parse_hex(part, 0xFFFF);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

// A field stays empty when its line is missing or cannot be used.
struct Uevent {
  std::optional<uint16_t> vendor;
  std::optional<uint16_t> product;
  std::optional<std::string> name;
  std::optional<std::string> uniq;
};

Uevent parse_uevent(std::string_view text) {
  Uevent out;
  for (const std::string_view line : split_lines(text, LineEnd::kNewlineOrCrLf)) {
    // Seven is the length of "HID_ID=", the shortest key looked for, so a shorter line cannot
    // match.
    if (line.size() < 7) continue;
    if (line.starts_with("HID_ID=")) {
      std::vector<std::string_view> parts;
      std::string_view rest = line.substr(7);
      for (;;) {
        const size_t colon = rest.find(':');
        // Without a further colon this takes the whole rest, so the last part is stored before the
        // loop ends.
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest = rest.substr(colon + 1);
      }
      // The parts are bus, vendor and product: "0003:00001532:000000AA" gives vendor 0x1532 and
      // product 0x00AA. With another number of parts the positions mean nothing, so the line is
      // ignored.
      if (parts.size() != 3) continue;
      out.vendor = parse_hid_id_part(parts[1]);
      out.product = parse_hid_id_part(parts[2]);
    } else if (line.starts_with("HID_NAME=")) {
      out.name = std::string(line.substr(9));
    } else if (line.starts_with("HID_UNIQ=")) {
      std::string_view value = line.substr(9);
      // An empty value is not stored, so a mouse without a serial has none rather than an empty
      // one.
      if (!value.empty()) out.uniq = std::string(value);
    }
  }
  return out;
}

}  // namespace

void to_json(Json& json, const DeviceSummary& s) {
  json = Json{{"path", s.path},
              {"vendorId", s.vendorId},
              {"productId", s.productId},
              {"productName", s.productName},
              {"manufacturer", optional_json(s.manufacturer)},
              {"serial", optional_json(s.serial)},
              {"interfaceNumber", optional_json(s.interfaceNumber)},
              {"supportedName", s.supportedName},
              {"probeGroup", s.probeGroup}};
}

std::optional<std::string> supported_model_name(uint16_t product_id) {
  for (const auto& model : kSupportedModels) {
    if (model.product_id == product_id) return std::string(model.name);
  }
  return std::nullopt;
}

std::string model_without_link(std::string_view name) {
  for (std::string_view suffix : {" (wired)", " (wireless)"}) {
    if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string short_model_name(std::string_view name) {
  constexpr std::string_view kMaker = "Razer ";
  if (name.starts_with(kMaker)) name.remove_prefix(kMaker.size());
  return model_without_link(name);
}

// True for every id but one, unsupported ids included, so ask only about a supported product.
bool model_has_battery(uint16_t product_id) { return product_id != kWiredOnlyModel; }

uint8_t interface_preference_rank(std::optional<uint8_t> interface_number) {
  // The largest rank a byte holds, so no numbered interface can sort behind a node without a
  // number.
  if (!interface_number) return 255;
  switch (*interface_number) {
    case 3:
      return 0;
    case 2:
      return 1;
    case 1:
      return 2;
    case 0:
      return 3;
    default:
      return static_cast<uint8_t>(*interface_number + 4);
  }
}

namespace {

struct AncestorFile {
  std::string directory;  // canonical
  std::string text;       // trimmed
};

// The nearest file `name` in the canonical directory of `start` or one of its 7 nearest
// ancestors, with the directory that holds it.
Result<std::optional<AncestorFile>> find_ancestor_file(const std::string& start,
                                                       const std::string& name) {
  TAVRIK_ASSIGN_OR_RETURN(std::string directory, canonical_path(start));
  for (int level = 0; level < 8; ++level) {
    // The root is replaced by an empty prefix so that the result is "/name" and not "//name".
    const std::string candidate = (directory == "/" ? "" : directory) + "/" + name;
    if (entry_exists(candidate)) {
      // The nearest match decides: if it exists but cannot be read, the search ends with that
      // error and no higher directory is tried.
      TAVRIK_ASSIGN_OR_RETURN(std::string text, read_attribute_file(candidate));
      return std::optional<AncestorFile>(
          AncestorFile{std::move(directory), std::string(trim_white_space(text))});
    }
    if (directory == "/" || directory.empty()) break;
    directory = parent_of(directory);
  }
  return std::optional<AncestorFile>();
}

}  // namespace

Result<std::optional<std::string>> read_ancestor_file(const std::string& start,
                                                      const std::string& name) {
  TAVRIK_ASSIGN_OR_RETURN(auto found, find_ancestor_file(start, name));
  if (!found) return std::optional<std::string>();
  return std::optional<std::string>(std::move(found->text));
}

namespace {

// One entry of the class directory as a summary; nothing for a node that is not a supported
// mouse's, an error when a file of it cannot be read.
Result<std::optional<DeviceSummary>> describe_entry(const std::string& entry_path,
                                                    const std::string& file_name) {
  TAVRIK_ASSIGN_OR_RETURN(std::string uevent_text,
                          read_attribute_file(entry_path + "/device/uevent"));
  const Uevent uevent = parse_uevent(uevent_text);
  // An absent vendor compares unequal to the constant, so it needs no test of its own. Rejecting
  // here, before further reads, keeps other devices' attributes from causing warnings.
  if (uevent.vendor != kRazerVendorId || !uevent.product) return std::optional<DeviceSummary>();
  auto model = supported_model_name(*uevent.product);
  if (!model) return std::optional<DeviceSummary>();

  DeviceSummary summary;
  summary.path = "/dev/" + utf8_lossy(file_name);
  summary.vendorId = kRazerVendorId;
  summary.productId = *uevent.product;
  summary.supportedName = std::move(*model);
  summary.serial = uevent.uniq;
  // Comes before the remaining reads, so the serial is handed over even if one of them fails and
  // the entry is dropped.
  if (summary.serial) remember_serial(*summary.serial);

  TAVRIK_ASSIGN_OR_RETURN(auto usb_interface, find_ancestor_file(entry_path, "bInterfaceNumber"));
  if (usb_interface) {
    // The attribute is hexadecimal text, "02" giving 2. Text that does not parse leaves the number
    // absent, but the directory found still decides the group below.
    if (auto number = parse_hex(usb_interface->text, 0xFF)) {
      summary.interfaceNumber = static_cast<uint8_t>(*number);
    }
  }

  // The interfaces of one mouse share a group: the USB device, the directory above the
  // USB interface. Without a USB interface above it, the node's HID device is its group.
  TAVRIK_ASSIGN_OR_RETURN(std::string canonical, canonical_path(entry_path));
  if (canonical == "/" || canonical.empty()) return fail("hidraw device has no parent");
  const std::string parent = parent_of(canonical);
  if (parent == "/") return fail("HID interface has no USB parent");
  if (usb_interface && usb_interface->directory != "/" && !usb_interface->directory.empty()) {
    // For an interface directory ending in "/1-2/1-2:1.0" the group ends in "/1-2", the same for
    // each interface of that USB device.
    summary.probeGroup = utf8_lossy(parent_of(usb_interface->directory));
  } else {
    // The canonical entry ends in "/<HID device>/hidraw/hidraw0"; `parent` is the "hidraw"
    // directory, and one step higher is the HID device.
    summary.probeGroup = utf8_lossy(parent_of(parent));
  }

  TAVRIK_ASSIGN_OR_RETURN(auto manufacturer, read_ancestor_file(entry_path, "manufacturer"));
  TAVRIK_ASSIGN_OR_RETURN(auto product, read_ancestor_file(entry_path, "product"));
  summary.manufacturer = std::move(manufacturer);
  if (product) {
    summary.productName = std::move(*product);
  } else if (uevent.name) {
    summary.productName = *uevent.name;
  } else {
    summary.productName = "Razer HID device";
  }
  return std::optional<DeviceSummary>(std::move(summary));
}

}  // namespace

Result<std::vector<DeviceSummary>> discover_devices_in(const std::string& sysfs_root,
                                                       const DiscoveryWarning& warn) {
  const std::string class_dir = sysfs_root + "/class/hidraw";
  struct stat st;
  // A root without this directory means no devices, not a failure.
  if (::stat(class_dir.c_str(), &st) != 0) return std::vector<DeviceSummary>{};

  struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, DirCloser> dir(::opendir(class_dir.c_str()));
  if (!dir) return os_error(errno);

  std::vector<DeviceSummary> devices;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each pass because the work on the previous entry may have left a value in it.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return os_error(errno);
      break;
    }
    const std::string file_name = entry->d_name;
    if (file_name == "." || file_name == "..") continue;
    const std::string entry_path = class_dir + "/" + file_name;
    // One entry that cannot be read (a device unplugged while the directory is read, an
    // entry the kernel half removed) costs that entry only, not every mouse beside it.
    auto described = describe_entry(entry_path, file_name);
    if (!described) {
      // The callback may be empty, as it is by default, and calling an empty std::function throws.
      if (warn) warn("discovery skipped " + utf8_lossy(entry_path) + ": " + described.error());
      continue;
    }
    // The outer value says the entry could be read, the inner one that it is a supported mouse.
    // Others are passed over without a warning.
    if (*described) devices.push_back(std::move(**described));
  }

  // Keeps a mouse's interfaces together with the preferred one first, an order the hotplug tracker
  // relies on to choose its node. Paths compare as text, so "hidraw10" precedes "hidraw2". The
  // tuples refer to temporary ranks and must be compared within this one expression.
  std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
    return std::forward_as_tuple(a.probeGroup, interface_preference_rank(a.interfaceNumber),
                                 a.path) <
           std::forward_as_tuple(b.probeGroup, interface_preference_rank(b.interfaceNumber),
                                 b.path);
  });
  return devices;
}

Result<std::vector<DeviceSummary>> discover_devices(const DiscoveryWarning& warn) {
  return discover_devices_in("/sys", warn);
}

}  // namespace tavrik
