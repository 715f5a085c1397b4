// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/macro_codec.h"

namespace tavrik {
namespace {

using Bytes = std::vector<uint8_t>;

// Item texts must be well formed: value() is taken with no check of its own, so a test that
// expects a refusal from the codec still needs items that from_json accepts.
std::vector<MacroOperationState> ops(const char* json_text) {
  std::vector<MacroOperationState> out;
  for (const auto& item : Json::parse(json_text)) {
    out.push_back(MacroOperationState::from_json(item).value());
  }
  return out;
}

// Comparing as text makes a mismatch readable in the test output. Expected strings must match
// dump_json exactly, with category before payload and no spaces.
std::string ops_text(const std::vector<MacroOperationState>& operations) {
  return dump_json(Json(operations));
}

// Each operation is one type byte followed by a payload whose length depends on that type.
// Two-byte values are big-endian, so 12 01 2C is a delay of 1 * 256 + 44 = 300.
TEST(DecodeMacroFunction, Cases) {
  struct Case {
    Bytes bytes;
    const char* expected;  // operations as JSON, or the error
  };
  // Button flags are bits: 0x05 is bits 0 and 2, hence LEFT|MIDDLE. Only the zero byte reads as
  // NONE; 0x20 sets just an unnamed bit and gives an empty string, and 0xFF lists the five named
  // flags. Wheel bytes are signed, so 0xFF is -1 and 0x80 is -128. In 11 01 01 the first delay is
  // complete, but the trailing 01 has no key byte, and the whole decode fails instead of returning
  // the part already read.
  const Case cases[] = {
      {{}, "[]"},
      {{0x01, 0x04, 0x11, 0x64, 0x02, 0x04},
       R"([{"category":"keyboard","payload":{"is_up":false,"key":4}},)"
       R"({"category":"delay","payload":{"value":100}},)"
       R"({"category":"keyboard","payload":{"is_up":true,"key":4}}])"},
      {{0x08, 0x00}, R"([{"category":"mouse_button","payload":{"button":"NONE"}}])"},
      {{0x08, 0x05}, R"([{"category":"mouse_button","payload":{"button":"LEFT|MIDDLE"}}])"},
      {{0x08, 0xFF},
       R"([{"category":"mouse_button","payload":{"button":"LEFT|RIGHT|MIDDLE|BACKWARD|FORWARD"}}])"},
      {{0x08, 0x20}, R"([{"category":"mouse_button","payload":{"button":""}}])"},
      {{0x0A, 0xFF}, R"([{"category":"mouse_wheel","payload":{"value":-1}}])"},
      {{0x0A, 0x80, 0x0A, 0x7F},
       R"([{"category":"mouse_wheel","payload":{"value":-128}},)"
       R"({"category":"mouse_wheel","payload":{"value":127}}])"},
      {{0x12, 0x01, 0x2C}, R"([{"category":"delay","payload":{"value":300}}])"},
      {{0x12, 0x00, 0x05}, R"([{"category":"delay","payload":{"value":5}}])"},
      {{0x03, 0x81, 0x04, 0x82},
       R"([{"category":"system","payload":{"is_b":false,"key":129}},)"
       R"({"category":"system","payload":{"is_b":true,"key":130}}])"},
      {{0x05, 0x00, 0xE9, 0x06, 0xFF, 0xFF},
       R"([{"category":"consumer","payload":{"is_b":false,"key":233}},)"
       R"({"category":"consumer","payload":{"is_b":true,"key":65535}}])"},
      {{0x0C, 0x01}, "Unsupported macro op type 0x0c"},
      {{0x00}, "Unsupported macro op type 0x00"},
      {{0x01, 0x04, 0xFF}, "Unsupported macro op type 0xff"},
      {{0x05, 0x00}, "Macro operation payload is truncated"},
      {{0x12, 0x01}, "Macro operation payload is truncated"},
      {{0x11, 0x01, 0x01}, "Macro operation payload is truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    auto result = decode_macro_function(c.bytes);
    // Folding value and error into one string lets a single column hold either outcome; an
    // unexpected success then fails by showing the decoded JSON.
    EXPECT_EQ(result ? ops_text(*result) : result.error(), c.expected);
  }
}

// Each row encodes a single operation, so the expected bytes are exactly one type byte and its
// payload.
TEST(EncodeMacroFunction, Cases) {
  struct Case {
    const char* category;
    const char* payload;
    Bytes bytes;        // empty when an error is expected
    const char* error;  // or the error
  };
  // Delays take the shorter form while they fit: 255 becomes 11 FF and 256 becomes 12 01 00. A
  // missing or fractional value gets the same range error as one out of bounds. An is_up that is
  // not a JSON boolean counts as false, so the string "true" still encodes a press. Button text is
  // split at each bar and trimmed, Unicode spaces included; empty parts and NONE add no bits, and
  // names are case-sensitive. MIDDLE and BACKWARD give 0x04 + 0x08 = 0x0C.
  const Case cases[] = {
      {"delay", R"({"value":0})", {0x11, 0x00}, ""},
      {"delay", R"({"value":255})", {0x11, 0xFF}, ""},
      {"delay", R"({"value":256})", {0x12, 0x01, 0x00}, ""},
      {"delay", R"({"value":65535})", {0x12, 0xFF, 0xFF}, ""},
      {"delay", R"({"value":70000})", {}, "delay.value must be between 0 and 65535"},
      {"delay", R"({"value":-1})", {}, "delay.value must be between 0 and 65535"},
      {"delay", R"({"value":1.5})", {}, "delay.value must be between 0 and 65535"},
      {"delay", R"({})", {}, "delay.value must be between 0 and 65535"},
      {"keyboard", R"({"key":4})", {0x01, 0x04}, ""},
      {"keyboard", R"({"key":4,"is_up":true})", {0x02, 0x04}, ""},
      {"keyboard", R"({"key":4,"is_up":"true"})", {0x01, 0x04}, ""},
      {"keyboard", R"({"key":256})", {}, "Missing byte field 'key'"},
      {"system", R"({"key":5,"is_b":true})", {0x04, 0x05}, ""},
      {"system", R"({"key":5})", {0x03, 0x05}, ""},
      {"system", R"({"key":"5"})", {}, "Missing byte field 'key'"},
      {"consumer", R"({"key":233,"is_b":true})", {0x06, 0x00, 0xE9}, ""},
      {"consumer", R"({"key":65535})", {0x05, 0xFF, 0xFF}, ""},
      {"consumer", R"({"key":70000})", {}, "Missing u16 field 'key'"},
      {"mouse_wheel", R"({"value":-1})", {0x0A, 0xFF}, ""},
      {"mouse_wheel", R"({"value":-128})", {0x0A, 0x80}, ""},
      {"mouse_wheel", R"({"value":127})", {0x0A, 0x7F}, ""},
      {"mouse_wheel", R"({"value":128})", {}, "mouse_wheel.value must be between -128 and 127"},
      {"mouse_wheel", R"({"value":-129})", {}, "mouse_wheel.value must be between -128 and 127"},
      {"mouse_button", R"({"button":"LEFT | RIGHT"})", {0x08, 0x03}, ""},
      {"mouse_button", R"({"button":"NONE"})", {0x08, 0x00}, ""},
      {"mouse_button", R"({"button":""})", {0x08, 0x00}, ""},
      {"mouse_button", R"({"button":" |FORWARD|| NONE |"})", {0x08, 0x10}, ""},
      {"mouse_button", "{\"button\":\"\\u00a0MIDDLE\\u3000|\\tBACKWARD\\n\"}", {0x08, 0x0C}, ""},
      {"mouse_button", R"({"button":"LEFT|left"})", {}, "Unknown macro mouse button flag 'left'"},
      {"mouse_button",
       R"({"button":"LEFT| Right |"})",
       {},
       "Unknown macro mouse button flag 'Right'"},
      {"mouse_button", R"({"button":5})", {}, "Missing string field 'button'"},
      {"delay", R"([100])", {}, "Macro operation payload must be an object"},
      {"Delay", R"({"value":1})", {}, "Unsupported macro operation category 'Delay'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + c.payload);
    const MacroOperationState op{c.category, Json::parse(c.payload)};
    auto result = encode_macro_function(std::span(&op, 1));
    // An operation that encodes successfully has at least its type byte, so an empty expectation
    // can stand for an error without ambiguity.
    if (c.bytes.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, c.bytes);
    }
  }
}

// The last two operations are both invalid. Getting the wheel error shows that operations are
// checked in order, and the valid delay before it does not lead to a partial result.
TEST(EncodeMacroFunction, StopsAtTheFirstRefusedOperation) {
  auto result = encode_macro_function(ops(R"([
      {"category":"delay","payload":{"value":5}},
      {"category":"mouse_wheel","payload":{"value":500}},
      {"category":"teleport","payload":{}}])"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "mouse_wheel.value must be between -128 and 127");
}

TEST(MacroFunction, DecodingWhatWasEncodedGivesTheOperationsBack) {
  // The text comparison works only for operations already in the form the decoder produces: flags
  // in bit order, booleans spelled out, and NONE for no button. An empty button string would come
  // back as NONE. The delays 255 and 60000 cover both widths.
  const auto written = ops(R"([
      {"category":"keyboard","payload":{"is_up":false,"key":4}},
      {"category":"keyboard","payload":{"is_up":true,"key":4}},
      {"category":"system","payload":{"is_b":true,"key":2}},
      {"category":"consumer","payload":{"is_b":false,"key":1000}},
      {"category":"mouse_button","payload":{"button":"RIGHT|FORWARD"}},
      {"category":"mouse_button","payload":{"button":"NONE"}},
      {"category":"mouse_wheel","payload":{"value":-5}},
      {"category":"delay","payload":{"value":255}},
      {"category":"delay","payload":{"value":60000}}])");
  auto bytes = encode_macro_function(written);
  ASSERT_TRUE(bytes) << bytes.error();
  auto back = decode_macro_function(*bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(ops_text(*back), ops_text(written));
}

TEST(MacroDefinition, JsonForms) {
  // The unknown keys x and y are accepted and dropped, and the output order does not follow the
  // input order.
  auto full = MacroDefinition::from_json(Json::parse(
      R"({"operations":[{"payload":{"value":3},"category":"delay","x":1}],"macroInfoHex":"0a0b","macroId":7,"y":2})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(
      dump_json(Json(*full)),
      R"({"macroId":7,"macroInfoHex":"0a0b","operations":[{"category":"delay","payload":{"value":3}}]})");

  // A missing macroInfoHex and an explicit null mean the same: both leave the optional empty, and
  // it is written back as null.
  for (const char* no_info : {R"({"macroId":7,"operations":[]})",
                              R"({"macroId":7,"macroInfoHex":null,"operations":[]})"}) {
    auto d = MacroDefinition::from_json(Json::parse(no_info));
    ASSERT_TRUE(d) << d.error();
    EXPECT_FALSE(d->macroInfoHex.has_value());
    EXPECT_EQ(dump_json(Json(*d)), R"({"macroId":7,"macroInfoHex":null,"operations":[]})");
  }

  // Each text breaks one requirement: an id that is present and fits 16 bits, operations given as
  // an array, info that is a string when not null, and both category and payload in each
  // operation.
  const char* bad[] = {
      R"({"operations":[]})",
      R"({"macroId":70000,"operations":[]})",
      R"({"macroId":7})",
      R"({"macroId":7,"operations":{}})",
      R"({"macroId":7,"macroInfoHex":12,"operations":[]})",
      R"({"macroId":7,"operations":[{"category":"delay"}]})",
      R"({"macroId":7,"operations":[{"payload":{}}]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(MacroDefinition::from_json(Json::parse(text), "definition"));
  }
}

}  // namespace
}  // namespace tavrik
