#include "backend/macro_ops.h"

#include <algorithm>
#include <limits>

#include "backend/button_mapping.h"
#include "backend/hex_text.h"
#include "backend/json_read.h"
#include "backend/utf8.h"
#include "backend/value_maps.h"
#include "backend/wire.h"

namespace tavrik {

using json_read::get_string;
using json_read::get_u16;
using json_read::get_u8;
using json_read::is_true;
using json_read::member_integer;

namespace {

constexpr uint16_t kMacroCount = 0x0680;
constexpr uint16_t kMacroPage = 0x068B;
constexpr uint16_t kDeleteMacro = 0x0603;
constexpr uint16_t kAnnounceFunctionSize = 0x0608;
constexpr uint16_t kWriteFunctionChunk = 0x0609;
constexpr uint16_t kWriteInfoChunk = 0x060C;
constexpr uint16_t kReadFunctionSize = 0x0688;
constexpr uint16_t kReadFunctionChunk = 0x0689;
constexpr uint16_t kReadInfoChunk = 0x068C;
constexpr uint16_t kStartErase = 0x060A;
constexpr uint16_t kPollErase = 0x068A;

constexpr size_t kChunk = 64;
constexpr size_t kPageIds = 32;
constexpr uint8_t kChunkTransfer = 1;  // wait_power of chunk transfers
constexpr int kErasePolls = 20;
constexpr uint32_t kErasePollIntervalMs = 500;

constexpr uint8_t kOpKeyDown = 0x01, kOpKeyUp = 0x02, kOpSystem = 0x03, kOpSystemB = 0x04,
                  kOpConsumer = 0x05, kOpConsumerB = 0x06, kOpMouseButton = 0x08,
                  kOpMouseWheel = 0x0A, kOpDelay8 = 0x11, kOpDelay16 = 0x12;

// Request arguments starting with the macro id (big-endian); callers append the rest.
std::vector<uint8_t> macro_args(uint16_t id, size_t reserve = 8) {
  std::vector<uint8_t> args;
  args.reserve(reserve);
  append_be16(args, id);
  return args;
}

// Flags of a button operation as text: set bits joined by "|", 0 as "NONE"; bits without
// a name are ignored.
std::string button_flags_text(uint8_t flags) {
  if (flags == 0) return "NONE";
  std::string text;
  for (const auto& flag : kMacroButtonFlags) {
    if (!(flags & flag.code)) continue;
    if (!text.empty()) text += '|';
    text += flag.name;
  }
  return text;
}

Result<uint8_t> parse_button_flags(std::string_view text) {
  uint8_t flags = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    const std::string_view piece = trim_white_space(text.substr(start, bar - start));
    start = bar + 1;
    if (piece.empty() || piece == "NONE") continue;
    const auto code = code_for_name(kMacroButtonFlags, piece);
    if (!code) return fail(quoted("Unknown macro mouse button flag", piece));
    flags |= static_cast<uint8_t>(*code);
  }
  return flags;
}

Status encode_operation(const MacroOperationState& op, std::vector<uint8_t>& out) {
  const Json& p = op.payload;
  if (!p.is_object()) return fail("Macro operation payload must be an object");
  const std::string& c = op.category;
  if (c == "delay") {
    const auto v = member_integer<uint16_t>(p, "value");
    if (!v) return fail("delay.value must be between 0 and 65535");
    if (*v <= 0xFF) {
      out.insert(out.end(), {kOpDelay8, static_cast<uint8_t>(*v)});
    } else {
      out.push_back(kOpDelay16);
      append_be16(out, *v);
    }
  } else if (c == "system" || c == "keyboard") {
    const bool second = is_true(p, c == "system" ? "is_b" : "is_up");
    TAVRIK_ASSIGN_OR_RETURN(uint8_t key, get_u8(p, "key"));
    const uint8_t opcode =
        c == "system" ? (second ? kOpSystemB : kOpSystem) : (second ? kOpKeyUp : kOpKeyDown);
    out.insert(out.end(), {opcode, key});
  } else if (c == "consumer") {
    TAVRIK_ASSIGN_OR_RETURN(uint16_t key, get_u16(p, "key"));
    out.push_back(is_true(p, "is_b") ? kOpConsumerB : kOpConsumer);
    append_be16(out, key);
  } else if (c == "mouse_wheel") {
    const auto v = member_integer<int8_t>(p, "value");
    if (!v) return fail("mouse_wheel.value must be between -128 and 127");
    out.insert(out.end(), {kOpMouseWheel, static_cast<uint8_t>(*v)});
  } else if (c == "mouse_button") {
    TAVRIK_ASSIGN_OR_RETURN(auto text, get_string(p, "button"));
    TAVRIK_ASSIGN_OR_RETURN(uint8_t flags, parse_button_flags(text));
    out.insert(out.end(), {kOpMouseButton, flags});
  } else {
    return fail(quoted("Unsupported macro operation category", c));
  }
  return ok_status();
}

// The macro info block; nullopt when any exchange fails (a read made for display only).
std::optional<std::vector<uint8_t>> read_macro_info(ConnectedDevice& device, uint16_t id) {
  std::vector<uint8_t> info;
  size_t offset = 0;
  size_t total = 0;
  do {
    auto args = macro_args(id, 70);
    append_be16(args, static_cast<uint16_t>(offset));
    args.resize(70, 0);
    auto reply = device.sr_with(kReadInfoChunk, args, kChunkTransfer);
    if (!reply) return std::nullopt;
    total = be16(*reply, 2);
    const size_t n = offset < total ? std::min(total - offset, kChunk) : 0;
    info.insert(info.end(), reply->begin() + 4, reply->begin() + 4 + n);
    offset += n;
  } while (offset < total);
  return info;
}

Result<std::vector<uint8_t>> read_macro_function(ConnectedDevice& device, uint16_t id) {
  auto size_args = macro_args(id);
  size_args.resize(6, 0);
  TAVRIK_ASSIGN_OR_RETURN(auto size_reply, device.sr_with(kReadFunctionSize, size_args, 0));
  const uint64_t size = be32(size_reply, 2);
  std::vector<uint8_t> function;
  for (uint64_t offset = 0; offset < size; offset += kChunk) {
    auto args = macro_args(id, 71);
    append_be32(args, static_cast<uint32_t>(offset));
    args.push_back(static_cast<uint8_t>(kChunk));
    args.resize(71, 0);
    TAVRIK_ASSIGN_OR_RETURN(auto reply, device.sr_with(kReadFunctionChunk, args, kChunkTransfer));
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - offset, kChunk));
    function.insert(function.end(), reply.begin(), reply.begin() + n);
  }
  return function;
}

