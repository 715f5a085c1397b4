// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated mouse: a stateful model of one supported mouse that answers 90-byte
// feature reports the way the real device does, with faults that tests can inject.
// Its state is plain data (serialisable to JSON); one handler per concern answers each
// request, found by its command code.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/device_parts/report_channel.h"
#include "codecs/json.h"
#include "codecs/protocol.h"
#include "codecs/result.h"

namespace tavrik::sim {

using Rgb = std::array<uint8_t, 3>;
// One 90-byte report, without the report number of the ioctl buffer.
using Report = std::array<uint8_t, kReportSize>;

struct DpiStage {
  uint8_t id = 0;
  uint16_t x = 0;
  uint16_t y = 0;
};

struct LedZoneState {
  uint8_t effect = 1;
  uint8_t mode = 0;
  uint8_t speed = 0;
  std::vector<Rgb> colors;
  uint8_t brightness = 255;
};

// One stored button assignment, exactly as written: class, length byte, value bytes.
struct ButtonRecord {
  uint8_t fn_class = 0;
  uint8_t length = 0;
  std::array<uint8_t, 5> value{};
};

struct ProfileState {
  uint8_t scroll_mode = 0;  // 0 tactile, 1 freespin
  bool scroll_acceleration = false;
  bool scroll_smart_reel = false;
  uint8_t polling_rate_ms = 1;
  uint16_t dpi_x = 800;
  uint16_t dpi_y = 800;
  uint8_t active_dpi_stage = 2;
  uint8_t stage_count = 0;  // as written; may differ from stages.size()
  std::vector<DpiStage> stages;
  std::map<uint8_t, LedZoneState> led;  // zones 1 (wheel), 4 (logo), 10 (strip)
  // Keyed by (button id, layer).
  std::map<std::pair<uint8_t, uint8_t>, ButtonRecord> buttons;
  std::vector<uint8_t> info_block;
};

struct MacroState {
  std::vector<uint8_t> function;  // sized by the announced size
  std::vector<uint8_t> info;
};

// The sensor's device-wide settings. The three configuration blocks are named as the commands
// that read and write them; a SensorState record shows the first-set block A as retrievedCalib,
// the active set's block A as paramA and block B as paramB.
struct SimSensor {
  uint16_t lift_code = 0x0101;
  bool sensor_enabled = false;
  std::array<uint8_t, 8> first_set_block_a{};
  std::array<uint8_t, 8> second_set_block_a{};
  std::array<uint8_t, 5> block_b{};
  bool calibrating = false;
};

struct SimState {
  uint16_t product_id = 0x00AB;
  std::string serial;
  std::array<uint8_t, 4> firmware{};
  bool has_battery = true;
  uint8_t battery_level = 200;  // 0-255 as the device reports it
  bool charging = false;
  uint8_t device_mode = 0;
  std::vector<uint8_t> stored_profiles;  // ids of the stored slots, in the order reported
  std::array<ProfileState, 6> profiles;
  uint32_t flash_total = 0;
  uint32_t flash_free = 0;
  uint32_t flash_recycled = 0;
  std::map<uint16_t, MacroState> macros;
  SimSensor sensor;
  // Macro flash erase: finishes at this poll (1 = the first poll after the start).
  unsigned erase_polls_needed = 3;
  std::optional<unsigned> erase_polls_seen;  // set while an erase is running
  // Fixed answers: the reply arguments for a command code, whatever the request (models a
  // device that reports something unusual).
  std::map<uint16_t, std::vector<uint8_t>> reply_overrides;
};

// The supported models: 0x0099, 0x00AA, 0x00AB.
SimState default_state(uint16_t product_id);
Json state_to_json(const SimState& state);

struct Fault {
  // kForeignArgs: the reply is for the same command asked with other arguments, as when
  // another program's request came in between: argument byte `value` of the reply differs
  // from the request's (its lowest bit flipped: a neighbouring profile, zone, button, layer
  // or macro id).
  enum class Kind { kStatus, kReplyCommand, kErrnoOnSend, kErrnoOnRead, kForeignArgs };
  uint16_t command = 0;
  Kind kind = Kind::kStatus;
  int value = 0;  // status byte, reply command code, errno or argument byte index
  unsigned count = 1;
  // The USB interface whose exchanges it hits; nothing: every interface.
  std::optional<uint8_t> interface = std::nullopt;
};
// Parses {"device":0,"command":130,"status":1,"count":15} and the other forms ("replyCommand",
// "errno" with "on", "foreignArgAt"), each with an optional "interface"; `device` is left to
// the caller.
Result<Fault> fault_from_json(const Json& json);

// One request as the mouse received it.
struct ReceivedRequest {
  uint16_t command = 0;
  std::vector<uint8_t> args;  // argument-count bytes
  Report report{};
};

class SimulatedMouse {
 public:
  explicit SimulatedMouse(SimState state);
  explicit SimulatedMouse(uint16_t product_id = 0x00AB)
      : SimulatedMouse(default_state(product_id)) {}

