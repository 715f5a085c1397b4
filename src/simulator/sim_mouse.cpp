// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulator/sim_mouse.h"

#include <algorithm>
#include <span>
#include <utility>

#include "codecs/hex_text.h"
#include "codecs/json_read.h"
#include "codecs/protocol.h"
#include "codecs/value_maps.h"
#include "codecs/wire.h"

namespace tavrik::sim {

namespace {

// Simulates the mouse in memory, answering feature reports from a SimState instead of hardware. A
// send is decoded by its command code, run through one handler that reads or changes the state,
// and its finished reply is kept; reads then hand out that same reply until the next successful
// send replaces it, so a send has to come before a read that means anything. Injected faults and
// busy answers are laid over this path at the send and at the read. The public operations take the
// mutex, while the handlers and the fault lookup rely on their caller holding it.
constexpr uint8_t kWheel = 1, kLogo = 4, kStrip = 10;
constexpr uint8_t kZones[] = {kWheel, kLogo, kStrip};

// Falls back to the decimal number, so a zone that has no listed name still gets its own key in
// the JSON state.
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
// Doubles as the list of buttons the mouse accepts: known_button searches it, so an id missing
// here is refused on both read and write. Multi-byte values are big-endian, as in 0x01 0x90 =
// 0x0190 = 400 for button 0x0F.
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

bool known_button(uint8_t id) {
  return std::any_of(std::begin(kDefaultButtons), std::end(kDefaultButtons),
                     [id](const auto& b) { return b.id == id; });
}

ProfileState default_profile() {
  ProfileState p;
  const uint16_t dpis[] = {400, 800, 1600, 3200, 6400};
  // Stage ids equal their positions, 0 to 4, so active stage 2 below is the 1600 one whether it is
  // looked up by id or by position.
  for (uint8_t i = 0; i < 5; ++i) p.stages.push_back({i, dpis[i], dpis[i]});
  p.stage_count = 5;
  p.active_dpi_stage = 2;
  p.led[kWheel] = {1, 0, 0, {{0x00, 0xFF, 0x00}}, 255};
  p.led[kLogo] = {3, 0, 0, {}, 200};
  p.led[kStrip] = {4, 1, 180, {}, 128};
  // Keys are button id and layer. Layer 1 gets an empty record for each button, so both layers can
  // be read before anything is written.
  for (const auto& b : kDefaultButtons) {
    p.buttons[{b.id, 0}] = b.record;
    p.buttons[{b.id, 1}] = ButtonRecord{};
  }
  return p;
}

// ---- The protocol handler: one function per concern, found by command code ----------------

// One request being answered. The reply starts as a copy of the request (the device echoes
// the request's arguments) and succeeds unless a handler says otherwise.
struct Exchange {
  // The live state, changed in place. Handlers make their checks before their first write, so a
  // refused request leaves it as it was; keep that order in new handlers.
  SimState& s;
  uint16_t command;
  size_t arg_count;                      // as the request states it (byte 5)
  // Views the request while `r` views a separate copy, so clearing the reply does not lose
  // arguments that are still to be read.
  std::span<const uint8_t, kMaxArgs> a;  // request arguments
  std::span<uint8_t, kMaxArgs> r;        // reply arguments
  ReplyStatus status = ReplyStatus::kSuccess;

