// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/macro_codec.h"

#include "codecs/button_mapping.h"
#include "codecs/hex_text.h"
#include "codecs/json_read.h"
#include "codecs/utf8.h"
#include "codecs/value_maps.h"
#include "codecs/wire.h"

namespace tavrik {

using json_read::get_string;
using json_read::get_u16;
using json_read::get_u8;
using json_read::is_true;
using json_read::member_integer;

namespace {

// Translates macro operations between JSON-style records and a byte stream in which one op byte is
// followed by one or two argument bytes. Decoding walks the stream once, uses the op byte to find
// the argument length, then builds a record with a category and a payload. Encoding chooses a
// branch by category, checks the payload and appends the bytes to a shared output vector. Both
// directions use the op bytes below, so a new operation has to be added to the encoder and to both
// switches of the decoder. Two-byte arguments are big-endian.
constexpr uint8_t kOpKeyDown = 0x01, kOpKeyUp = 0x02, kOpSystem = 0x03, kOpSystemB = 0x04,
                  kOpConsumer = 0x05, kOpConsumerB = 0x06, kOpMouseButton = 0x08,
                  kOpMouseWheel = 0x0A, kOpDelay8 = 0x11, kOpDelay16 = 0x12;

// Flags of a button operation as text: set bits joined by "|", 0 as "NONE"; bits without
// a name are ignored.
std::string button_flags_text(uint8_t flags) {
  if (flags == 0) return "NONE";
  std::string text;
  for (const auto& flag : kMacroButtonFlags) {
    // Names come out in table order, so 0x05 gives "LEFT|MIDDLE".
    if (!(flags & flag.code)) continue;
    if (!text.empty()) text += '|';
    text += flag.name;
  }
  return text;
}

// Reverse of button_flags_text. Pieces are trimmed and ORed together, so "LEFT | MIDDLE" gives
// 0x05 and a repeated name changes nothing. Empty pieces and "NONE" add no bits, so empty text
// gives 0. Names are case-sensitive, and the first unknown one fails the whole text.
Result<uint8_t> parse_button_flags(std::string_view text) {
  uint8_t flags = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    const std::string_view piece = trim_white_space(text.substr(start, bar - start));
    // For the last piece bar equals text.size(), so this moves start past the end and stops the
    // loop.
    start = bar + 1;
    if (piece.empty() || piece == "NONE") continue;
    const auto code = code_for_name(kMacroButtonFlags, piece);
    if (!code) return fail(quoted("Unknown macro mouse button flag", piece));
    flags |= static_cast<uint8_t>(*code);
  }
  return flags;
}

// Appends the bytes of one operation to out. Each branch reads and checks its arguments before the
// first append, so a refused operation leaves out as it was.
Status encode_operation(const MacroOperationState& op, std::vector<uint8_t>& out) {
  const Json& p = op.payload;
  if (!p.is_object()) return fail("Macro operation payload must be an object");
  const std::string& c = op.category;
  if (c == "delay") {
    const auto v = member_integer<uint16_t>(p, "value");
    if (!v) return fail("delay.value must be between 0 and 65535");
    // The shorter form is used whenever the value fits: 200 becomes 11 C8, 300 becomes 12 01 2C. A
    // stream holding a 16-bit delay of 5 therefore decodes to the same record as the 8-bit form
    // and is encoded back one byte shorter.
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
    // The signed value is stored as two's complement, so -1 becomes 0xFF; the decoder casts it
    // back.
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

}  // namespace

void to_json(Json& json, const MacroOperationState& op) {
  json = Json{{"category", op.category}, {"payload", with_sorted_keys(op.payload)}};
}

// Does not check that the category is known or that the payload suits it; such a mismatch shows up
// only in encode_operation.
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
              {"macroInfoHex", optional_json(d.macroInfoHex)},
              {"operations", d.operations}};
}

Result<MacroDefinition> MacroDefinition::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(
      auto f, Fields::open(json, path, {"macroId", "macroInfoHex", "operations"}, false));
  MacroDefinition d;
  TAVRIK_ASSIGN_OR_RETURN(d.macroId, f.read("macroId", uint_at<uint16_t>));
  TAVRIK_ASSIGN_OR_RETURN(d.macroInfoHex, f.read_optional("macroInfoHex", string_at));
  TAVRIK_ASSIGN_OR_RETURN(d.operations, f.read_list("operations", record_at<MacroOperationState>));
  return d;
}

// For example, 01 04 11 32 gives a keyboard operation with key 4 and is_up false, then a delay of
// 50. Empty input gives an empty list. On failure the operations decoded so far are dropped.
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
    // Has to come before the reads below. pos is at most bytes.size() after the increment above,
    // so the subtraction cannot wrap.
    if (bytes.size() - pos < need) return fail("Macro operation payload is truncated");
    const uint8_t b0 = bytes[pos];
    // One-byte arguments are widened here, which lets both delay forms share one case below.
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
      // Only the delays get here because the first switch has already returned for unknown op
      // bytes. An op added to that switch alone would be decoded as a delay.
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
  // Returns at the first error, so the caller gets no partial stream.
  for (const auto& op : operations) TAVRIK_RETURN_IF_ERROR(encode_operation(op, out));
  return out;
}

}  // namespace tavrik