Status write_macro(ConnectedDevice& device, uint16_t id, const std::vector<uint8_t>& function,
                   const std::optional<std::string>& info_hex) {
  // Replaces whatever is stored under the id; there may be nothing to delete.
  (void)device.sr_with(kDeleteMacro, macro_args(id), 0);

  if (function.size() > std::numeric_limits<uint32_t>::max()) {
    return fail("Macro function is too large to write");
  }
  auto size_args = macro_args(id);
  append_be32(size_args, static_cast<uint32_t>(function.size()));
  TAVRIK_RETURN_IF_ERROR(device.sr_with(kAnnounceFunctionSize, size_args, 0));

  for (size_t offset = 0; offset < function.size(); offset += kChunk) {
    const size_t n = std::min(kChunk, function.size() - offset);
    auto args = macro_args(id, 7 + n);
    append_be32(args, static_cast<uint32_t>(offset));
    args.push_back(static_cast<uint8_t>(n));
    args.insert(args.end(), function.begin() + offset, function.begin() + offset + n);
    TAVRIK_RETURN_IF_ERROR(device.sr_with(kWriteFunctionChunk, args, kChunkTransfer));
  }

  if (!info_hex) return ok_status();
  TAVRIK_ASSIGN_OR_RETURN(auto info, parse_hex_bytes(*info_hex));
  if (info.size() > 0xFFFF) return fail("Macro info is too large to write");
  for (size_t offset = 0; offset < info.size(); offset += kChunk) {
    const size_t n = std::min(kChunk, info.size() - offset);
    auto args = macro_args(id, 6 + n);
    append_be16(args, static_cast<uint16_t>(offset));
    append_be16(args, static_cast<uint16_t>(info.size()));
    args.insert(args.end(), info.begin() + offset, info.begin() + offset + n);
    TAVRIK_RETURN_IF_ERROR(device.sr_with(kWriteInfoChunk, args, kChunkTransfer));
  }
  return ok_status();
}

}  // namespace

