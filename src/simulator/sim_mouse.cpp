#include "simulator/sim_mouse.h"

#include <algorithm>
#include <cstring>

#include "backend/hex_text.h"
#include "backend/json_read.h"
#include "backend/value_maps.h"

namespace tavrik::sim {

namespace {

constexpr uint8_t kBusy = 0x01, kSuccess = 0x02, kFailure = 0x03, kUnsupported = 0x05;

constexpr uint8_t kWheel = 1, kLogo = 4, kStrip = 10;
constexpr uint8_t kZones[] = {kWheel, kLogo, kStrip};

std::string zone_name(uint8_t zone) {
  for (const auto& z : led_zones()) {
    if (z.number == zone) return std::string(z.name);
  }
  return std::to_string(zone);
}

// Factory assignments of the normal layer: class, length, values.
struct DefaultButton {
  uint8_t id;
  ButtonRecord record;
};
const DefaultButton kDefaultButtons[] = {
    {0x01, {0x01, 1, {0x01}}},
    {0x02, {0x01, 1, {0x02}}},
    {0x03, {0x01, 1, {0x03}}},
    {0x04, {0x01, 1, {0x04}}},
    {0x05, {0x01, 1, {0x05}}},
    {0x09, {0x01, 1, {0x09}}},
    {0x0A, {0x01, 1, {0x0A}}},
    {0x34, {0x01, 1, {0x68}}},
    {0x35, {0x01, 1, {0x69}}},
    {0x0E, {0x07, 1, {0x04}}},                          // profile switch: next_loop
    {0x0F, {0x06, 5, {0x05, 0x01, 0x90, 0x01, 0x90}}},  // DPI switch: aim at 400
    {0x60, {0x06, 1, {0x06}}},                          // DPI switch: next_loop
    {0x6A, {0x12, 1, {0x01}}},                          // scroll mode toggle
};

std::array<uint8_t, 90> finish_reply(std::array<uint8_t, 90> reply, uint8_t status) {
  reply[0] = status;
  uint8_t checksum = 0;
  for (size_t i = 2; i < 88; ++i) checksum ^= reply[i];
  reply[88] = checksum;
  return reply;
}

bool known_button(uint8_t id) {
  return std::any_of(std::begin(kDefaultButtons), std::end(kDefaultButtons),
                     [id](const auto& b) { return b.id == id; });
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

ProfileState default_profile() {
  ProfileState p;
  const uint16_t dpis[] = {400, 800, 1600, 3200, 6400};
  for (uint8_t i = 0; i < 5; ++i) p.stages.push_back({i, dpis[i], dpis[i]});
  p.stage_count = 5;
  p.active_stage = 2;
  p.led[kWheel] = {1, 0, 0, {{0x00, 0xFF, 0x00}}, 255};
  p.led[kLogo] = {3, 0, 0, {}, 200};
  p.led[kStrip] = {4, 1, 180, {}, 128};
  for (const auto& b : kDefaultButtons) {
    p.buttons[{b.id, 0}] = b.record;
    p.buttons[{b.id, 1}] = ButtonRecord{};
  }
  return p;
}

}  // namespace

SimState default_state(uint16_t product_id) {
  SimState s;
  s.product_id = product_id;
  s.serial = product_id == 0x0099 ? "PM2130H05301234" : "PM2237H10405678";
  s.firmware = {1, 2, 0, 3};
  s.has_battery = product_id != 0x0099;
  s.battery_level = 200;
  s.charging = product_id == 0x00AA;
  s.stored_profiles = {1, 2, 3};
  for (auto& p : s.profiles) p = default_profile();
  s.flash_total = 0x00100000;
  s.flash_free = 0x000E2000;
  s.flash_recycled = 0x00001000;
  s.macros[1] = {{0x01, 0x04, 0x11, 0x64, 0x02, 0x04}, {0x00, 0x01, 0x4B, 0x65, 0x79}};
  s.sensor.lift_code = 0x0101;
  s.sensor.sensor_enabled = false;
  s.sensor.config1_a = {0x30, 0x0D, 0x00, 0x02, 0x0D, 0x05, 0x0F, 0x0A};
  s.sensor.config2_a = {0x30, 0x00, 0x0D, 0x88, 0x0D, 0x0F, 0x0F, 0x0A};
  s.sensor.config_b = {0x30, 0x00, 0x0D, 0x0D, 0x0A};
  return s;
}

Json state_to_json(const SimState& s) {
  Json profiles = Json::array();
  for (size_t n = 0; n < s.profiles.size(); ++n) {
    const ProfileState& p = s.profiles[n];
    Json stages = Json::array();
    for (const auto& st : p.stages) stages.push_back({st.id, st.x, st.y});
    Json led = Json::object();
    for (const auto& [zone, z] : p.led) {
      Json colors = Json::array();
      for (const auto& c : z.colors) colors.push_back({c[0], c[1], c[2]});
      led[zone_name(zone)] = {{"effect", z.effect},
                              {"mode", z.mode},
                              {"speed", z.speed},
                              {"colors", colors},
                              {"brightness", z.brightness}};
    }
    Json buttons = Json::object();
    for (const auto& [key, b] : p.buttons) {
      std::vector<uint8_t> bytes{b.fn_class, b.length};
      bytes.insert(bytes.end(), b.value.begin(), b.value.end());
      buttons[hex_number(key.first, 2) + ":" + std::to_string(key.second)] =
          bytes_to_hex_compact(bytes);
    }
    profiles.push_back({{"number", n},
                        {"scrollMode", p.scroll_mode},
                        {"scrollAcceleration", p.scroll_acceleration},
                        {"scrollSmartReel", p.scroll_smart_reel},
                        {"pollingMs", p.polling_ms},
                        {"dpi", {p.dpi_x, p.dpi_y}},
                        {"activeStage", p.active_stage},
                        {"stageCount", p.stage_count},
                        {"stages", stages},
                        {"led", led},
                        {"buttons", buttons},
                        {"infoBlock", bytes_to_hex_compact(p.info_block)}});
  }
  Json macros = Json::object();
  for (const auto& [id, m] : s.macros) {
    macros[std::to_string(id)] = {{"function", bytes_to_hex_compact(m.function)},
                                  {"info", bytes_to_hex_compact(m.info)}};
  }
  return Json{
      {"productId", s.product_id},
      {"serial", s.serial},
      {"firmware", {s.firmware[0], s.firmware[1], s.firmware[2], s.firmware[3]}},
      {"battery",
       {{"present", s.has_battery}, {"level", s.battery_level}, {"charging", s.charging}}},
      {"deviceMode", s.device_mode},
      {"storedProfiles", s.stored_profiles},
      {"profiles", profiles},
      {"flash", {{"total", s.flash_total}, {"free", s.flash_free}, {"recycled", s.flash_recycled}}},
      {"macroCount", s.macros.size()},
      {"macros", macros},
      {"sensor",
       {{"liftCode", s.sensor.lift_code},
        {"sensorEnabled", s.sensor.sensor_enabled},
        {"config1A", s.sensor.config1_a},
        {"config2A", s.sensor.config2_a},
        {"configB", s.sensor.config_b},
        {"calibrating", s.sensor.calibrating}}},
      {"erase",
       {{"pollsNeeded", s.erase_polls_needed}, {"running", s.erase_polls_seen.has_value()}}},
  };
}

Result<Fault> fault_from_json(const Json& json) {
  using namespace json_read;
  if (!json.is_object()) return fail("fault must be a JSON object");
  Fault fault;
  if (!json.contains("command")) return fail("fault is missing \"command\"");
  TAVRIK_ASSIGN_OR_RETURN(fault.command, uint_at<uint16_t>(json["command"], "command"));
  const int kinds =
      json.contains("status") + json.contains("replyCommand") + json.contains("errno");
  if (kinds != 1) return fail("fault needs exactly one of \"status\", \"replyCommand\", \"errno\"");
  if (json.contains("status")) {
    fault.kind = Fault::Kind::kStatus;
    TAVRIK_ASSIGN_OR_RETURN(fault.value, uint_at<uint8_t>(json["status"], "status"));
  } else if (json.contains("replyCommand")) {
    fault.kind = Fault::Kind::kReplyCommand;
    TAVRIK_ASSIGN_OR_RETURN(fault.value, uint_at<uint16_t>(json["replyCommand"], "replyCommand"));
  } else {
    TAVRIK_ASSIGN_OR_RETURN(auto err, uint_at<uint16_t>(json["errno"], "errno"));
    if (err == 0) return fail("'errno' must not be 0");
    fault.value = err;
    const std::string on = json.value("on", std::string("send"));
    if (on == "send") {
      fault.kind = Fault::Kind::kErrnoOnSend;
    } else if (on == "read") {
      fault.kind = Fault::Kind::kErrnoOnRead;
    } else {
      return fail("'on' must be \"send\" or \"read\"");
    }
  }
  if (json.contains("count")) {
    TAVRIK_ASSIGN_OR_RETURN(fault.count, uint_at<uint32_t>(json["count"], "count"));
  }
  return fault;
}

SimulatedMouse::SimulatedMouse(SimState state) : state_(std::move(state)) {}

void SimulatedMouse::inject(const Fault& fault) {
  std::lock_guard lock(mutex_);
  if (fault.count > 0) faults_.push_back(fault);
}

void SimulatedMouse::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

Json SimulatedMouse::to_json() const {
  std::lock_guard lock(mutex_);
  return state_to_json(state_);
}

Fault* SimulatedMouse::next_fault(uint16_t command, bool for_send) {
  for (auto& f : faults_) {
    if (f.command != command || f.count == 0) continue;
    if ((f.kind == Fault::Kind::kErrnoOnSend) == for_send) return &f;
  }
  return nullptr;
}

int SimulatedMouse::send_feature(const FeatureBuffer& buffer) {
  std::lock_guard lock(mutex_);
  std::array<uint8_t, 90> report;
  std::copy(buffer.begin() + 1, buffer.end(), report.begin());
  const uint16_t command = be16(&report[6]);
  ReceivedRequest received;
  received.command = command;
  received.args.assign(report.begin() + 8, report.begin() + 8 + std::min<size_t>(report[5], 80));
  received.report = report;
  requests_.push_back(std::move(received));

  if (Fault* f = next_fault(command, true)) {
    const int err = f->value;
    if (--f->count == 0) std::erase_if(faults_, [](const Fault& x) { return x.count == 0; });
    return err;
  }
  // A request that will be answered with a failure (or as another command) is not applied.
  bool apply = true;
  if (const Fault* f = next_fault(command, false)) {
    apply = !(f->kind == Fault::Kind::kReplyCommand ||
              (f->kind == Fault::Kind::kStatus && f->value != kBusy && f->value != kSuccess));
  }
  if (apply) {
    pending_ = handle(report);
  } else {
    SimState saved = state_;
    pending_ = handle(report);
    state_ = std::move(saved);
  }
  pending_command_ = command;
  return 0;
}

int SimulatedMouse::get_feature(FeatureBuffer& buffer) {
  std::lock_guard lock(mutex_);
  ++reads_;
  buffer.fill(0);
  if (!pending_) return 0;
  std::array<uint8_t, 90> reply = *pending_;
  if (Fault* f = next_fault(pending_command_, false)) {
    const Fault fault = *f;
    if (--f->count == 0) std::erase_if(faults_, [](const Fault& x) { return x.count == 0; });
    switch (fault.kind) {
      case Fault::Kind::kErrnoOnRead:
        return fault.value;
      case Fault::Kind::kStatus:
        reply[0] = static_cast<uint8_t>(fault.value);
        break;
      case Fault::Kind::kReplyCommand:
        put16(&reply[6], static_cast<uint16_t>(fault.value));
        break;
      case Fault::Kind::kErrnoOnSend:
        break;
    }
  }
  std::copy(reply.begin(), reply.end(), buffer.begin() + 1);
  return 0;
}

std::array<uint8_t, 90> SimulatedMouse::handle(const std::array<uint8_t, 90>& request) {
  std::array<uint8_t, 90> reply = request;  // the device echoes the request's arguments
  const uint8_t* a = request.data() + 8;    // request arguments
  uint8_t* r = reply.data() + 8;            // reply arguments
  const uint16_t command = be16(&request[6]);
  uint8_t status = kSuccess;
  SimState& s = state_;

  auto profile = [&](uint8_t n) -> ProfileState* { return n < 6 ? &s.profiles[n] : nullptr; };
  auto macro = [&](uint16_t id) -> MacroState* {
    auto it = s.macros.find(id);
    return it == s.macros.end() ? nullptr : &it->second;
  };

  if (auto it = s.reply_overrides.find(command); it != s.reply_overrides.end()) {
    std::memset(r, 0, 80);
    std::copy_n(it->second.begin(), std::min<size_t>(it->second.size(), 80), r);
    return finish_reply(reply, kSuccess);
  }

  switch (command) {
    // ---- identity and device ----
    case 0x0082: {
      std::memset(r, 0, 16);
      std::memcpy(r, s.serial.data(), std::min<size_t>(s.serial.size(), 16));
      break;
    }
    case 0x0081:
      std::copy(s.firmware.begin(), s.firmware.end(), r);
      break;
    case 0x0084:
      r[0] = s.device_mode;
      break;
    case 0x0004:
      s.device_mode = a[0];
      break;

    // ---- stored profiles ----
    case 0x0580:
      r[0] = static_cast<uint8_t>(s.stored_profiles.size());
      break;
    case 0x0581: {
      std::memset(r, 0, 80);
      r[0] = static_cast<uint8_t>(s.stored_profiles.size());
      for (size_t i = 0; i < s.stored_profiles.size() && i + 1 < 80; ++i) {
        r[i + 1] = s.stored_profiles[i];
      }
      break;
    }
    case 0x0502:
    case 0x0503: {
      const uint8_t n = a[0];
      if (n == 0 || n > 5) {
        status = kFailure;
        break;
      }
      auto it = std::find(s.stored_profiles.begin(), s.stored_profiles.end(), n);
      if (command == 0x0502 && it == s.stored_profiles.end()) {
        s.stored_profiles.push_back(n);
        std::sort(s.stored_profiles.begin(), s.stored_profiles.end());
      } else if (command == 0x0503 && it != s.stored_profiles.end()) {
        s.stored_profiles.erase(it);
      }
      break;
    }
    case 0x0508: {  // profile information block chunk
      ProfileState* p = profile(a[0]);
      const uint16_t offset = be16(a + 1), total = be16(a + 3);
      const size_t n = request[5] >= 5 ? request[5] - 5u : 0;
      if (!p || n > 64 || size_t{offset} + n > total) {
        status = kFailure;
        break;
      }
      if (offset == 0 || p->info_block.size() != total) p->info_block.assign(total, 0);
      std::copy(a + 5, a + 5 + n, p->info_block.begin() + offset);
      break;
    }
    case 0x0588: {
      ProfileState* p = profile(a[0]);
      if (!p) {
        status = kFailure;
        break;
      }
      const uint16_t offset = be16(a + 1);
      const size_t total = p->info_block.size();
      std::memset(r + 3, 0, 77);
      put16(r + 1, static_cast<uint16_t>(total));
      if (offset < total) {
        const size_t n = std::min<size_t>(total - offset, 64);
        std::copy_n(p->info_block.begin() + offset, n, r + 3);
      }
      break;
    }

    // ---- basic settings ----
    case 0x000E:
    case 0x008E:
    case 0x0214:
    case 0x0294:
    case 0x0216:
    case 0x0296:
    case 0x0217:
    case 0x0297: {
      ProfileState* p = profile(a[0]);
      if (!p) {
        status = kFailure;
        break;
      }
      uint8_t* field = nullptr;
      bool* flag = nullptr;
      switch (command & 0xFF7F) {
        case 0x000E:
          field = &p->polling_ms;
          break;
        case 0x0214:
          field = &p->scroll_mode;
          break;
        case 0x0216:
          flag = &p->scroll_acceleration;
          break;
        default:
          flag = &p->scroll_smart_reel;
          break;
      }
      const bool read = command & 0x80;
      if (read) {
        r[1] = field ? *field : static_cast<uint8_t>(*flag);
      } else if (field) {
        *field = a[1];
      } else {
        *flag = a[1] != 0;
      }
      break;
    }
    case 0x0405:
    case 0x0485: {
      ProfileState* p = profile(a[0]);
      if (!p) {
        status = kFailure;
      } else if (command == 0x0405) {
        p->dpi_x = be16(a + 1);
        p->dpi_y = be16(a + 3);
      } else {
        put16(r + 1, p->dpi_x);
        put16(r + 3, p->dpi_y);
      }
      break;
    }
    case 0x0406: {
      ProfileState* p = profile(a[0]);
      if (!p) {
        status = kFailure;
        break;
      }
      p->active_stage = a[1];
      p->stage_count = a[2];
      p->stages.clear();
      const size_t given = request[5] >= 3 ? (request[5] - 3u) / 7 : 0;
      for (size_t i = 0; i < std::min<size_t>(a[2], given); ++i) {
        const uint8_t* slot = a + 3 + 7 * i;
        p->stages.push_back({slot[0], be16(slot + 1), be16(slot + 3)});
      }
      break;
    }
    case 0x0486: {
      ProfileState* p = profile(a[0]);
      if (!p) {
        status = kFailure;
        break;
      }
      std::memset(r + 1, 0, 79);
      r[1] = p->active_stage;
      r[2] = p->stage_count;
      for (size_t i = 0; i < p->stages.size() && 3 + 7 * (i + 1) <= 80; ++i) {
        uint8_t* slot = r + 3 + 7 * i;
        slot[0] = p->stages[i].id;
        put16(slot + 1, p->stages[i].x);
        put16(slot + 3, p->stages[i].y);
      }
      break;
    }

    // ---- information and battery ----
    case 0x068E:
      put32(r + 2, s.flash_total);
      put32(r + 6, s.flash_free);
      put32(r + 10, s.flash_recycled);
      break;
    case 0x0780:
      if (!s.has_battery) status = kUnsupported;
      r[1] = s.battery_level;
      break;
    case 0x0784:
      if (!s.has_battery) status = kUnsupported;
      r[1] = s.charging ? 1 : 0;
      break;

    // ---- lighting ----
    case 0x0F02: {
      ProfileState* p = profile(a[0]);
      const uint8_t zone = a[1];
      if (!p || (zone != 0 && !p->led.count(zone))) {
        status = kFailure;
        break;
      }
      const size_t count = std::min<size_t>(a[5], request[5] >= 6 ? (request[5] - 6u) / 3 : 0);
      for (uint8_t z : kZones) {
        if (zone != 0 && zone != z) continue;
        LedZoneState& led = p->led[z];
        led.effect = a[2];
        led.mode = a[3];
        led.speed = a[4];
        led.colors.clear();
        for (size_t j = 0; j < count; ++j) {
          led.colors.push_back({a[6 + 3 * j], a[7 + 3 * j], a[8 + 3 * j]});
        }
      }
      break;
    }
    case 0x0F82: {
      ProfileState* p = profile(a[0]);
      const uint8_t zone = a[1] == 0 ? kWheel : a[1];
      if (!p || !p->led.count(zone)) {
        status = kFailure;
        break;
      }
      const LedZoneState& led = p->led[zone];
      std::memset(r + 2, 0, 78);
      r[2] = led.effect;
      r[3] = led.mode;
      r[4] = led.speed;
      r[5] = static_cast<uint8_t>(led.colors.size());
      for (size_t j = 0; j < led.colors.size() && 6 + 3 * (j + 1) <= 80; ++j) {
        std::copy(led.colors[j].begin(), led.colors[j].end(), r + 6 + 3 * j);
      }
      break;
    }
    case 0x0F04:
    case 0x0F84: {
      ProfileState* p = profile(a[0]);
      const uint8_t zone = a[1];
      if (!p || (zone != 0 && !p->led.count(zone)) || (command == 0x0F84 && zone == 0)) {
        status = kFailure;
        break;
      }
      if (command == 0x0F84) {
        r[2] = p->led[zone].brightness;
      } else {
        for (uint8_t z : kZones) {
          if (zone == 0 || zone == z) p->led[z].brightness = a[2];
        }
      }
      break;
    }

    // ---- buttons ----
    case 0x020C:
    case 0x028C: {
      ProfileState* p = profile(a[0]);
      if (!p || !known_button(a[1]) || a[2] > 1) {
        status = kFailure;
        break;
      }
      ButtonRecord& b = p->buttons[{a[1], a[2]}];
      if (command == 0x020C) {
        b.fn_class = a[3];
        b.length = a[4];
        std::copy(a + 5, a + 10, b.value.begin());
      } else {
        r[3] = b.fn_class;
        r[4] = b.length;
        std::copy(b.value.begin(), b.value.end(), r + 5);
      }
      break;
    }

    // ---- sensor ----
    case 0x0B8B:
      put16(r + 2, s.sensor.lift_code);
      break;
    case 0x0B83:
      r[2] = s.sensor.sensor_enabled ? 1 : 0;
      break;
    case 0x0B85:
      std::copy(s.sensor.config1_a.begin(), s.sensor.config1_a.end(), r + 2);
      break;
    case 0x0B8D:
      std::copy(s.sensor.config2_a.begin(), s.sensor.config2_a.end(), r + 2);
      break;
    case 0x0B8C:
      std::copy(s.sensor.config_b.begin(), s.sensor.config_b.end(), r + 2);
      break;
    case 0x0B03:
      s.sensor.sensor_enabled = a[2] != 0;
      break;
    case 0x0B0B:
      s.sensor.lift_code = be16(a + 2);
      break;
    case 0x0B05:
      std::copy(a + 2, a + 10, s.sensor.config1_a.begin());
      break;
    case 0x0B0D:
      std::copy(a + 2, a + 10, s.sensor.config2_a.begin());
      break;
    case 0x0B0C:
      std::copy(a + 2, a + 7, s.sensor.config_b.begin());
      break;
    case 0x0B09:
      s.sensor.calibrating = a[3] == 0;
      break;

    // ---- macros ----
    case 0x0680:
      put16(r, static_cast<uint16_t>(s.macros.size()));
      break;
    case 0x068B: {
      const uint16_t first = be16(a);
      std::memset(r, 0, 80);
      put16(r, static_cast<uint16_t>(s.macros.size()));
      size_t index = 0, written = 0;
      for (const auto& [id, m] : s.macros) {
        if (index++ < first) continue;
        if (written == 32) break;
        put16(r + 2 + 2 * written++, id);
      }
      break;
    }
    case 0x0603: {
      auto it = s.macros.find(be16(a));
      if (it == s.macros.end()) {
        status = kFailure;
        break;
      }
      s.flash_recycled += static_cast<uint32_t>(it->second.function.size());
      s.macros.erase(it);
      break;
    }
    case 0x0608: {
      const uint32_t size = be32(a + 2);
      if (size > s.flash_free) {
        status = kFailure;
        break;
      }
      s.flash_free -= size;
      s.macros[be16(a)] = MacroState{std::vector<uint8_t>(size, 0), {}};
      break;
    }
    case 0x0609: {
      MacroState* m = macro(be16(a));
      const uint32_t offset = be32(a + 2);
      const uint8_t n = a[6];
      if (!m || n > 64 || size_t{offset} + n > m->function.size()) {
        status = kFailure;
        break;
      }
      std::copy(a + 7, a + 7 + n, m->function.begin() + offset);
      break;
    }
    case 0x060C: {
      MacroState* m = macro(be16(a));
      const uint16_t offset = be16(a + 2), total = be16(a + 4);
      const size_t n = request[5] >= 6 ? request[5] - 6u : 0;
      if (!m || n > 64 || size_t{offset} + n > total) {
        status = kFailure;
        break;
      }
      if (offset == 0 || m->info.size() != total) m->info.assign(total, 0);
      std::copy(a + 6, a + 6 + n, m->info.begin() + offset);
      break;
    }
    case 0x0688: {
      MacroState* m = macro(be16(a));
      if (!m) {
        status = kFailure;
        break;
      }
      put32(r + 2, static_cast<uint32_t>(m->function.size()));
      break;
    }
    case 0x0689: {
      MacroState* m = macro(be16(a));
      const uint32_t offset = be32(a + 2);
      if (!m) {
        status = kFailure;
        break;
      }
      std::memset(r, 0, 80);
      if (offset < m->function.size()) {
        const size_t n = std::min<size_t>(m->function.size() - offset, 64);
        std::copy_n(m->function.begin() + offset, n, r);
      }
      break;
    }
    case 0x068C: {
      MacroState* m = macro(be16(a));
      if (!m) {
        status = kFailure;
        break;
      }
      const uint16_t offset = be16(a + 2);
      std::memset(r + 2, 0, 78);
      put16(r + 2, static_cast<uint16_t>(m->info.size()));
      if (offset < m->info.size()) {
        const size_t n = std::min<size_t>(m->info.size() - offset, 64);
        std::copy_n(m->info.begin() + offset, n, r + 4);
      }
      break;
    }
    case 0x060A:
      s.erase_polls_seen = 0;
      break;
    case 0x068A: {
      static constexpr uint8_t kFinished[] = {0x00, 0x00, 0x02, 0x02, 0x00, 0x00};
      static constexpr uint8_t kRunning[] = {0x00, 0x00, 0x02, 0x01, 0x00, 0x00};
      bool finished = true;
      if (s.erase_polls_seen) {
        ++*s.erase_polls_seen;
        finished = *s.erase_polls_seen >= s.erase_polls_needed;
        if (finished) {
          s.erase_polls_seen.reset();
          s.macros.clear();
          s.flash_free = s.flash_total;
          s.flash_recycled = 0;
        }
      }
      std::copy_n(finished ? kFinished : kRunning, 6, r);
      break;
    }

    default:
      status = kUnsupported;
      break;
  }

  return finish_reply(reply, status);
}

}  // namespace tavrik::sim
