// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/sensor.h"

#include <algorithm>

#include "backend/device_parts/connection.h"
#include "codecs/protocol.h"
#include "codecs/value_maps.h"
#include "codecs/wire.h"

namespace tavrik {

namespace {

// Every sensor request starts with these two bytes.
constexpr uint8_t kSensor0 = kSensorPrefix[0], kSensor1 = kSensorPrefix[1];
constexpr size_t kBlockA = 8, kBlockB = 5;

Status write_sensor_enabled(ConnectedDevice& device, uint8_t flag) {
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetSensorEnabled, {kSensor0, kSensor1, flag}));
  return ok_status();
}

// Arguments 00 04 00 X: X = 0 starts calibration, 1 stops it.
Status write_calibration(ConnectedDevice& device, uint8_t stop) {
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetCalibration, {kSensor0, kSensor1, 0, stop}));
  return ok_status();
}

// Sends `command` with 00 04 followed by `block`.
Status write_config_block(ConnectedDevice& device, uint16_t command,
                          const std::vector<uint8_t>& block) {
  std::vector<uint8_t> args{kSensor0, kSensor1};
  args.insert(args.end(), block.begin(), block.end());
  TAVRIK_RETURN_IF_ERROR(device.sr_with(command, args, 0));
  return ok_status();
}

// Reads `count` block bytes (response bytes 2 onwards) with `command`.
Result<std::vector<uint8_t>> read_config_block(ConnectedDevice& device, uint16_t command,
                                               size_t count) {
  std::vector<uint8_t> args(2 + count, 0);
  args[0] = kSensor0;
  args[1] = kSensor1;
  TAVRIK_ASSIGN_OR_RETURN(auto r, device.sr_with(command, args, 0));
  return std::vector<uint8_t>(r.begin() + 2, r.begin() + 2 + static_cast<ptrdiff_t>(count));
}

std::array<uint8_t, kBlockA> block_a(const std::vector<uint8_t>& bytes) {
  std::array<uint8_t, kBlockA> out{};
  std::copy_n(bytes.begin(), kBlockA, out.begin());
  return out;
}

// The stop of a calibration: the stop report, sensor off, normal mode. Each step is tried
// even when one before it fails: normal mode matters most, since in driver mode the mouse's
// buttons do nothing outside the app.
Status put_back_into_normal_mode(ConnectedDevice& device) {
  (void)write_calibration(device, 1);
  (void)write_sensor_enabled(device, 0);
  return write_device_mode(device, "normal");
}

// The same through a connection of its own, for a mouse that is no longer the connected
// one (its stop failed when the app switched to another): its nodes are found again.
Status put_back_through_new_connection(AppState& state, const DeviceSummary& mouse) {
  TAVRIK_ASSIGN_OR_RETURN(auto discovered, state.platform().discover());
  std::string notes;
  const auto note = [&notes](const std::string& path, const std::string& error) {
    notes += (notes.empty() ? "" : "; ") + path + ": " + error;
  };
  const auto candidates = connection_candidates(discovered, mouse);
  const auto lock = lock_of_mouse(state.platform(), candidates);
  for (const auto& candidate : candidates) {
    auto channel = state.platform().open_node(candidate.path);
    if (!channel) {
      note(candidate.path, channel.error());
      continue;
    }
    ConnectedDevice device(candidate, state.debug_log(), std::move(channel).value(),
                           *state.platform().clock);
    device.set_stop_token(state.stop_token());
    device.set_mouse_lock(lock);
    auto hold = device.hold_mouse();
    if (!hold) return std::move(hold).take_error();
    auto done = put_back_into_normal_mode(device);
    if (done) return ok_status();
    note(candidate.path, done.error());
  }
  if (notes.empty()) return fail("the mouse at " + mouse.path + " is no longer connected");
  return fail(notes);
}

}  // namespace

void to_json(Json& json, const SensorState& s) {
  json = Json{{"liftMode", s.liftMode},     {"sensorEnabled", s.sensorEnabled},
              {"deviceMode", s.deviceMode}, {"retrievedCalib", s.retrievedCalib},
              {"paramA", s.paramA},         {"paramB", s.paramB}};
}

Result<SensorState> sensor_snapshot(ConnectedDevice& device) {
  SensorState s;
  TAVRIK_ASSIGN_OR_RETURN(auto lift, device.sr_with(cmd::kGetLiftMode, {kSensor0, kSensor1, 0, 0}));
  TAVRIK_ASSIGN_OR_RETURN(const LiftMode mode, lift_mode_by_code(be16(lift, 2)));
  s.liftMode = std::string(mode.name);

  TAVRIK_ASSIGN_OR_RETURN(auto enabled,
                          device.sr_with(cmd::kGetSensorEnabled, {kSensor0, kSensor1, 0}));
  s.sensorEnabled = enabled[2] != 0;

  TAVRIK_ASSIGN_OR_RETURN(auto device_mode, device.sr_with(cmd::kGetDeviceMode, {0, 0}));
  TAVRIK_ASSIGN_OR_RETURN(s.deviceMode, device_mode_name(device_mode[0]));

  TAVRIK_ASSIGN_OR_RETURN(auto calib, read_config_block(device, cmd::kGetFirstSetBlockA, kBlockA));
  s.retrievedCalib = block_a(calib);

  if (mode.second_set) {
    TAVRIK_ASSIGN_OR_RETURN(auto a, read_config_block(device, cmd::kGetSecondSetBlockA, kBlockA));
    s.paramA = block_a(a);
    TAVRIK_ASSIGN_OR_RETURN(s.paramB, read_config_block(device, cmd::kGetSecondSetBlockB, kBlockB));
  } else {
    // The first set's block A is read again rather than reusing the first read.
    TAVRIK_ASSIGN_OR_RETURN(auto a, read_config_block(device, cmd::kGetFirstSetBlockA, kBlockA));
    s.paramA = block_a(a);
  }
  return s;
}