void to_json(Json& json, const MacroOperationState& op) {
  json = Json{{"category", op.category}, {"payload", with_sorted_keys(op.payload)}};
}

Result<MacroOperationState> MacroOperationState::from_json(const Json& json,
                                                           std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(auto f, Fields::open(json, path, {"category", "payload"}, false));
  MacroOperationState op;
  TAVRIK_ASSIGN_OR_RETURN(op.category, f.read("category", string_at));
  TAVRIK_ASSIGN_OR_RETURN(auto payload, f.get("payload"));
  op.payload = *payload;
  return op;
}

void to_json(Json& json, const MacroDefinition& d) {
  json = Json{{"macroId", d.macroId},
              {"macroInfoHex", d.macroInfoHex ? Json(*d.macroInfoHex) : Json(nullptr)},
              {"operations", d.operations}};
}

Result<MacroDefinition> MacroDefinition::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(
      auto f, Fields::open(json, path, {"macroId", "macroInfoHex", "operations"}, false));
  MacroDefinition d;
  TAVRIK_ASSIGN_OR_RETURN(d.macroId, f.read("macroId", uint_at<uint16_t>));
  if (const Json& info = f.optional("macroInfoHex"); !info.is_null()) {
    TAVRIK_ASSIGN_OR_RETURN(d.macroInfoHex, string_at(info, f.path("macroInfoHex")));
  }
  TAVRIK_ASSIGN_OR_RETURN(d.operations, f.read_list("operations", record_at<MacroOperationState>));
  return d;
}

Result<std::vector<MacroOperationState>> decode_macro_function(std::span<const uint8_t> bytes) {
  std::vector<MacroOperationState> ops;
  for (size_t pos = 0; pos < bytes.size();) {
    const uint8_t op = bytes[pos++];
    size_t need;
    switch (op) {
      case kOpKeyDown:
      case kOpKeyUp:
      case kOpSystem:
      case kOpSystemB:
      case kOpMouseButton:
      case kOpMouseWheel:
      case kOpDelay8:
        need = 1;
        break;
      case kOpConsumer:
      case kOpConsumerB:
      case kOpDelay16:
        need = 2;
        break;
      default: {
        return fail("Unsupported macro op type 0x" + hex_number(op, 2));
      }
    }
    if (bytes.size() - pos < need) return fail("Macro operation payload is truncated");
    const uint8_t b0 = bytes[pos];
    const uint16_t word = need == 2 ? be16(bytes, pos) : b0;
    pos += need;
    switch (op) {
      case kOpKeyDown:
      case kOpKeyUp:
        ops.push_back({"keyboard", Json{{"is_up", op == kOpKeyUp}, {"key", b0}}});
        break;
      case kOpSystem:
      case kOpSystemB:
        ops.push_back({"system", Json{{"is_b", op == kOpSystemB}, {"key", b0}}});
        break;
      case kOpConsumer:
      case kOpConsumerB:
        ops.push_back({"consumer", Json{{"is_b", op == kOpConsumerB}, {"key", word}}});
        break;
      case kOpMouseButton:
        ops.push_back({"mouse_button", Json{{"button", button_flags_text(b0)}}});
        break;
      case kOpMouseWheel:
        ops.push_back({"mouse_wheel", Json{{"value", static_cast<int8_t>(b0)}}});
        break;
      default:  // the two delays
        ops.push_back({"delay", Json{{"value", word}}});
        break;
    }
  }
  return ops;
}