  void refuse() { status = ReplyStatus::kFailure; }
  // The profile number is the index itself, with nothing subtracted. Null for a number past the
  // end, which callers turn into a refusal.
  ProfileState* profile(uint8_t n) { return n < s.profiles.size() ? &s.profiles[n] : nullptr; }
  MacroState* macro(uint16_t id) {
    // Uses find because indexing the map would create an empty macro for an unknown id.
    auto it = s.macros.find(id);
    return it == s.macros.end() ? nullptr : &it->second;
  }
  // Zeroes the reply arguments from `from` on.
  void clear_reply(size_t from = 0) {
    const auto tail = r.subspan(from);
    std::fill(tail.begin(), tail.end(), 0);
  }
  // Copies `bytes` into the reply arguments at `at`.
  void reply_bytes(size_t at, std::span<const uint8_t> bytes) {
    // Does no length check: `at` plus the size of `bytes` must stay within the 80 argument bytes.
    std::copy(bytes.begin(), bytes.end(), r.subspan(at).begin());
  }
  // The request arguments [at, at + n).
  std::span<const uint8_t> request_bytes(size_t at, size_t n) const { return a.subspan(at, n); }
  // Argument bytes the request states beyond the first `fixed` ones.
  size_t stated_beyond(size_t fixed) const { return arg_count >= fixed ? arg_count - fixed : 0; }
};
using Handler = void (*)(Exchange&);

// ---- identity and device mode ----

void serial(Exchange& x) {
  // Clears the whole field first, or the request's echoed bytes would show after a shorter serial.
  // The default serials have 15 characters, so their sixteenth byte is 0.
  std::fill_n(x.r.begin(), 16, 0);
  const auto& text = x.s.serial;
  x.reply_bytes(0, std::span(reinterpret_cast<const uint8_t*>(text.data()),
                             std::min<size_t>(text.size(), 16)));
}

void firmware(Exchange& x) { x.reply_bytes(0, x.s.firmware); }

void device_mode(Exchange& x) {
  if (x.command == cmd::kSetDeviceMode) {
    x.s.device_mode = x.a[0];
  } else {
    x.r[0] = x.s.device_mode;
  }
}

// ---- stored profile slots ----

void profile_slots(Exchange& x) {
  const auto& ids = x.s.stored_profiles;
  if (x.command == cmd::kGetProfileList) {
    x.clear_reply();
    // Ids follow the count that is stored below in byte 0: slots {1, 2, 3} answer 3, 1, 2, 3. The
    // second bound stops the list at the end of the reply.
    for (size_t i = 0; i < ids.size() && i + 1 < x.r.size(); ++i) x.r[i + 1] = ids[i];
  }
  x.r[0] = static_cast<uint8_t>(ids.size());
}

void create_or_delete_profile(Exchange& x) {
  const uint8_t n = x.a[0];
  // Slots run from 1 to 5 here, and 0 is refused.
  if (n == 0 || n > 5) return x.refuse();
  auto& ids = x.s.stored_profiles;
  auto it = std::find(ids.begin(), ids.end(), n);
  // Creating a slot that exists or deleting one that does not falls through both branches and
  // still succeeds, changing nothing. Sorting keeps the listed order independent of the order of
  // creation.
  if (x.command == cmd::kCreateProfile && it == ids.end()) {
    ids.push_back(n);
    std::sort(ids.begin(), ids.end());
  } else if (x.command == cmd::kDeleteProfile && it != ids.end()) {
    // Removes only the slot number; the settings in the profile's state stay and show again if the
    // slot is created later.
    ids.erase(it);
  }
}

// A chunk of a block that is written with offset and total length; the block is resized
// to the total whenever a write starts at 0 or names another total.
void write_chunk(Exchange& x, std::vector<uint8_t>& block, size_t offset_at) {
  const uint16_t offset = be16(x.a, offset_at), total = be16(x.a, offset_at + 2);
  const size_t data_at = offset_at + 4;
  // The data length is not sent on its own but follows from the stated argument count: with the
  // offset at 1, data starts at 5, and 69 stated arguments mean 64 data bytes.
  const size_t n = x.stated_beyond(data_at);
  // Runs before the resize, so a refused chunk does not wipe the block. The sum is taken in
  // size_t, where a 16-bit offset near 65535 cannot wrap round to a small number.
  if (n > 64 || size_t{offset} + n > total) return x.refuse();
  // Starting over zeroes everything, so bytes of an older block cannot survive between new chunks.
  // A 100-byte block arrives as offset 0 with 64 bytes, then offset 64 with 36; naming another
  // total in the second chunk would drop the first.
  if (offset == 0 || block.size() != total) block.assign(total, 0);
  const auto data = x.request_bytes(data_at, n);
  std::copy(data.begin(), data.end(), block.begin() + offset);
}

// The total length at `total_at`, then up to 64 bytes of `block` from the requested offset.
void read_chunk(Exchange& x, const std::vector<uint8_t>& block, size_t total_at) {
  const uint16_t offset = be16(x.a, total_at);
  // Leaves the echoed profile number or macro id in front of the total and clears the rest, so a
  // short last chunk is followed by zeros.
  x.clear_reply(total_at);
  put_be16(x.r, total_at, static_cast<uint16_t>(block.size()));
  // An offset at or past the end is no error: the reply then carries the total and no data. For a
  // 100-byte block, offset 64 returns 36 bytes.
  if (offset < block.size()) {
    const size_t n = std::min<size_t>(block.size() - offset, 64);
    x.reply_bytes(total_at + 2, std::span(block).subspan(offset, n));
  }
}

// The profile number takes one argument byte, which puts the offset field at 1; macro_info_block
// passes 2 because a macro id takes two.
void profile_info_block(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  if (!p) return x.refuse();
  if (x.command == cmd::kWriteProfileInfoChunk) {
    write_chunk(x, p->info_block, 1);
  } else {
    read_chunk(x, p->info_block, 1);
  }
}

// ---- basic settings of one profile ----

void byte_setting(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  if (!p) return x.refuse();
  // Exactly one of these two pointers is set by the switch, and the code after it tells bytes from
  // flags by whether `field` is null.
  uint8_t* field = nullptr;
  bool* flag = nullptr;
  // Read and write codes of a setting differ in bit 0x80, so setting that bit lets one case serve
  // both. The default branch is the smart reel, the one setting left among those registered for
  // this handler; another setting routed here needs its own case or it would change the smart
  // reel.
  switch (x.command | 0x80) {  // the read code names the setting
    case cmd::kGetPollingRate:
      field = &p->polling_rate_ms;
      break;
    case cmd::kGetScrollMode:
      field = &p->scroll_mode;
      break;
    case cmd::kGetScrollAcceleration:
      flag = &p->scroll_acceleration;
      break;
    default:
      flag = &p->scroll_smart_reel;
      break;
  }
  const bool read = x.command & 0x80;
  // A flag is stored as true or false, so writing 5 reads back as 1, although the reply to the
  // write itself echoes the 5.
  if (read) {
    x.r[1] = field ? *field : static_cast<uint8_t>(*flag);
  } else if (field) {
    *field = x.a[1];
  } else {
    *flag = x.a[1] != 0;
  }
}

void dpi_xy(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  if (!p) return x.refuse();
  if (x.command == cmd::kSetDpiXy) {
    // Both values are big-endian 16-bit numbers, so 1600 arrives as 0x06 0x40. They are stored
    // without a range check.
    p->dpi_x = be16(x.a, 1);
    p->dpi_y = be16(x.a, 3);
  } else {
    put_be16(x.r, 1, p->dpi_x);
    put_be16(x.r, 3, p->dpi_y);
  }
}

void set_dpi_stages(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  if (!p) return x.refuse();
  p->active_dpi_stage = x.a[1];
  // Keeps the count as the request states it, apart from the records stored below, so the two
  // differ when the request states fewer bytes than its count needs.
  p->stage_count = x.a[2];
  p->stages.clear();
  // A record takes seven bytes: id, two for x, two for y and two that are not stored. 38 stated
  // arguments give (38 - 3) / 7 = 5 records, and a partial record at the end is dropped.
  const size_t given = x.stated_beyond(3) / 7;
  for (size_t i = 0; i < std::min<size_t>(x.a[2], given); ++i) {
    const size_t slot = 3 + 7 * i;
    p->stages.push_back({x.a[slot], be16(x.a, slot + 1), be16(x.a, slot + 3)});
  }
}

void get_dpi_stages(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  if (!p) return x.refuse();
  // Wipes the echoed arguments, so the two unstored bytes of each record read as 0 and no stale
  // record follows the last one.
  x.clear_reply(1);
  x.r[1] = p->active_dpi_stage;
  x.r[2] = p->stage_count;
  // Stops at the last record that fits whole: eleven of them end exactly at 3 + 7 * 11 = 80.
  for (size_t i = 0; i < p->stages.size() && 3 + 7 * (i + 1) <= x.r.size(); ++i) {
    const size_t slot = 3 + 7 * i;
    x.r[slot] = p->stages[i].id;
    put_be16(x.r, slot + 1, p->stages[i].x);
    put_be16(x.r, slot + 3, p->stages[i].y);
  }
}

// ---- storage and battery ----

void flash_storage(Exchange& x) {
  put_be32(x.r, 2, x.s.flash_total);
  put_be32(x.r, 6, x.s.flash_free);
  put_be32(x.r, 10, x.s.flash_recycled);
}

void battery(Exchange& x) {
  // Sets only the status; the value is still filled in below, so the reply carries both.
  if (!x.s.has_battery) x.status = ReplyStatus::kUnsupported;
  x.r[1] = x.command == cmd::kGetBatteryLevel ? x.s.battery_level : (x.s.charging ? 1 : 0);
}

// ---- lighting ----

void set_led_effect(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  const uint8_t zone = x.a[1];
  // Zone 0 addresses every zone. Others are checked with count, since indexing the map with an
  // unknown zone would add it.
  if (!p || (zone != 0 && !p->led.count(zone))) return x.refuse();
  // Takes the smaller of the colour count and the colours covered by the stated length: a count of
  // 2 with 9 stated arguments stores (9 - 6) / 3 = 1 colour.
  const size_t count = std::min<size_t>(x.a[5], x.stated_beyond(6) / 3);
  for (uint8_t z : kZones) {
    if (zone != 0 && zone != z) continue;
    // Effect, mode, speed and colours are replaced; brightness has its own command and keeps its
    // value.
    LedZoneState& led = p->led[z];
    led.effect = x.a[2];
    led.mode = x.a[3];
    led.speed = x.a[4];
    led.colors.clear();
    for (size_t j = 0; j < count; ++j) {
      led.colors.push_back({x.a[6 + 3 * j], x.a[7 + 3 * j], x.a[8 + 3 * j]});
    }
  }
}

void get_led_effect(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  // One reply has room for one zone, so a read of zone 0 answers with the wheel's effect. The
  // reply still names zone 0, because it is cleared only from byte 2 on.
  const uint8_t zone = x.a[1] == 0 ? kWheel : x.a[1];
  if (!p || !p->led.count(zone)) return x.refuse();
  const LedZoneState& led = p->led[zone];
  x.clear_reply(2);
  x.r[2] = led.effect;
  x.r[3] = led.mode;
  x.r[4] = led.speed;
  x.r[5] = static_cast<uint8_t>(led.colors.size());
  // Writes whole colours only: 24 of them end at byte 78, and a twenty-fifth would need 81.
  for (size_t j = 0; j < led.colors.size() && 6 + 3 * (j + 1) <= x.r.size(); ++j) {
    x.reply_bytes(6 + 3 * j, led.colors[j]);
  }
}

void led_brightness(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  const uint8_t zone = x.a[1];
  const bool read = x.command == cmd::kGetLedBrightness;
  // Zone 0 is accepted for writing, where it sets every zone, but refused for reading, unlike in
  // get_led_effect.
  if (!p || (zone != 0 && !p->led.count(zone)) || (read && zone == 0)) return x.refuse();
  if (read) {
    x.r[2] = p->led[zone].brightness;
    return;
  }
  for (uint8_t z : kZones) {
    if (zone == 0 || zone == z) p->led[z].brightness = x.a[2];
  }
}

// ---- buttons ----

void button(Exchange& x) {
  ProfileState* p = x.profile(x.a[0]);
  if (!p || !known_button(x.a[1]) || x.a[2] > 1) return x.refuse();
  // Does not create an entry for the buttons admitted above, as default_profile fills both layers
  // of each known button.
  ButtonRecord& b = p->buttons[{x.a[1], x.a[2]}];
  if (x.command == cmd::kSetButton) {
    b.fn_class = x.a[3];
    b.length = x.a[4];
    // Copies the full value field whatever the stated length, so bytes beyond the length are kept
    // and read back as they were sent.
    std::copy_n(x.a.begin() + 5, b.value.size(), b.value.begin());
  } else {
    x.r[3] = b.fn_class;
    x.r[4] = b.length;
    x.reply_bytes(5, b.value);
  }
}

// ---- sensor (arguments start with the two prefix bytes) ----

void lift_mode(Exchange& x) {
  if (x.command == cmd::kSetLiftMode) {
    x.s.sensor.lift_code = be16(x.a, 2);
  } else {
    put_be16(x.r, 2, x.s.sensor.lift_code);
  }
}

void sensor_enabled(Exchange& x) {
  if (x.command == cmd::kSetSensorEnabled) {
    x.s.sensor.sensor_enabled = x.a[2] != 0;
  } else {
    x.r[2] = x.s.sensor.sensor_enabled ? 1 : 0;
  }
}

// One configuration block of the sensor, read or written after the prefix.
template <size_t N>
void config_block(Exchange& x, std::array<uint8_t, N>& block) {
  // Bit 0x80 of the command marks a read, as in byte_setting. N comes from the block's own type,
  // so blocks of different sizes share this code.
  if (x.command & 0x80) {
    x.reply_bytes(2, block);
  } else {
    std::copy_n(x.a.begin() + 2, N, block.begin());
  }
}
void first_set_block_a(Exchange& x) { config_block(x, x.s.sensor.first_set_block_a); }
void second_set_block_a(Exchange& x) { config_block(x, x.s.sensor.second_set_block_a); }
void second_set_block_b(Exchange& x) { config_block(x, x.s.sensor.block_b); }

// The sense is inverted: 0 in argument 3 starts calibration and any other value ends it.
void calibration(Exchange& x) { x.s.sensor.calibrating = x.a[3] == 0; }

// ---- macros ----

void macro_count(Exchange& x) { put_be16(x.r, 0, static_cast<uint16_t>(x.s.macros.size())); }

void macro_id_page(Exchange& x) {
  // A position in the macro table, not a macro id. With 40 macros, asking from 0 returns 32 ids
  // and asking from 32 returns the other 8; the total in front tells the reader when to stop.
  const uint16_t first = be16(x.a, 0);
  x.clear_reply();
  put_be16(x.r, 0, static_cast<uint16_t>(x.s.macros.size()));
  size_t index = 0, written = 0;
  for (const auto& [id, m] : x.s.macros) {
    if (index++ < first) continue;
    if (written == 32) break;
    put_be16(x.r, 2 + 2 * written++, id);
  }
}

void delete_macro(Exchange& x) {
  auto it = x.s.macros.find(be16(x.a, 0));
  // An unknown macro is refused, whereas deleting an absent profile slot succeeds.
  if (it == x.s.macros.end()) return x.refuse();
  // Deleted bytes count as recycled and do not become free again; only a finished erase restores
  // the free space. Deleting the default 6-byte macro moves recycled from 0x1000 to 0x1006.
  x.s.flash_recycled += static_cast<uint32_t>(it->second.function.size());
  x.s.macros.erase(it);
}

void set_macro_function_size(Exchange& x) {
  const uint32_t size = be32(x.a, 2);
  // Checked before subtracting, because the unsigned free count would wrap to a huge value.
  if (size > x.s.flash_free) return x.refuse();
  x.s.flash_free -= size;
  // Creates the macro, or replaces one with the same id by a zeroed function and an empty info
  // block. It therefore has to come before the function and info chunks, which are refused for an
  // unknown id.
  x.s.macros[be16(x.a, 0)] = MacroState{std::vector<uint8_t>(size, 0), {}};
}

void write_macro_function_chunk(Exchange& x) {
  MacroState* m = x.macro(be16(x.a, 0));
  const uint32_t offset = be32(x.a, 2);
  const uint8_t n = x.a[6];
  // The function never grows here: a chunk has to end within the size set beforehand. The limit of
  // 64 also keeps the copy inside the request, since 7 + 64 = 71 of 80 bytes.
  if (!m || n > 64 || size_t{offset} + n > m->function.size()) return x.refuse();
  std::copy_n(x.a.begin() + 7, n, m->function.begin() + offset);
}

void get_macro_function_size(Exchange& x) {
  MacroState* m = x.macro(be16(x.a, 0));
  if (!m) return x.refuse();
  put_be32(x.r, 2, static_cast<uint32_t>(m->function.size()));
}

void read_macro_function_chunk(Exchange& x) {
  MacroState* m = x.macro(be16(x.a, 0));
  const uint32_t offset = be32(x.a, 2);
  if (!m) return x.refuse();
  // Function data starts at byte 0 of the reply, over the echoed id and offset, and no total is
  // included; the size has its own command. An offset past the end succeeds with zeros only.
  x.clear_reply();
  if (offset < m->function.size()) {
    const size_t n = std::min<size_t>(m->function.size() - offset, 64);
    x.reply_bytes(0, std::span(m->function).subspan(offset, n));
  }
}

void macro_info_block(Exchange& x) {
  MacroState* m = x.macro(be16(x.a, 0));
  if (!m) return x.refuse();
  if (x.command == cmd::kWriteMacroInfoChunk) {
    write_chunk(x, m->info, 2);
  } else {
    read_chunk(x, m->info, 2);
  }
}

// Only arms the counter. The macros stay readable until enough polls have been made, and starting
// again begins the count anew.
void start_macro_erase(Exchange& x) { x.s.erase_polls_seen = 0; }

void poll_macro_erase(Exchange& x) {
  SimState& s = x.s;
  // With no erase running, a poll answers finished, which also holds for polls made after the last
  // one has completed.
  bool finished = true;
  if (s.erase_polls_seen) {
    ++*s.erase_polls_seen;
    // The current poll is already counted: with 3 needed, two polls answer running and the third
    // finishes. Needing 0 or 1 finishes on the first.
    finished = *s.erase_polls_seen >= s.erase_polls_needed;
    if (finished) {
      s.erase_polls_seen.reset();
      s.macros.clear();
      s.flash_free = s.flash_total;
      s.flash_recycled = 0;
    }
  }
  x.reply_bytes(0, finished ? std::span(kMacroEraseFinished) : std::span(kMacroEraseRunning));
}

// Built on the first call and shared afterwards. Commands that read and write the same thing
// mostly share a handler, which tells them apart by the command code; a code absent from the map
// is answered as unsupported by handle.
const std::map<uint16_t, Handler>& handlers() {
  static const std::map<uint16_t, Handler> kHandlers{
      {cmd::kGetSerial, serial},
      {cmd::kGetFirmware, firmware},
      {cmd::kSetDeviceMode, device_mode},
      {cmd::kGetDeviceMode, device_mode},

      {cmd::kGetProfileCount, profile_slots},
      {cmd::kGetProfileList, profile_slots},
      {cmd::kCreateProfile, create_or_delete_profile},
      {cmd::kDeleteProfile, create_or_delete_profile},
      {cmd::kWriteProfileInfoChunk, profile_info_block},
      {cmd::kReadProfileInfoChunk, profile_info_block},

      {cmd::kSetPollingRate, byte_setting},
      {cmd::kGetPollingRate, byte_setting},
      {cmd::kSetScrollMode, byte_setting},
      {cmd::kGetScrollMode, byte_setting},
      {cmd::kSetScrollAcceleration, byte_setting},
      {cmd::kGetScrollAcceleration, byte_setting},
      {cmd::kSetScrollSmartReel, byte_setting},
      {cmd::kGetScrollSmartReel, byte_setting},
      {cmd::kSetDpiXy, dpi_xy},
      {cmd::kGetDpiXy, dpi_xy},
      {cmd::kSetDpiStages, set_dpi_stages},
      {cmd::kGetDpiStages, get_dpi_stages},

      {cmd::kGetFlashStorage, flash_storage},
      {cmd::kGetBatteryLevel, battery},
      {cmd::kGetCharging, battery},

      {cmd::kSetLedEffect, set_led_effect},
      {cmd::kGetLedEffect, get_led_effect},
      {cmd::kSetLedBrightness, led_brightness},
      {cmd::kGetLedBrightness, led_brightness},

      {cmd::kSetButton, button},
      {cmd::kGetButton, button},

      {cmd::kSetLiftMode, lift_mode},
      {cmd::kGetLiftMode, lift_mode},
      {cmd::kSetSensorEnabled, sensor_enabled},
      {cmd::kGetSensorEnabled, sensor_enabled},
      {cmd::kSetFirstSetBlockA, first_set_block_a},
      {cmd::kGetFirstSetBlockA, first_set_block_a},
      {cmd::kSetSecondSetBlockA, second_set_block_a},
      {cmd::kGetSecondSetBlockA, second_set_block_a},
      {cmd::kSetSecondSetBlockB, second_set_block_b},
      {cmd::kGetSecondSetBlockB, second_set_block_b},
      {cmd::kSetCalibration, calibration},

      {cmd::kGetMacroCount, macro_count},
      {cmd::kGetMacroIdPage, macro_id_page},
      {cmd::kDeleteMacro, delete_macro},
      {cmd::kSetMacroFunctionSize, set_macro_function_size},
      {cmd::kWriteMacroFunctionChunk, write_macro_function_chunk},
      {cmd::kGetMacroFunctionSize, get_macro_function_size},
      {cmd::kReadMacroFunctionChunk, read_macro_function_chunk},
      {cmd::kWriteMacroInfoChunk, macro_info_block},
      {cmd::kReadMacroInfoChunk, macro_info_block},
      {cmd::kStartMacroErase, start_macro_erase},
      {cmd::kPollMacroErase, poll_macro_erase},
  };
  return kHandlers;
}

// Sets the status and the checksum of a finished reply.
Report finish_reply(Report reply, ReplyStatus status) {
  reply[kStatusAt] = status_byte(status);
  // Computed last, once the handler has filled in the arguments.
  reply[kChecksumAt] = report_checksum(reply);
  return reply;
}

}  // namespace

SimState default_state(uint16_t product_id) {
  SimState s;
  s.product_id = product_id;
  // The product id selects the serial here and the battery below: 0x0099 has none, so its battery
  // requests are answered as unsupported, and 0x00AA starts out charging.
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
  s.sensor.first_set_block_a = {0x30, 0x0D, 0x00, 0x02, 0x0D, 0x05, 0x0F, 0x0A};
  s.sensor.second_set_block_a = {0x30, 0x00, 0x0D, 0x88, 0x0D, 0x0F, 0x0F, 0x0A};
  s.sensor.block_b = {0x30, 0x00, 0x0D, 0x0D, 0x0A};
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
      led[zone_name(zone)] = {{"effect", z.effect},
                              {"mode", z.mode},
                              {"speed", z.speed},
                              {"colors", z.colors},
                              {"brightness", z.brightness}};
    }
    Json buttons = Json::object();
    for (const auto& [key, b] : p.buttons) {
      // The hex text holds class, length and then the whole value field, including bytes beyond
      // the length. Its key joins button id and layer, so the two layers do not collide.
      std::vector<uint8_t> bytes{b.fn_class, b.length};
      bytes.insert(bytes.end(), b.value.begin(), b.value.end());
      buttons[hex_number(key.first, 2) + ":" + std::to_string(key.second)] =
          bytes_to_hex_compact(bytes);
    }
    profiles.push_back({{"number", n},
                        {"scrollMode", p.scroll_mode},
                        {"scrollAcceleration", p.scroll_acceleration},
                        {"scrollSmartReel", p.scroll_smart_reel},
                        {"pollingRateMs", p.polling_rate_ms},
                        {"dpi", {p.dpi_x, p.dpi_y}},
                        {"activeDpiStage", p.active_dpi_stage},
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
  // Covers the device's state but not its fixed reply overrides, and of a running erase only that
  // it is running, not how many polls it has seen.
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
        {"firstSetBlockA", s.sensor.first_set_block_a},
        {"secondSetBlockA", s.sensor.second_set_block_a},
        {"blockB", s.sensor.block_b},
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
  // Adds the booleans up as 0 or 1, so both a fault with no kind and one with two are rejected by
  // the same test.
  const int kinds = json.contains("status") + json.contains("replyCommand") +
                    json.contains("errno") + json.contains("foreignArgAt");
  if (kinds != 1) {
    return fail(
        "fault needs exactly one of \"status\", \"replyCommand\", \"errno\", \"foreignArgAt\"");
  }
  if (json.contains("foreignArgAt")) {
    fault.kind = Fault::Kind::kForeignArgs;
    TAVRIK_ASSIGN_OR_RETURN(const uint8_t at,
                            uint_at<uint8_t>(json["foreignArgAt"], "foreignArgAt"));
    // Keeps the index within the argument bytes, 0 to 79.
    if (at >= kMaxArgs) return fail("'foreignArgAt' must be below 80");
    fault.value = at;
  } else if (json.contains("status")) {
    fault.kind = Fault::Kind::kStatus;
    TAVRIK_ASSIGN_OR_RETURN(fault.value, uint_at<uint8_t>(json["status"], "status"));
  } else if (json.contains("replyCommand")) {
    fault.kind = Fault::Kind::kReplyCommand;
    TAVRIK_ASSIGN_OR_RETURN(fault.value, uint_at<uint16_t>(json["replyCommand"], "replyCommand"));
  } else {
    TAVRIK_ASSIGN_OR_RETURN(auto err, uint_at<uint16_t>(json["errno"], "errno"));
    // A return value of 0 means success to the callers of send_feature and get_feature, so such a
    // fault would not fail anything.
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
  // A missing count or interface leaves the default of Fault in place. A count of 0 is accepted
  // here, but inject drops such a fault.
  if (json.contains("count")) {
    TAVRIK_ASSIGN_OR_RETURN(fault.count, uint_at<uint32_t>(json["count"], "count"));
  }
  if (json.contains("interface")) {
    TAVRIK_ASSIGN_OR_RETURN(fault.interface, uint_at<uint8_t>(json["interface"], "interface"));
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

void SimulatedMouse::unplug() {
  std::lock_guard lock(mutex_);
  plugged_ = false;
}

void SimulatedMouse::plug() {
  std::lock_guard lock(mutex_);
  // Plugging in a mouse that is already plugged must not advance the generation, or connections
  // still in use would stop being served.
  if (plugged_) return;
  plugged_ = true;
  generation_ += 1;
}

bool SimulatedMouse::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

uint64_t SimulatedMouse::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool SimulatedMouse::serves(uint64_t generation) const {
  std::lock_guard lock(mutex_);
  // Both parts are needed: the generation changes only on plugging in again, so after an unplug
  // alone the old number still matches.
  return plugged_ && generation == generation_;
}

void SimulatedMouse::set_battery(uint8_t level, bool charging) {
  std::lock_guard lock(mutex_);
  state_.battery_level = level;
  state_.charging = charging;
}

void SimulatedMouse::set_erase_polls(unsigned polls) {
  std::lock_guard lock(mutex_);
  state_.erase_polls_needed = polls;
}

void SimulatedMouse::set_busy_every(unsigned n) {
  std::lock_guard lock(mutex_);
  busy_every_ = n;
  // Restarts the count, so the first busy answer falls on the n-th send from now; 3 makes sends 3,
  // 6 and 9 busy. 0 turns this off.
  exchanges_ = 0;
}

Json SimulatedMouse::to_json() const {
  std::lock_guard lock(mutex_);
  return state_to_json(state_);
}

// Returns the first match in order of injection without using it up; the caller lowers the count.
// The pointer leads into faults_ and is invalid once an entry is erased, and the caller must
// already hold the mutex.
Fault* SimulatedMouse::next_fault(uint16_t command, bool for_send,
                                  std::optional<uint8_t> interface) {
  for (auto& f : faults_) {
    if (f.command != command || f.count == 0) continue;
    // A fault without an interface matches every call, while one that names an interface does not
    // match a call that gives none.
    if (f.interface && f.interface != interface) continue;
    // Faults on sending are seen only by sends and all other kinds only by reads, so one loop
    // serves both.
    if ((f.kind == Fault::Kind::kErrnoOnSend) == for_send) return &f;
  }
  return nullptr;
}

int SimulatedMouse::send_feature(const FeatureBuffer& buffer, std::optional<uint8_t> interface) {
  std::lock_guard lock(mutex_);
  Report report;
  // The report starts at byte 1 of the buffer; get_feature leaves byte 0 at zero.
  std::copy(buffer.begin() + 1, buffer.end(), report.begin());
  const uint16_t command = be16(report, kClassAt);
  ReceivedRequest received;
  received.command = command;
  received.args.assign(report.begin() + kArgsAt,
                       report.begin() + kArgsAt + std::min<size_t>(report[kArgCountAt], kMaxArgs));
  received.report = report;
  // Recorded before any fault is looked at, so a send that fails is in the list too.
  requests_.push_back(std::move(received));

  if (Fault* f = next_fault(command, true, interface)) {
    // Copied out first, because the erase below can destroy the fault that `f` points to.
    // Returning here leaves the pending reply alone, so a later read still gets the answer to the
    // earlier request.
    const int err = f->value;
    if (--f->count == 0) std::erase_if(faults_, [](const Fault& x) { return x.count == 0; });
    return err;
  }
  // A request that will be answered with a failure (or as another command) is not applied.
  bool apply = true;
  // Only looks ahead at the fault the read would meet; its count is lowered in get_feature. Busy
  // or success statuses, read errors and changed arguments still let the request take effect.
  if (const Fault* f = next_fault(command, false, interface)) {
    apply = !(f->kind == Fault::Kind::kReplyCommand ||
              (f->kind == Fault::Kind::kStatus && f->value != status_byte(ReplyStatus::kBusy) &&
               f->value != status_byte(ReplyStatus::kSuccess)));
  }
  if (apply) {
    pending_ = handle(report);
  } else {
    // The handler has to run to produce the reply but changes the state as it goes, so the state
    // is saved and put back. This also undoes progress such as a counted erase poll.
    SimState saved = state_;
    pending_ = handle(report);
    state_ = std::move(saved);
  }
  pending_command_ = command;
  // Short-circuits when the feature is off, so the counter stands still and the remainder is not
  // taken by 0.
  busy_once_ = busy_every_ != 0 && ++exchanges_ % busy_every_ == 0;
  return 0;
}

int SimulatedMouse::get_feature(FeatureBuffer& buffer, std::optional<uint8_t> interface) {
  std::lock_guard lock(mutex_);
  ++reads_;
  buffer.fill(0);
  // Nothing has been sent successfully yet: the read itself succeeds and delivers zeros.
  if (!pending_) return 0;
  Report reply = *pending_;
  // The exchange clears the flag, so just one read per busy send is affected and the next gets the
  // real reply. Returning before the fault lookup means a busy read uses up no fault.
  if (std::exchange(busy_once_, false)) {
    reply[kStatusAt] = status_byte(ReplyStatus::kBusy);
    std::copy(reply.begin(), reply.end(), buffer.begin() + 1);
    return 0;
  }
  if (Fault* f = next_fault(pending_command_, false, interface)) {
    // A copy, since the erase on the next line can free the entry while the switch still needs its
    // kind and value.
    const Fault fault = *f;
    if (--f->count == 0) std::erase_if(faults_, [](const Fault& x) { return x.count == 0; });
    switch (fault.kind) {
      case Fault::Kind::kErrnoOnRead:
        // The buffer has already been zeroed, so nothing of the reply reaches a caller whose read
        // failed.
        return fault.value;
      case Fault::Kind::kStatus:
        reply[kStatusAt] = static_cast<uint8_t>(fault.value);
        break;
      case Fault::Kind::kReplyCommand:
        put_be16(reply, kClassAt, static_cast<uint16_t>(fault.value));
        break;
      case Fault::Kind::kForeignArgs:
        // Flipping one bit guarantees a changed byte. The remainder keeps the index in range for
        // faults that did not pass through fault_from_json.
        reply[kArgsAt + static_cast<size_t>(fault.value) % kMaxArgs] ^= 0x01;
        // Recomputed so that the checksum matches the altered arguments and the change shows only
        // in the content.
        reply[kChecksumAt] = report_checksum(reply);
        break;
      case Fault::Kind::kErrnoOnSend:
        break;
    }
  }
  // Only the local copy was altered, so reading again starts from the unchanged pending reply.
  std::copy(reply.begin(), reply.end(), buffer.begin() + 1);
  return 0;
}

Report SimulatedMouse::handle(const Report& request) {
  Report reply = request;  // the device echoes the request's arguments
  const uint16_t command = be16(request, kClassAt);
  Exchange x{state_, command, request[kArgCountAt],
             std::span<const uint8_t, kMaxArgs>(request.data() + kArgsAt, kMaxArgs),
             std::span<uint8_t, kMaxArgs>(reply.data() + kArgsAt, kMaxArgs)};

  // A fixed answer models a device that reports something unusual.
  if (auto it = state_.reply_overrides.find(command); it != state_.reply_overrides.end()) {
    // The handler is skipped, so even a write command with a fixed answer changes no state.
    // Clearing first pads a short answer with zeros, and a longer one is cut at 80 bytes.
    x.clear_reply();
    x.reply_bytes(0, std::span(it->second).first(std::min<size_t>(it->second.size(), kMaxArgs)));
    return finish_reply(reply, ReplyStatus::kSuccess);
  }

  const auto& table = handlers();
  if (auto it = table.find(command); it != table.end()) {
    it->second(x);
  } else {
    // The arguments stay as echoed; only the status tells the caller that the command is unknown.
    x.status = ReplyStatus::kUnsupported;
  }
  return finish_reply(reply, x.status);
}

}  // namespace tavrik::sim
