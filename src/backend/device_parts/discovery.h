// SPDX-License-Identifier: GPL-3.0-or-later
// Finding supported mice: walks the hidraw class directory in sysfs, keeps the nodes of
// supported Razer products and describes each as a DeviceSummary. Never opens a node.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct DeviceSummary {
  std::string path;  // "/dev/" + the hidraw entry name
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string productName;
  std::optional<std::string> manufacturer;
  std::optional<std::string> serial;
  std::optional<uint8_t> interfaceNumber;
  std::string supportedName;
  std::string probeGroup;  // the USB device above the node's USB interface, else its HID device

  bool operator==(const DeviceSummary&) const = default;
};
void to_json(Json& json, const DeviceSummary& summary);

// Whether two nodes belong to the same mouse: the same product in the same probe group.
inline bool same_mouse(const DeviceSummary& a, const DeviceSummary& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId && a.probeGroup == b.probeGroup;
}

constexpr uint16_t kRazerVendorId = 0x1532;

// Model name of a supported product id, or nothing for any other product.
std::optional<std::string> supported_model_name(uint16_t product_id);

// A model name without how the mouse is linked: "Razer Basilisk V3 Pro (wireless)" is
// "Razer Basilisk V3 Pro", one mouse on its cable or its receiver.
std::string model_without_link(std::string_view name);
// The same as a panel or a bar has room for it, without the maker too: "Basilisk V3 Pro".
std::string short_model_name(std::string_view name);
// Whether the model has a battery to read: all but the wired-only Basilisk V3 (the wireless
// Basilisk V3 Pro has one, by cable or receiver).
bool model_has_battery(uint16_t product_id);

// Sort rank of an interface number: 3, 2, 1, 0, then 4 and up, then none.
uint8_t interface_preference_rank(std::optional<uint8_t> interface_number);

// Told of each entry discovery skips because it could not be read, with why.
using DiscoveryWarning = std::function<void(const std::string& message)>;

// The supported nodes under /sys/class/hidraw, sorted. An entry that cannot be read is
// skipped (and `warn` told); a class directory that cannot be listed fails the whole list.
Result<std::vector<DeviceSummary>> discover_devices(const DiscoveryWarning& warn = {});
// The same below another sysfs root (the directory that holds class/hidraw).
Result<std::vector<DeviceSummary>> discover_devices_in(const std::string& sysfs_root,
                                                       const DiscoveryWarning& warn = {});

// Trimmed content of the nearest file `name` in the canonical directory of `start` or one
// of its 7 nearest ancestors; nothing when none exists.
Result<std::optional<std::string>> read_ancestor_file(const std::string& start,
                                                      const std::string& name);

}  // namespace tavrik