Result<std::vector<uint8_t>> encode_macro_function(
    std::span<const MacroOperationState> operations) {
  std::vector<uint8_t> out;
  for (const auto& op : operations) TAVRIK_RETURN_IF_ERROR(encode_operation(op, out));
  return out;
}

Result<std::vector<uint16_t>> get_macro_list(ConnectedDevice& device) {
  TAVRIK_ASSIGN_OR_RETURN(auto count_reply, device.sr_with(kMacroCount, {0, 0}));
  const size_t count = be16(count_reply, 0);
  std::vector<uint16_t> ids;
  while (ids.size() < count) {
    std::vector<uint8_t> args;
    append_be16(args, static_cast<uint16_t>(ids.size()));
    args.resize(68, 0);
    TAVRIK_ASSIGN_OR_RETURN(auto page, device.sr_with(kMacroPage, args, 0));
    const size_t total = be16(page, 0);
    if (total <= ids.size()) break;
    const size_t n = std::min(total - ids.size(), kPageIds);
    for (size_t i = 0; i < n; ++i) ids.push_back(be16(page, 2 + 2 * i));
  }
  return ids;
}

Status reset_macro_flash(ConnectedDevice& device) {
  TAVRIK_RETURN_IF_ERROR(device.sr_with(kStartErase, {0, 0, 0, 2, 0, 0}));
  static constexpr uint8_t kFinished[] = {0x00, 0x00, 0x02, 0x02, 0x00, 0x00};
  for (int poll = 0; poll < kErasePolls; ++poll) {
    TAVRIK_ASSIGN_OR_RETURN(auto reply, device.sr_with(kPollErase, {0, 0, 0, 2, 0, 0}));
    if (std::equal(std::begin(kFinished), std::end(kFinished), reply.begin())) {
      return ok_status();
    }
    device.clock().sleep_ms(kErasePollIntervalMs);
  }
  return fail("Resetting macro flash took too long");
}

Result<std::vector<uint16_t>> list_macros(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) { return get_macro_list(d); });
}

Result<MacroDefinition> get_macro_definition(AppState& state, uint16_t macro_id) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<MacroDefinition> {
    MacroDefinition definition;
    definition.macroId = macro_id;
    if (auto info = read_macro_info(d, macro_id)) {
      definition.macroInfoHex = bytes_to_hex_compact(*info);
    }
    TAVRIK_ASSIGN_OR_RETURN(auto function, read_macro_function(d, macro_id));
    TAVRIK_ASSIGN_OR_RETURN(definition.operations, decode_macro_function(function));
    return definition;
  });
}

Result<std::vector<uint16_t>> set_macro_definition(AppState& state, uint16_t macro_id,
                                                   MacroDefinition definition) {
  // Every operation is encoded before the device is touched.
  TAVRIK_ASSIGN_OR_RETURN(auto function, encode_macro_function(definition.operations));
  return with_device(state, [&](ConnectedDevice& d) -> Result<std::vector<uint16_t>> {
    TAVRIK_RETURN_IF_ERROR(write_macro(d, macro_id, function, definition.macroInfoHex));
    return get_macro_list(d);
  });
}

Result<std::vector<uint16_t>> delete_macro(AppState& state, uint16_t macro_id) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<std::vector<uint16_t>> {
    TAVRIK_RETURN_IF_ERROR(d.sr_with(kDeleteMacro, macro_args(macro_id), 0));
    return get_macro_list(d);
  });
}

Result<std::vector<uint16_t>> reset_macro_flash(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) -> Result<std::vector<uint16_t>> {
    TAVRIK_RETURN_IF_ERROR(reset_macro_flash(d));
    return get_macro_list(d);
  });
}

Result<InfoState> reset_flash(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) -> Result<InfoState> {
    TAVRIK_RETURN_IF_ERROR(reset_macro_flash(d));
    return info_snapshot(d);
  });
}

}  // namespace tavrik
