// SPDX-License-Identifier: GPL-3.0-or-later
#include "replay/replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <utility>

#include "backend/app_state.h"
#include "backend/clock.h"
#include "backend/posix_file.h"
#include "backend/trace/trace.h"
#include "codecs/hex_text.h"
#include "codecs/protocol.h"
#include "codecs/text.h"
#include "codecs/wire.h"
#include "commands/selftest.h"
#include "simulator/sim_mouse.h"

namespace tavrik::replay {

namespace {

// Replays a recorded trace through the command table, and compares recorded replies with simulated
// mice. parse_trace() checks the fields of the line types it knows, so later code can read them
// with typed getters. replay_trace() groups events by command id, loads each replayed command's
// events into one shared Script, dispatches the command and then has the Script look for
// leftovers. The replay platform and its channels consume that Script in order, and its first
// difference ends the replay. compare_with_simulator() runs no commands: it feeds the recorded
// requests straight to simulated mice.
std::string hex_byte(uint8_t value) { return "0x" + hex_number(value, 2); }

// The 90-byte report held as hex in `field` of `json`.
Result<std::array<uint8_t, kReportSize>> report_at(const Json& json, std::string_view field,
                                                   size_t line) {
  const auto where = "line " + std::to_string(line) + ": \"" + std::string(field) + "\"";
  if (!json.contains(field) || !json[field].is_string()) return fail(where + " is missing");
  auto bytes = parse_hex_bytes(json[field].get<std::string>());
  if (!bytes) return fail(where + ": " + bytes.error());
  // The length must match before the copy into the fixed array: a longer text would write past its
  // end, and a shorter one would leave zeros that look like recorded bytes.
  if (bytes->size() != kReportSize) return fail(where + " is not a 90-byte report");
  std::array<uint8_t, kReportSize> report{};
  std::copy(bytes->begin(), bytes->end(), report.begin());
  return report;
}

std::optional<std::string> optional_string(const Json& json, std::string_view key) {
  // A missing key and a null both give nothing, which is how a trace says that a manufacturer or
  // serial is not known.
  if (!json.contains(key) || !json[key].is_string()) return std::nullopt;
  return json[key].get<std::string>();
}

DeviceSummary summary_from_json(const Json& json) {
  DeviceSummary d;
  d.path = json.value("path", "");
  d.vendorId = json.value("vendorId", uint16_t{0});
  d.productId = json.value("productId", uint16_t{0});
  d.productName = json.value("productName", "");
  d.manufacturer = optional_string(json, "manufacturer");
  d.serial = optional_string(json, "serial");
  // A null here means "not known" and leaves the member at its default. check_fields() has already
  // limited the number to 255, so reading it as one byte loses nothing.
  if (json.contains("interfaceNumber") && json["interfaceNumber"].is_number_unsigned()) {
    d.interfaceNumber = json["interfaceNumber"].get<uint8_t>();
  }
  d.supportedName = json.value("supportedName", "");
  d.probeGroup = json.value("probeGroup", "");
  return d;
}

// Debug-log times and how long each self-test check took come from the wall clock, which a
// replay does not reproduce.
Json without_times(Json value) {
  // Objects and lists are both descended into, so the two keys go at every depth:
  // {"a":[{"timeMs":5,"ok":true}]} becomes {"a":[{"ok":true}]}.
  if (value.is_object()) {
    value.erase("timestampMs");
    value.erase("timeMs");
    for (auto& [key, element] : value.items()) element = without_times(std::move(element));
  } else if (value.is_array()) {
    for (auto& element : value) element = without_times(std::move(element));
  }
  return value;
}

// `value` with `from` replaced by `to` in every text it holds.
Json with_text_replaced(Json value, const std::string& from, const std::string& to) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    replace_all(text, from, to);
    return text;
  }
  // Only values are rewritten. The keys of an object stay as they are, even if one contains
  // `from`.
  if (value.is_object() || value.is_array()) {
    for (auto& element : value) element = with_text_replaced(std::move(element), from, to);
  }
  return value;
}

// The backup file a self-test result names, if any.
std::optional<std::string> backup_path_of(const Json& result) {
  if (!result.is_object() || !result.contains("backupPath")) return std::nullopt;
  const Json& path = result["backupPath"];
  return path.is_string() ? std::optional(path.get<std::string>()) : std::nullopt;
}