  // The two ioctls as the hidraw node of USB interface `interface` answers them (nothing: a
  // node that names no interface): 0 or an errno. Every interface reaches the same mouse;
  // only faults can tell them apart. Thread-safe.
  int send_feature(const FeatureBuffer& buffer, std::optional<uint8_t> interface = std::nullopt);
  int get_feature(FeatureBuffer& buffer, std::optional<uint8_t> interface = std::nullopt);

  void inject(const Fault& fault);
  void clear_faults();

  // Unplugging makes every ioctl on the mouse's nodes fail with ENODEV. Each plug starts a
  // new generation: a node opened before an unplug stays dead after the replug, as a hidraw
  // descriptor does (the kernel never revives one of a removed node). Thread-safe.
  void unplug();
  void plug();
  bool plugged() const;
  uint64_t generation() const;
  // Whether a node opened in `generation` still reaches the mouse.
  bool serves(uint64_t generation) const;
  // Sets the battery as the device reports it (level 0-255). Thread-safe.
  void set_battery(uint8_t level, bool charging);
  // Sets the poll at which a macro flash erase finishes (20 makes it take the whole time a
  // host allows). Thread-safe.
  void set_erase_polls(unsigned polls);
  // Every `n`th exchange (request sent) answers busy once before it answers, as a mouse
  // does now and then while it writes its flash; 0: never. Thread-safe.
  void set_busy_every(unsigned n);

  // Direct access for single-threaded tests.
  SimState& state() { return state_; }
  const std::vector<ReceivedRequest>& requests() const { return requests_; }
  void clear_requests() { requests_.clear(); }
  // Number of get-feature calls answered (including busy and faulted ones).
  size_t reads() const { return reads_; }
  Json to_json() const;  // thread-safe

 private:
  // Processes one request and gives the reply report (status in byte 0).
  Report handle(const Report& request);
  Fault* next_fault(uint16_t command, bool for_send, std::optional<uint8_t> interface);

  mutable std::mutex mutex_;
  SimState state_;
  std::deque<Fault> faults_;
  std::vector<ReceivedRequest> requests_;
  bool plugged_ = true;
  uint64_t generation_ = 1;
  std::optional<Report> pending_;  // the last reply, as a device keeps it
  uint16_t pending_command_ = 0;
  size_t reads_ = 0;
  unsigned busy_every_ = 0;
  uint64_t exchanges_ = 0;
  bool busy_once_ = false;  // the next read answers busy
};

// A report channel that talks to a simulated mouse (shared, so tests keep a handle), like
// a descriptor opened on its node now: once the mouse is unplugged it fails with ENODEV
// for good.
class SimChannel final : public ReportChannel {
 public:
  explicit SimChannel(std::shared_ptr<SimulatedMouse> mouse)
      : mouse_(std::move(mouse)), generation_(mouse_->generation()) {}
  int send_feature(FeatureBuffer& buffer) override {
    return mouse_->serves(generation_) ? mouse_->send_feature(buffer) : ENODEV;
  }
  int get_feature(FeatureBuffer& buffer) override {
    return mouse_->serves(generation_) ? mouse_->get_feature(buffer) : ENODEV;
  }

 private:
  std::shared_ptr<SimulatedMouse> mouse_;
  uint64_t generation_;
};

}  // namespace tavrik::sim