Status write_lift_mode(ConnectedDevice& device, std::string_view lift_mode) {
  TAVRIK_ASSIGN_OR_RETURN(const LiftMode mode, lift_mode_by_name(lift_mode));
  TAVRIK_RETURN_IF_ERROR(write_sensor_enabled(device, mode.sensor_enable));
  TAVRIK_RETURN_IF_ERROR(device.sr_with(
      cmd::kSetLiftMode, {kSensor0, kSensor1, hi_byte(mode.code), lo_byte(mode.code)}));
  return ok_status();
}

Status write_device_mode(ConnectedDevice& device, std::string_view mode) {
  TAVRIK_ASSIGN_OR_RETURN(const uint8_t value, device_mode_value(mode));
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetDeviceMode, {value, 0}));
  return ok_status();
}

Result<SensorState> get_sensor_state(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) { return sensor_snapshot(d); });
}

Result<SensorState> set_sensor_lift_mode(AppState& state, const std::string& lift_mode) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<SensorState> {
    TAVRIK_RETURN_IF_ERROR(write_lift_mode(d, lift_mode));
    return sensor_snapshot(d);
  });
}

// Driver mode, sensor on, lift mode "calib1", then the start report. Nothing is undone
// when a step fails.
Result<SensorState> start_sensor_calibration(AppState& state) {
  return with_device(state, [&state](ConnectedDevice& d) -> Result<SensorState> {
    // Remembered before sending: a request whose answer is lost may still have taken effect.
    state.driver_mode_mouse() = d.summary();
    TAVRIK_RETURN_IF_ERROR(write_device_mode(d, "driver"));
    TAVRIK_RETURN_IF_ERROR(write_sensor_enabled(d, 1));
    TAVRIK_RETURN_IF_ERROR(write_lift_mode(d, "calib1"));
    TAVRIK_RETURN_IF_ERROR(write_calibration(d, 0));
    return sensor_snapshot(d);
  });
}

// The stop report, sensor off, normal mode. The lift mode active before the start is not
// restored.
Result<SensorState> stop_sensor_calibration(AppState& state) {
  return with_device(state, [&state](ConnectedDevice& d) -> Result<SensorState> {
    TAVRIK_RETURN_IF_ERROR(write_calibration(d, 1));
    TAVRIK_RETURN_IF_ERROR(write_sensor_enabled(d, 0));
    TAVRIK_RETURN_IF_ERROR(write_device_mode(d, "normal"));
    auto& remembered = state.driver_mode_mouse();
    if (remembered && same_mouse(*remembered, d.summary())) remembered.reset();
    return sensor_snapshot(d);
  });
}

void stop_calibration_before_switch(AppState& state, const DeviceSummary* next) {
  auto& remembered = state.driver_mode_mouse();
  if (!remembered || (next && same_mouse(*remembered, *next))) return;
  auto& current = state.device_slot();
  // Only the connection can reach the mouse now; one not connected is seen to at exit.
  if (!current || !same_mouse(current->summary(), *remembered)) return;
  current->set_stop_token(state.stop_token());
  auto hold = current->hold_mouse();
  if (auto done = hold ? put_back_into_normal_mode(*current) : Status(std::move(hold).take_error());
      !done) {
    current->append_log("warn", "Could not stop the calibration on " + current->summary().path +
                                    ": " + done.error());
    return;
  }
  remembered.reset();
}

Status leave_driver_mode(AppState& state) {
  auto guard = state.device_mutex().lock();
  if (!guard) return fail("Device state lock was poisoned");
  auto& remembered = state.driver_mode_mouse();
  // Nothing to put back: no calibration was started, or it was stopped (the usual case).
  if (!remembered) return ok_status();
  auto& current = state.device_slot();
  Status done = ok_status();
  if (current && same_mouse(current->summary(), *remembered)) {
    current->set_stop_token(state.stop_token());
    auto hold = current->hold_mouse();
    done = hold ? put_back_into_normal_mode(*current) : Status(std::move(hold).take_error());
  } else {
    done = put_back_through_new_connection(state, *remembered);
  }
  if (done) remembered.reset();
  return done;
}

// An empty block B selects the first set; otherwise both blocks go to the second set. Both
// lengths are checked before either block is written, so a wrong block B writes nothing.
Result<SensorState> set_sensor_params(AppState& state, const std::vector<uint8_t>& param_a,
                                      const std::vector<uint8_t>& param_b) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<SensorState> {
    if (param_a.size() != kBlockA) return fail("Sensor config A must contain exactly 8 bytes");
    if (!param_b.empty() && param_b.size() != kBlockB) {
      return fail("Sensor config B must contain exactly 5 bytes");
    }
    if (param_b.empty()) {
      TAVRIK_RETURN_IF_ERROR(write_config_block(d, cmd::kSetFirstSetBlockA, param_a));
    } else {
      TAVRIK_RETURN_IF_ERROR(write_config_block(d, cmd::kSetSecondSetBlockA, param_a));
      TAVRIK_RETURN_IF_ERROR(write_config_block(d, cmd::kSetSecondSetBlockB, param_b));
    }
    return sensor_snapshot(d);
  });
}

}  // namespace tavrik