// A result as the replay compares it: without the wall clock's times, and with the backup
// file the self-test wrote named by a placeholder. The recording wrote it in the user's
// state directory under a name holding the wall-clock time; the replay writes its own in a
// directory of its own, at the time of its simulated clock. Where it went is the machine's
// business, not the mouse's; the replay still checks that one was written and named.
Json comparable(Json result) {
  const auto backup = backup_path_of(result);
  result = without_times(std::move(result));
  if (backup && !backup->empty()) {
    // The quoted form has to go first. Replacing the bare path first would change the text inside
    // the quotes, and the quoted pattern would then no longer match, leaving the quotes around the
    // placeholder.
    result = with_text_replaced(std::move(result), shell_quote(*backup), "<backup file>");
    result = with_text_replaced(std::move(result), *backup, "<backup file>");
  }
  return result;
}

// Commands whose answers come from the machine the trace was recorded on (its sysfs, /dev,
// /proc, udev rules and os-release) as much as from the mouse. A replay has none of that to
// give them, so it leaves them out, with the serial reads they made.
bool looks_at_the_machine(std::string_view name) {
  return name == "check_setup" || name == "get_diagnostics";
}

// A directory of the replay's own for the files commands write for the user (the
// self-test's backups), removed with what is in it when the replay ends.
class ScratchDir {
 public:
  static Result<ScratchDir> create() {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return fail("Replay: no directory for temporary files: " + error.message());
    std::string pattern = (base / "tavrik-replay-XXXXXX").string();
    // mkdtemp() writes the name it chose over the six X's in place, so from here on `pattern` is
    // the path of the new directory.
    if (!::mkdtemp(pattern.data())) {
      return fail("Replay: could not create a directory in " + base.string() + ": " +
                  system_error_text(errno));
    }
    return ScratchDir(std::move(pattern));
  }
  // The source is left with an empty path, which its destructor takes as nothing to remove.
  // Without that, moving the object out of create()'s Result would delete the directory while it
  // is still in use.
  ScratchDir(ScratchDir&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir() {
    // The overload taking an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

std::string shortened(const Json& value) {
  std::string text = dump_json(value);
  return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// The trace's events of the command being replayed, consumed in order by the replay
// platform and its channels; the first difference is kept.
class Script {
 public:
  // Resets what belongs to one command. The failure and the count of exchanges are kept, since
  // they span the whole replay. Forgetting exchange_ also forgets its unread replies, so
  // expect_all_used() must run before the next start().
  void start(std::string context, std::vector<const TraceLine*> events) {
    context_ = std::move(context);
    events_ = std::move(events);
    next_ = 0;
    exchange_ = nullptr;
    replies_read_ = 0;
  }
  const std::optional<std::string>& failure() const { return failure_; }
  size_t exchanges() const { return exchanges_; }

  Result<std::vector<DeviceSummary>> discover() {
    const TraceLine* event = take("discover", "a discovery");
    // take() returns null only with failure_ set, so reading *failure_ is valid here and in
    // open().
    if (!event) return fail("Replay: " + *failure_);
    // A recorded error is no difference: it is handed to the command as the failure it met while
    // recording, so the command's error path is replayed too.
    if (event->json.contains("error")) return fail(event->json["error"].get<std::string>());
    std::vector<DeviceSummary> devices;
    for (const auto& d : event->json.value("devices", Json::array())) {
      devices.push_back(summary_from_json(d));
    }
    return devices;
  }

  // Nothing when the trace opened `path` too, else the error it recorded or a difference.
  std::optional<std::string> open(const std::string& path) {
    const TraceLine* event = take("open", "opening " + path);
    if (!event) return "Replay: " + *failure_;
    const std::string node = event->json.value("node", "");
    if (node != path) {
      differ("line " + std::to_string(event->number) + ": tavrik opens " + path +
             ", the trace opened " + node);
      return "Replay: " + *failure_;
    }
    if (event->json.contains("error")) return event->json["error"].get<std::string>();
    return std::nullopt;
  }

  int send(const std::string& path, const FeatureBuffer& buffer) {
    // Once a difference is known, each further request fails with EPROTO. What the command makes
    // of that does not matter, because replay_trace() looks at failure() before it looks at the
    // command's result.
    if (failure_) return EPROTO;
    // Must come before take(), while exchange_ is still the previous request: sending again with
    // recorded replies unread is itself a difference.
    if (!replies_done()) return EPROTO;
    // The buffer has one byte in front of the report, which the trace does not hold, so index 0 of
    // `sent` is byte 1 of the buffer.
    const auto sent = std::span<const uint8_t>(buffer).subspan(1);
    const TraceLine* event =
        take("exchange", "a request of command 0x" + hex_number(be16(sent, kClassAt), 4));
    if (!event) return EPROTO;
    // Set before the comparisons below, because exchange_name() reads exchange_ and the messages
    // must name this exchange rather than the one before.
    exchange_ = event;
    replies_read_ = 0;
    ++exchanges_;
    const Json& json = event->json;
    if (json.value("node", "") != path) {
      differ(exchange_name() + ": sent through " + path + ", the trace has " +
             json.value("node", std::string("no node")));
      return EPROTO;
    }
    auto recorded = report_at(json, "sent", event->number);
    if (!recorded) {
      differ(recorded.error());
      return EPROTO;
    }
    // The whole report has to match, byte for byte. The message gives the first offset that
    // differs, and both command codes, so a different command is told apart from a different
    // argument.
    for (size_t i = 0; i < kReportSize; ++i) {
      if (sent[i] != (*recorded)[i]) {
        differ(exchange_name() + ": byte " + std::to_string(i) + " sent " + hex_byte(sent[i]) +
               ", the trace holds " + hex_byte((*recorded)[i]) + " (trace " +
               json.value("code", std::string("?")) + ", tavrik sends 0x" +
               hex_number(be16(sent, kClassAt), 4) + ")");
        return EPROTO;
      }
    }
    // A send that failed while recording fails again with the same error number; without one the
    // send succeeded and this gives 0.
    return json.value("errno", 0);
  }

  int get(const std::string& path, FeatureBuffer& buffer) {
    if (failure_) return EPROTO;
    // exchange_ is null until the command's first request, so a read before any request ends here,
    // as does a read on another node than the one the request went to.
    if (!exchange_ || exchange_->json.value("node", "") != path) {
      differ("tavrik reads a reply on " + path + " without a request the trace holds");
      return EPROTO;
    }
    const Json& replies = exchange_->json["replies"];
    // With two recorded replies, the first two reads take indexes 0 and 1, and a third is a
    // difference: "tavrik reads attempt 3, the trace holds 2 replies".
    if (replies_read_ >= replies.size()) {
      differ(exchange_name() + ": tavrik reads attempt " + std::to_string(replies_read_ + 1) +
             ", the trace holds " + std::to_string(replies.size()) + " repl" +
             (replies.size() == 1 ? "y" : "ies"));
      return EPROTO;
    }
    // The reply is counted as read before its content is looked at, so a recorded read error uses
    // up an attempt just as a report does.
    const Json& reply = replies[replies_read_++];
    if (reply.contains("errno")) return reply["errno"].get<int>();
    auto got = report_at(reply, "got", exchange_->number);
    if (!got) {
      differ(got.error());
      return EPROTO;
    }
    // Same layout as in send(): byte 0 stands in front, and the report fills the buffer from byte
    // 1.
    buffer[0] = 0;
    std::copy(got->begin(), got->end(), buffer.begin() + 1);
    return 0;
  }

  // After the command: every event of it must have been used.
  void expect_all_used() {
    // replies_done() records its own difference, so unread replies of the last exchange are
    // reported in preference to events that were never reached.
    if (failure_ || !replies_done()) return;
    if (next_ < events_.size()) {
      const TraceLine* event = events_[next_];
      differ(context_ + ": tavrik is done, but the trace holds more for it: line " +
             std::to_string(event->number) + " (" + event->json.value("type", "") +
             (event->json.contains("n") ? " " + std::to_string(event->json["n"].get<uint64_t>())
                                        : std::string()) +
             ")");
    }
  }

  void differ(std::string message) {
    // Later differences tend to follow from the first, so a message that comes after it is
    // dropped.
    if (!failure_) failure_ = std::move(message);
  }

 private:
  std::string exchange_name() const {
    // Needs exchange_ to be set; the callers test it or have just assigned it.
    return "exchange " + std::to_string(exchange_->json.value("n", uint64_t{0})) + " (line " +
           std::to_string(exchange_->number) + ", " + context_ + ")";
  }

  bool replies_done() {
    if (!exchange_) return true;
    const size_t recorded = exchange_->json["replies"].size();
    // Reading too few replies counts as a difference just as reading too many does: with three
    // recorded and two read, the command gave up earlier than it did in the trace.
    if (replies_read_ < recorded) {
      differ(exchange_name() + ": tavrik read " + std::to_string(replies_read_) + " repl" +
             (replies_read_ == 1 ? "y" : "ies") + ", the trace holds " + std::to_string(recorded));
      return false;
    }
    return true;
  }

  // Returns the next event if it has the wanted type, and moves on only then. Null means that
  // failure_ is set, whether just now or earlier, and callers rely on that.
  const TraceLine* take(std::string_view type, const std::string& what) {
    if (failure_) return nullptr;
    if (next_ >= events_.size()) {
      differ(context_ + ": tavrik goes on with " + what + " after the trace's last " +
             (exchange_ ? "exchange, " + exchange_name() : std::string("event")));
      return nullptr;
    }
    const TraceLine* event = events_[next_];
    if (event->json.value("type", "") != type) {
      differ(context_ + ": tavrik goes on with " + what + ", the trace with line " +
             std::to_string(event->number) + " (" + event->json.value("type", "") + ")");
      return nullptr;
    }
    ++next_;
    return event;
  }

  std::string context_;
  std::vector<const TraceLine*> events_;
  size_t next_ = 0;
  const TraceLine* exchange_ = nullptr;
  size_t replies_read_ = 0;
  size_t exchanges_ = 0;
  std::optional<std::string> failure_;
};

// Holds no position of its own. All channels of a replay share the Script, so requests sent
// through different nodes are still checked in one order.
class ReplayChannel final : public ReportChannel {
 public:
  ReplayChannel(std::shared_ptr<Script> script, std::string path)
      : script_(std::move(script)), path_(std::move(path)) {}
  int send_feature(FeatureBuffer& buffer) override { return script_->send(path_, buffer); }
  int get_feature(FeatureBuffer& buffer) override { return script_->get(path_, buffer); }

 private:
  std::shared_ptr<Script> script_;
  std::string path_;
};

Platform replay_platform(const std::shared_ptr<Script>& script, Clock& clock,
                         const std::string& state_dir) {
  Platform platform;
  platform.state_dir = state_dir;
  platform.discover = [script] { return script->discover(); };
  platform.open_node = [script](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
    if (auto error = script->open(path)) return fail(*error);
    return std::unique_ptr<ReportChannel>(std::make_unique<ReplayChannel>(script, path));
  };
  // A plain pointer: the clock must outlive the platform and whatever is built on it.
  platform.clock = &clock;
  return platform;
}

// Where two results first differ, as "at /basic/dpiXy/0: the trace holds 1000, the replay
// gives 900".
std::string first_difference(const Json& recorded, const Json& replayed) {
  const Json patch = Json::diff(recorded, replayed);
  if (patch.empty()) return "";
  // Only the first step of the patch is told, as the rest may be many and the first is enough to
  // find the place.
  const Json& op = patch.front();
  const std::string path = op.value("path", "");
  const Json::json_pointer pointer(path);
  // The path may exist on one side only, as when a key was added or removed. The side without it
  // gets a null pointer and is shown as "nothing".
  const Json* was_value = recorded.contains(pointer) ? &recorded.at(pointer) : nullptr;
  const Json* now_value = replayed.contains(pointer) ? &replayed.at(pointer) : nullptr;
  if (was_value && now_value && was_value->is_string() && now_value->is_string()) {
    // Long texts (debug-log lines) are shown from a little before where they part.
    const auto& a = was_value->get_ref<const std::string&>();
    const auto& b = now_value->get_ref<const std::string&>();
    // With four iterators, mismatch stops at the end of the shorter text, so `at` is never past
    // the end of either one and both substr() calls below are in range.
    const size_t at = static_cast<size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    // Parting at character 150 shows 60 characters from 130, with dots in front; parting at 12
    // shows them from the start, without dots.
    const size_t from = at > 20 ? at - 20 : 0;
    return "at " + path + ", character " + std::to_string(at) + ": the trace holds \"" +
           (from ? "..." : "") + a.substr(from, 60) + "\", the replay gives \"" +
           (from ? "..." : "") + b.substr(from, 60) + "\"";
  }
  const std::string was = was_value ? shortened(*was_value) : "nothing";
  const std::string now = now_value ? shortened(*now_value) : "nothing";
  return "at " + (path.empty() ? std::string("/") : path) + ": the trace holds " + was +
         ", the replay gives " + now;
}

// ---- What a trace line may hold --------------------------------------------------------

// The kinds of value the readers take from a line's fields.
enum class Kind {
  kText,
  kWhole,     // a whole number from 0 to `max`
  kErrno,     // an error number, from 1
  kList,      // a list of objects of `items`
  kAnything,  // read as JSON, whatever it holds
};

// One row of the tables below, which check_fields() applies to a parsed object. The members are
// filled by position, so their order here is the order in the rows.
struct Field {
  std::string_view name;
  Kind kind;
  // A field that is not required may be absent, and its reader then supplies a default or handles
  // the absence.
  bool required = false;
  bool nullable = false;  // null stands for "not known"
  // Read for kWhole only. The default sets no limit, and whole_number_range() then leaves the
  // range out of its message.
  uint64_t max = std::numeric_limits<uint64_t>::max();
  // Read for kList only. The rows of that kind put 0 in `max` just to reach this member, and the
  // check does not look at that 0.
  std::span<const Field> items = {};
};

// These limits match the widths the readers convert to. Raising one without widening its reader
// would let a number be cut silently.
constexpr uint64_t kMaxU8 = 0xFF;
constexpr uint64_t kMaxU16 = 0xFFFF;
constexpr uint64_t kMaxErrno = 4095;  // the kernel's error numbers are below this

constexpr Field kDeviceFields[] = {
    {"path", Kind::kText},
    {"vendorId", Kind::kWhole, false, false, kMaxU16},
    {"productId", Kind::kWhole, false, false, kMaxU16},
    {"productName", Kind::kText},
    {"manufacturer", Kind::kText, false, true},
    {"serial", Kind::kText, false, true},
    {"interfaceNumber", Kind::kWhole, false, true, kMaxU8},
    {"supportedName", Kind::kText},
    {"probeGroup", Kind::kText},
};
// Neither "got" nor "errno" is required here. A reply with neither passes parsing, and report_at()
// tells of the missing report once a reader gets to it.
constexpr Field kReplyFields[] = {
    {"attempt", Kind::kWhole},
    {"got", Kind::kText},
    {"errno", Kind::kErrno},
};
// "format" may be missing, in which case parse_trace() reads it as 0 and accepts the trace as an
// older one.
constexpr Field kHeaderFields[] = {
    {"format", Kind::kWhole},
    {"productId", Kind::kWhole, false, true, kMaxU16},
};
constexpr Field kDiscoverFields[] = {
    {"command", Kind::kWhole},
    {"devices", Kind::kList, false, false, 0, kDeviceFields},
    {"error", Kind::kText},
};
constexpr Field kOpenFields[] = {
    {"command", Kind::kWhole},
    {"node", Kind::kText, true},
    {"interface", Kind::kWhole, false, true, kMaxU8},
    {"productId", Kind::kWhole, false, true, kMaxU16},
    {"error", Kind::kText},
};
// "sent" may be missing: compare_with_simulator() passes over such an exchange, while a replay
// that reaches it reports a difference. "replies" must be there, even if empty, because Script
// indexes it without asking.
constexpr Field kExchangeFields[] = {
    {"command", Kind::kWhole},   {"n", Kind::kWhole, true},
    {"node", Kind::kText, true}, {"interface", Kind::kWhole, false, true, kMaxU8},
    {"code", Kind::kText},       {"sent", Kind::kText},
    {"errno", Kind::kErrno},     {"replies", Kind::kList, true, false, 0, kReplyFields},
};
// Presence of "error" is what marks a command as failed; replay_trace() does not look at "ok" in
// that case.
constexpr Field kCommandFields[] = {
    {"id", Kind::kWhole, true}, {"name", Kind::kText, true}, {"args", Kind::kAnything},
    {"ok", Kind::kAnything},    {"error", Kind::kText},
};
constexpr Field kEndFields[] = {
    {"reason", Kind::kText},
};

// The fields of a line of `type`; none for a type this tavrik does not know (a later format
// may add some: the readers pass over them).
std::span<const Field> fields_of(std::string_view type) {
  if (type == "trace") return kHeaderFields;
  if (type == "discover") return kDiscoverFields;
  if (type == "open") return kOpenFields;
  if (type == "exchange") return kExchangeFields;
  if (type == "command") return kCommandFields;
  if (type == "end") return kEndFields;
  // With no fields to go through, check_fields() accepts the line whatever it holds, so
  // replay_trace() still tests that "command" is a number before using it as an id.
  return {};
}

std::string whole_number_range(uint64_t max) {
  return max == std::numeric_limits<uint64_t>::max()
             ? "a whole number"
             : "a whole number from 0 to " + std::to_string(max);
}

// Checks that `object` holds each of `fields` as its kind says; `where` names the object
// ("line 5: ", "line 5: \"replies\" item 2: ").
Status check_fields(const Json& object, std::span<const Field> fields, const std::string& where) {
  // Goes through the table and not the object, so a field the table does not name is passed over
  // without an error.
  for (const Field& field : fields) {
    const std::string name = "\"" + std::string(field.name) + "\"";
    if (!object.contains(field.name)) {
      if (field.required) return fail(where + name + " is missing");
      continue;
    }
    const Json& value = object[field.name];
    // Null on a field that is not nullable goes on to the switch, where it fails the test of its
    // kind; kAnything alone takes it.
    if (value.is_null() && field.nullable) continue;
    switch (field.kind) {
      case Kind::kText:
        if (!value.is_string()) return fail(where + name + " must be text");
        break;
      case Kind::kWhole:
        // The type is tested before the value is read, which keeps get() from converting a
        // negative number or a fraction. A productId of 70000 fails against 65535 with "must be a
        // whole number from 0 to 65535".
        if (!value.is_number_unsigned() || value.get<uint64_t>() > field.max) {
          return fail(where + name + " must be " + whole_number_range(field.max));
        }
        break;
      case Kind::kErrno:
        if (!value.is_number_unsigned() || value.get<uint64_t>() == 0 ||
            value.get<uint64_t>() > kMaxErrno) {
          return fail(where + name + " must be an error number from 1 to " +
                      std::to_string(kMaxErrno));
        }
        break;
      case Kind::kList: {
        if (!value.is_array()) return fail(where + name + " must be a list");
        size_t index = 0;
        for (const Json& item : value) {
          // Items are counted from 1 in messages. The prefix grows with each level, so an error
          // inside a list names the line, the list and the item.
          const std::string item_where = where + name + " item " + std::to_string(++index) + ": ";
          if (!item.is_object()) return fail(item_where + "must be an object");
          TAVRIK_RETURN_IF_ERROR(check_fields(item, field.items, item_where));
        }
        break;
      }
      case Kind::kAnything:
        break;
    }
  }
  return ok_status();
}

}  // namespace

Result<Trace> parse_trace(std::string_view text) {
  Trace trace;
  size_t number = 0;
  for (const std::string_view line : split_lines(text)) {
    // Counted before blank lines are skipped, so the numbers in messages match the file.
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto json = parse_json_input(line);
    if (!json) return fail("line " + std::to_string(number) + " " + json.error());
    if (!json->is_object() || !json->contains("type") || !(*json)["type"].is_string()) {
      return fail("line " + std::to_string(number) + " is not a trace line");
    }
    // The header stays null until the first line that is not blank has been accepted, so this test
    // concerns that line alone.
    if (trace.header.is_null() && (*json)["type"] != "trace") {
      return fail("the first line is not a trace's header");
    }
    TAVRIK_RETURN_IF_ERROR(check_fields(*json, fields_of((*json)["type"].get<std::string>()),
                                        "line " + std::to_string(number) + ": "));
    if (trace.header.is_null()) {
      const uint64_t format = json->value("format", uint64_t{0});
      // Only a newer format is refused. The test comes once, at the header, before any event has
      // been read.
      if (format > kTraceFormat) {
        return fail("the trace has format " + std::to_string(format) +
                    "; this tavrik reads format " + std::to_string(kTraceFormat) + " and older");
      }
      trace.header = std::move(json).value();
      // The header is kept apart, so trace.lines begins with the line after it.
      continue;
    }
    trace.lines.push_back({number, std::move(json).value()});
  }
  if (trace.header.is_null()) return fail("the trace is empty");
  return trace;
}

Result<Trace> read_trace_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("Could not read " + path);
  std::stringstream text;
  // An empty file puts nothing into the stream, and parse_trace() then answers that the trace is
  // empty.
  text << in.rdbuf();
  auto trace = parse_trace(text.str());
  if (!trace) return fail(path + ": " + trace.error());
  return trace;
}

Result<ReplaySummary> replay_trace(const Trace& trace, const CommandTable& table) {
  // Each command's events, in file order, by its id.
  std::map<uint64_t, std::vector<const TraceLine*>> events;
  // These point into trace.lines, which stays unchanged during the call, so they remain valid
  // while the Script uses them.
  std::vector<const TraceLine*> commands;
  for (const auto& line : trace.lines) {
    const std::string type = line.json["type"].get<std::string>();
    if (type == "command") {
      commands.push_back(&line);
    } else if (type == "end") {
      // Whatever follows the end line is ignored, commands included.
      break;
    } else if (line.json.contains("command") && line.json["command"].is_number_unsigned()) {
      events[line.json["command"].get<uint64_t>()].push_back(&line);
    }
  }
  if (commands.empty()) return fail("the trace holds no command to replay");

  // The clock, the script and the directory are declared before `state` and so are destroyed after
  // it. Its platform keeps a plain pointer to the clock and works in that directory.
  NoSleepClock clock;
  auto script = std::make_shared<Script>();
  TAVRIK_ASSIGN_OR_RETURN(auto state_dir, ScratchDir::create());
  // One state serves all the commands, so what an earlier command leaves in it is there for the
  // later ones.
  AppState state(replay_platform(script, clock, state_dir.path()));
  // Backup files the trace's commands wrote, and the replay's own in their place: a later
  // command naming one (restoring from it) is given the replay's.
  std::map<std::string, std::string> written;
  ReplaySummary summary;
  for (const TraceLine* line : commands) {
    const Json& json = line->json;
    const uint64_t id = json.value("id", uint64_t{0});
    const std::string name = json.value("name", "");
    if (looks_at_the_machine(name)) {
      ++summary.left_out;
      continue;
    }
    const std::string context = "command " + std::to_string(id) + " " + name + " (line " +
                                std::to_string(line->number) + ")";
    // For a command without events, events[id] makes an empty list, and any discovery, open or
    // request it then tries is a difference.
    script->start(context, events[id]);
    // A copy, so that a backup path can be exchanged below without touching the trace. A command
    // recorded without arguments gets an empty object.
    Json args = json.contains("args") ? json["args"] : Json::object();
    if (args.is_object() && args.contains("path") && args["path"].is_string()) {
      const auto mine = written.find(args["path"].get<std::string>());
      if (mine != written.end()) args["path"] = mine->second;
    }
    auto result = table.dispatch(state, name, args);
    // Has to come before failure() is read, as it may be the one to set it. The Script's
    // difference is reported ahead of the result, since a command that was cut short with EPROTO
    // gives a result that only follows from it.
    script->expect_all_used();
    if (script->failure()) return fail(*script->failure());

    ++summary.commands;
    if (json.contains("error")) {
      const std::string recorded =
          json["error"].is_string() ? json["error"].get<std::string>() : "";
      if (result) {
        return fail(context + ": the trace holds the error \"" + recorded +
                    "\", the replay succeeds with " + shortened(*result));
      }
      // The texts are compared whole, so a reworded error message makes older traces fail here.
      if (result.error() != recorded) {
        return fail(context + ": the trace holds the error \"" + recorded +
                    "\", the replay fails with \"" + result.error() + "\"");
      }
    } else {
      if (!result) {
        return fail(context + ": the trace holds a result, the replay fails with \"" +
                    result.error() + "\"");
      }
      // Both sides go through the same clean-up, so the two backup paths become equal. A line
      // without "ok" is compared as null.
      const Json recorded = comparable(json.value("ok", Json()));
      const Json replayed = comparable(*result);
      if (recorded != replayed) {
        return fail(context + ": the result differs " + first_difference(recorded, replayed));
      }
      // The paths are taken from the results as they were, because in the copies above the
      // placeholder has replaced them.
      const auto recorded_backup = backup_path_of(json.value("ok", Json()));
      const auto replayed_backup = backup_path_of(*result);
      if (recorded_backup && replayed_backup) written[*recorded_backup] = *replayed_backup;
    }
  }
  summary.exchanges = script->exchanges();
  return summary;
}

// ---- Against the simulated mouse ---------------------------------------------------------

Result<Comparison> compare_with_simulator(const Trace& trace) {
  std::map<std::string, uint16_t> product_of_node;
  std::optional<uint16_t> default_product;
  // This model stands in for nodes whose open line names none. If the header has no product id,
  // the first open line that has one supplies it.
  if (trace.header.contains("productId") && trace.header["productId"].is_number_unsigned()) {
    default_product = trace.header["productId"].get<uint16_t>();
  }
  for (const auto& line : trace.lines) {
    const Json& json = line.json;
    if (json["type"] == "open" && json.contains("productId") &&
        json["productId"].is_number_unsigned()) {
      product_of_node[json.value("node", "")] = json["productId"].get<uint16_t>();
      if (!default_product) default_product = json["productId"].get<uint16_t>();
    }
  }

  std::map<uint16_t, std::shared_ptr<sim::SimulatedMouse>> mice;
  const auto mouse_for = [&](const std::string& node) -> Result<sim::SimulatedMouse*> {
    auto it = product_of_node.find(node);
    if (it == product_of_node.end() && !default_product) {
      return fail("the trace does not say which model " + node + " is");
    }
    // The mouse is chosen by product and not by node, so two nodes of one model share a simulated
    // mouse and its state.
    const uint16_t product = it != product_of_node.end() ? it->second : *default_product;
    if (!supported_model_name(product)) {
      return fail("the trace's product id " + hex_number(product, 4) + " is not simulated");
    }
    auto& mouse = mice[product];
    // Indexing the map has just made an empty entry for a new product; it is filled at its first
    // use. The pointer returned stays valid as long as `mice` does.
    if (!mouse) mouse = std::make_shared<sim::SimulatedMouse>(product);
    return mouse.get();
  };

  // Each simulated mouse takes the serial the trace's mouse reported first (or its
  // placeholder): a serial tells one mouse from another, not how the model answers.
  std::map<uint16_t, bool> serial_taken;
  // A pass of its own, completed before any request is sent, so that the serial is already in
  // place when the first request that asks for it is compared.
  for (const auto& line : trace.lines) {
    const Json& json = line.json;
    if (json["type"] != "exchange" || json.value("code", "") != "0x0082") continue;
    for (const auto& reply : json.value("replies", Json::array())) {
      auto got = report_at(reply, "got", line.number);
      // Replies that cannot be read or report no success are passed over: after a busy answer and
      // then a successful one, the second gives the serial.
      if (!got || (*got)[kStatusAt] != status_byte(ReplyStatus::kSuccess)) continue;
      TAVRIK_ASSIGN_OR_RETURN(auto* mouse, mouse_for(json.value("node", "")));
      // exchange() returns the old flag, which is false the first time. The first serial is
      // therefore stored, and later ones for the same product are skipped.
      if (std::exchange(serial_taken[mouse->state().product_id], true)) continue;
      const auto field = std::span<const uint8_t>(*got).subspan(kArgsAt, 16);
      // The text ends at the first zero byte, or takes all 16 bytes if there is none.
      mouse->state().serial.assign(field.begin(), std::find(field.begin(), field.end(), 0));
    }
  }

  Comparison comparison;
  for (const auto& line : trace.lines) {
    const Json& json = line.json;
    // A recorded "errno" means that the send itself failed, so there is no answer from the mouse
    // to hold against the simulated one.
    if (json["type"] != "exchange" || !json.contains("sent") || json.contains("errno")) continue;
    const std::string node = json.value("node", "");
    TAVRIK_ASSIGN_OR_RETURN(auto* mouse, mouse_for(node));
    std::optional<uint8_t> interface;
    if (json.contains("interface") && json["interface"].is_number_unsigned()) {
      interface = json["interface"].get<uint8_t>();
    }
    TAVRIK_ASSIGN_OR_RETURN(auto sent, report_at(json, "sent", line.number));
    FeatureBuffer request{};
    std::copy(sent.begin(), sent.end(), request.begin() + 1);
    // Counted before the send, so a request the simulated mouse refuses is included, while the
    // exchanges skipped above are not.
    ++comparison.exchanges;
    ReplyDifference base;
    base.exchange = json.value("n", uint64_t{0});
    base.line = line.number;
    base.command = be16(sent, kClassAt);
    // The mice keep their state from one exchange to the next, so a recorded request that changes
    // a setting must be sent in order for later answers to match.
    if (const int err = mouse->send_feature(request, interface); err != 0) {
      base.note = "the simulated mouse refuses the request: " + system_error_text(err);
      comparison.differences.push_back(base);
      continue;
    }
    for (const auto& reply : json.value("replies", Json::array())) {
      FeatureBuffer answer{};
      // The simulated mouse is read before the recorded reply is judged, so that a failed or busy
      // attempt uses up one read on both sides and the attempts stay in step.
      const int err = mouse->get_feature(answer, interface);
      if (reply.contains("errno")) continue;  // the host's read failed: nothing to compare
      TAVRIK_ASSIGN_OR_RETURN(auto got, report_at(reply, "got", line.number));
      if (got[kStatusAt] == status_byte(ReplyStatus::kBusy)) continue;  // timing, not content
      ReplyDifference difference = base;
      // 0 stands for an attempt the trace does not number, and describe() then leaves it out.
      difference.attempt = reply.value("attempt", size_t{0});
      if (err != 0) {
        difference.note = "the simulated mouse fails the read: " + system_error_text(err);
      } else {
        for (size_t i = 0; i < kReportSize; ++i) {
          // Offsets count from the start of the report: offset 0 is got[0] and answer[1], because
          // of the byte in front of the report in the buffer.
          if (got[i] != answer[i + 1]) difference.bytes.push_back({i, got[i], answer[i + 1]});
        }
        if (difference.bytes.empty()) continue;
      }
      comparison.differences.push_back(std::move(difference));
      break;  // one difference per exchange: later reads repeat it
    }
  }
  return comparison;
}

std::string describe(const ReplyDifference& d) {
  std::string text = "exchange " + std::to_string(d.exchange) + " (line " + std::to_string(d.line) +
                     ") cmd 0x" + hex_number(d.command, 4);
  if (d.attempt > 0) text += " attempt " + std::to_string(d.attempt);
  text += ":";
  // A note means that there was no answer to compare, so it takes the place of the list of bytes.
  if (!d.note.empty()) return text + " " + d.note;
  for (size_t i = 0; i < d.bytes.size(); ++i) {
    // Two differing bytes read as ": byte 8: trace 0x02, simulated 0x01; byte 9: trace 0x10,
    // simulated 0x00".
    text += (i == 0 ? " byte " : "; byte ") + std::to_string(d.bytes[i].offset) + ": trace " +
            hex_byte(d.bytes[i].recorded) + ", simulated " + hex_byte(d.bytes[i].simulated);
  }
  return text;
}

}  // namespace tavrik::replay
