// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/connection.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "backend/device_parts/sensor.h"
#include "backend/device_parts/snapshot.h"
#include "codecs/text.h"

namespace tavrik {

std::vector<DeviceSummary> connection_candidates(const std::vector<DeviceSummary>& discovered,
                                                 const DeviceSummary& selected) {
  std::vector<DeviceSummary> candidates;
  for (const auto& d : discovered) {
    if (same_mouse(d, selected)) candidates.push_back(d);
  }
  const auto key = [&](const DeviceSummary& d) {
    return std::make_tuple(d.path != selected.path, interface_preference_rank(d.interfaceNumber),
                           std::cref(d.path));
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return candidates;
}

Result<DeviceState> connect_device(AppState& state, const std::string& path) {
  TAVRIK_ASSIGN_OR_RETURN(auto discovered, state.platform().discover());
  const auto selected = std::find_if(discovered.begin(), discovered.end(),
                                     [&](const DeviceSummary& d) { return d.path == path; });
  if (selected == discovered.end()) return fail("No supported Razer device found at " + path);

  // The probe reads the mouse like any command does, so other processes wait meanwhile;
  // the lock covers every node of the mouse, which the connection keeps for its commands.
  const auto candidates = connection_candidates(discovered, *selected);
  const auto lock = lock_of_mouse(state.platform(), candidates);
  std::optional<MouseLock::Hold> probing;
  if (lock) {
    auto hold = lock->acquire(*state.platform().clock, state.stop_token());
    if (!hold) return std::move(hold).take_error();
    probing.emplace(std::move(hold).value());
  }

  std::vector<std::string> notes;
  for (const auto& candidate : candidates) {
    auto channel = state.platform().open_node(candidate.path);
    if (!channel) {
      notes.push_back(
          candidate.path +
          ": Could not open. Check hidraw permissions or udev rules: " + channel.error());
      continue;
    }
    // Probed without the device lock: the previous connection stays usable meanwhile.
    ConnectedDevice device(candidate, state.debug_log(), std::move(channel).value(),
                           *state.platform().clock);
    device.set_stop_token(state.stop_token());
    device.set_mouse_lock(lock);
    auto device_state = snapshot(device, "direct");
    if (!device_state) {
      notes.push_back(candidate.path + ": " + device_state.error());
      continue;  // `device` closes its descriptor here
    }
    // Released before the device lock is taken: a command holding that lock takes the
    // mouse lock next, never the other way round.
    probing.reset();
    const auto replace = [&] {
      state.device_slot().reset();
      state.device_slot().emplace(std::move(device));
    };
    if (auto guard = state.device_mutex().lock()) {
      // A calibration left running on another mouse is stopped while the app can still
      // reach that mouse; connecting to the same mouse again keeps it running.
      stop_calibration_before_switch(state, &device.summary());
      replace();
    } else {
      // The slot's old content is discarded, so a lock poisoned while it was in use is
      // usable again; the old connection is not used any more.
      auto replacing = state.device_mutex().lock_to_replace();
      replace();
    }
    return device_state;
  }

  return fail("Could not talk to the selected Razer device on any matching hidraw node. Tried: " +
              join(notes, "; "));
}

Result<DeviceState> refresh_device_state(AppState& state, const std::string& profile) {
  return with_device(state, [&](ConnectedDevice& d) { return snapshot(d, profile); });
}

Result<Response> send_raw_command(AppState& state, uint16_t command,
                                  const std::vector<uint8_t>& args) {
  return with_device(state, [&](ConnectedDevice& d) { return d.sr_with(command, args, 0); });
}

}  // namespace tavrik
