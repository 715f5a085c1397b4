// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/button_mapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrik {
namespace {

// The record from the function class on, zero-padded to its seven bytes.
std::array<uint8_t, 7> record_of(std::vector<uint8_t> bytes) {
  std::array<uint8_t, 7> record{};
  // std::copy does no bounds check, so a caller may pass at most seven bytes: the function class,
  // the length byte and up to five value bytes. A shorter list leaves the tail zero, so {0x06, 1,
  // 0x01} becomes 06 01 01 00 00 00 00.
  std::copy(bytes.begin(), bytes.end(), record.begin());
  return record;
}

// Fixed names and a fixed layer are enough here because the case table checks just the category
// and payload, which come from the record. CopiesNamesAndLayerAsGiven covers the three arguments
// that are passed through.
Result<ButtonMappingState> decode(const std::array<uint8_t, 7>& record) {
  return decode_button_mapping("red", "left", false, record);
}

// The default arguments have to match the header bytes spelled out as kWhiteLeft in the encoder
// test; changing one means changing the other. The payload is JSON text, which lets a row hold a
// non-object such as null or an array.
ButtonMappingState mapping(std::string category, const char* payload, std::string profile = "white",
                           std::string button = "left", bool hypershift = false) {
  return ButtonMappingState{std::move(profile), std::move(button), hypershift, std::move(category),
                            Json::parse(payload)};
}

struct DecodeCase {
  std::vector<uint8_t> record;
  std::string category;  // empty when an error is expected
  std::string payload;   // exact JSON text (key order included), or the error
};

// The second record byte says how many value bytes count. Bytes beyond it are ignored even when
// nonzero: {0x01, 0, 0x04} is too short although 0x04 is a valid mouse function. A length above
// five is cut to the five bytes present, so {0x08, 9, 1, 2, 3, 4, 5} yields [1,2,3,4,5] and
// nothing is read past the record.
TEST(DecodeButtonMapping, Cases) {
  // Two-byte values have the high byte first: 0x01 0xF4 is 256 + 244 = 500. Bit sets are listed
  // from the lowest bit up, so modifier 0x81 gives left_control and right_gui, and system 0xF8
  // gives an empty list because its three lowest bits are clear. A DPI or profile switch that
  // cannot be read becomes custom with its raw bytes kept, whereas a short mouse, keyboard or
  // macro payload is an error. Profile switch also refuses surplus bytes: [3,1,0] stays custom.
  const DecodeCase cases[] = {
      {{0x00}, "disabled", R"({})"},
      {{0x00, 5, 1, 2, 3, 4, 5}, "disabled", R"({})"},
      // mouse
      {{0x01, 1, 0x04}, "mouse", R"({"double_click":false,"fn":"backward"})"},
      {{0x0B, 1, 0x04}, "mouse", R"({"double_click":true,"fn":"backward"})"},
      {{0x01, 3, 0x69, 9, 9}, "mouse", R"({"double_click":false,"fn":"wheel_right"})"},
      {{0x01, 0, 0x04}, "", "Mouse mapping payload too short"},
      {{0x0B, 0}, "", "Mouse mapping payload too short"},
      {{0x01, 1, 0x07}, "", "Unknown mouse function value 7"},
      {{0x01, 1, 0x34}, "", "Unknown mouse function value 52"},
      {{0x0E, 3, 0x01, 0x01, 0xF4}, "mouse", R"({"fn":"left","turbo":500})"},
      {{0x0E, 0}, "", "Turbo mouse mapping payload too short"},
      {{0x0E, 2, 0x07, 0x01}, "", "Unknown mouse function value 7"},
      {{0x0E, 2, 0x01, 0x01}, "", "Turbo mouse mapping payload too short"},
      // keyboard
      {{0x02, 2, 0x03, 0x04}, "keyboard", R"({"key":4,"modifier":["left_control","left_shift"]})"},
      {{0x02, 2, 0x00, 0x04}, "keyboard", R"({"key":4,"modifier":[]})"},
      {{0x02, 0}, "", "Keyboard mapping payload too short"},
      {{0x02, 1, 0x03}, "", "Keyboard mapping payload too short"},
      {{0x0D, 4, 0x81, 0x04, 0x00, 0x64},
       "keyboard",
       R"({"key":4,"modifier":["left_control","right_gui"],"turbo":100})"},
      {{0x0D, 0}, "", "Turbo keyboard mapping payload too short"},
      {{0x0D, 3, 0x01, 0x04, 0x00}, "", "Turbo keyboard mapping payload too short"},
      // macro
      {{0x03, 3, 0x00, 0x05, 0x02}, "macro", R"({"macro_id":5,"mode":"macro_fixed","times":2})"},
      {{0x03, 2, 0x00, 0x05, 0x02}, "macro", R"({"macro_id":5,"mode":"macro_fixed","times":1})"},
      {{0x04, 3, 0x00, 0x05, 0x02}, "macro", R"({"macro_id":5,"mode":"macro_hold","times":1})"},
      {{0x05, 2, 0x01, 0x00}, "macro", R"({"macro_id":256,"mode":"macro_toggle","times":1})"},
      {{0x0F, 2, 0xFF, 0xFF}, "macro", R"({"macro_id":65535,"mode":"macro_sequence","times":1})"},
      {{0x03, 1, 0x00}, "", "Macro mapping payload too short"},
      // DPI switch, with its fallbacks to custom
      {{0x06, 5, 0x05, 0x01, 0x90, 0x03, 0x20}, "dpi_switch", R"({"dpi":[400,800],"fn":"aim"})"},
      {{0x06, 9, 0x07, 0x00, 0x64, 0x00, 0xC8},
       "dpi_switch",
       R"({"dpi":[100,200],"fn":"prev_loop"})"},
      {{0x06, 1, 0x01}, "dpi_switch", R"({"fn":"next"})"},
      {{0x06, 2, 0x03, 0x02}, "dpi_switch", R"({"fn":"fixed","stage":2})"},
      {{0x06, 3, 0x05, 0x01, 0x90}, "custom", R"({"fn_class":6,"fn_value":[5,1,144]})"},
      {{0x06, 1, 0x04}, "custom", R"({"fn_class":6,"fn_value":[4]})"},
      {{0x06, 1, 0x08}, "custom", R"({"fn_class":6,"fn_value":[8]})"},
      {{0x06, 0}, "custom", R"({"fn_class":6,"fn_value":[]})"},
      // profile switch
      {{0x07, 2, 0x03, 0x02}, "profile_switch", R"({"fn":"fixed","profile":"red"})"},
      {{0x07, 1, 0x04}, "profile_switch", R"({"fn":"next_loop"})"},
      {{0x07, 2, 0x03, 0x09}, "custom", R"({"fn_class":7,"fn_value":[3,9]})"},
      {{0x07, 1, 0x06}, "custom", R"({"fn_class":7,"fn_value":[6]})"},
      {{0x07, 3, 0x03, 0x01, 0x00}, "custom", R"({"fn_class":7,"fn_value":[3,1,0]})"},
      {{0x07, 0}, "custom", R"({"fn_class":7,"fn_value":[]})"},
      // system, consumer, toggles
      {{0x09, 1, 0x05}, "system", R"({"fn":["power_down","wake_up"]})"},
      {{0x09, 1, 0xF8}, "system", R"({"fn":[]})"},
      {{0x09, 0}, "", "System mapping payload too short"},
      {{0x0A, 2, 0x00, 0xE9}, "consumer", R"({"fn":233})"},
      {{0x0A, 1, 0x00}, "", "Consumer mapping payload too short"},
      {{0x0C, 1, 0x02}, "hypershift_toggle", R"({"fn":2})"},
      {{0x0C, 0}, "", "Hypershift toggle payload too short"},
      {{0x12, 1, 0x01}, "scroll_mode_toggle", R"({"fn":1})"},
      {{0x12, 0}, "", "Scroll mode toggle payload too short"},
      // unknown classes
      {{0x08, 3, 0x01, 0x02, 0x03}, "custom", R"({"fn_class":8,"fn_value":[1,2,3]})"},
      {{0x08, 9, 1, 2, 3, 4, 5}, "custom", R"({"fn_class":8,"fn_value":[1,2,3,4,5]})"},
      {{0x13, 0, 9}, "custom", R"({"fn_class":19,"fn_value":[]})"},
      {{0xFF, 1, 0xAA}, "custom", R"({"fn_class":255,"fn_value":[170]})"},
  };
  for (const auto& c : cases) {
    const auto record = record_of(c.record);
    // The trace shows the bytes as the row lists them, before padding, so that a failing case can
    // be found in the table.
    SCOPED_TRACE(::testing::PrintToString(c.record));
    auto result = decode(record);
    if (c.category.empty()) {
      // The streamed text is evaluated just when the assertion fails, that is, when the result
      // does hold a mapping, so the payload is not touched on an error result. A failed ASSERT
      // also ends the whole test, leaving later rows unchecked.
      ASSERT_FALSE(result) << dump_json(result->payload);
      EXPECT_EQ(result.error(), c.payload);
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->category, c.category);
      // Comparing text instead of Json values makes key order and number form part of the check:
      // double_click must come before fn, and 500 may not turn into 500.0.
      EXPECT_EQ(dump_json(result->payload), c.payload);
    }
  }
}

// The record carries neither names nor layer, and "default" and "white" share profile byte 1 in
// the encoder, so the decoder has to hand back the caller's own words rather than a canonical
// name.
TEST(DecodeButtonMapping, CopiesNamesAndLayerAsGiven) {
  const auto record = record_of({0x01, 1, 0x01});
  auto result = decode_button_mapping("default", "aim", true, record);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->profile, "default");
  EXPECT_EQ(result->button, "aim");
  EXPECT_TRUE(result->hypershift);
}

// A successful encoding has ten bytes, so an empty record cannot clash with a valid expectation.
// Payloads are parsed while the table is being built, before the encoder runs on the first row.
struct EncodeCase {
  ButtonMappingState mapping;
  std::vector<uint8_t> record;  // the ten bytes; empty when an error is expected
  std::string error;
};

// The encoder's ten bytes are a three-byte header (profile, button, layer) followed by the seven
// function bytes that the decoder reads. Rows with two invalid parts pin the order of the checks:
// 'White' with a null payload reports the profile and 'thumb' with a null payload reports the
// button, so both names are checked before the type of the payload.
TEST(EncodeButtonMapping, Cases) {
  const std::vector<uint8_t> kWhiteLeft = {0x01, 0x01, 0x00};
  // Rows give the function part without padding: bytes({0x02, 2, 0x00, 0x04}) becomes 01 01 00 02
  // 02 00 04 00 00 00. The record header rows write out all ten bytes where the header itself is
  // under test.
  auto bytes = [&](std::vector<uint8_t> function) {
    std::vector<uint8_t> out = kWhiteLeft;
    out.insert(out.end(), function.begin(), function.end());
    // resize can shorten as well as pad. A function part of more than seven bytes would silently
    // lose its tail, so a row must keep to class, length and five values.
    out.resize(10, 0);
    return out;
  };
  // Optional fields differ in strictness. A null mouse turbo counts as absent, but 70000 or 1.0 is
  // an error; a times or toggle fn of 300 does not fit a byte and falls back to 1. A valid turbo
  // wins over double_click and gives class 0x0E. Aim DPI values are reduced to 16 bits: 70000 -
  // 65536 = 4464, or 0x11 0x70. A third DPI entry is dropped, while a negative or fractional one
  // is reported as missing. Repeated modifiers merge: 0x40 | 0x02 = 0x42.
  const EncodeCase cases[] = {
      // record header
      {mapping("mouse", R"({"fn":"right"})"), {1, 1, 0, 0x01, 1, 2, 0, 0, 0, 0}, ""},
      {mapping("disabled", R"({})", "cyan", "middle_forward", true),
       {5, 0x6A, 1, 0, 0, 0, 0, 0, 0, 0},
       ""},
      {mapping("disabled", R"({})", "default", "wheel_left"),
       {1, 0x34, 0, 0, 0, 0, 0, 0, 0, 0},
       ""},
      {mapping("disabled", "null", "White"), {}, "Unsupported profile 'White'"},
      {mapping("disabled", "null", "white", "thumb"), {}, "Unsupported button 'thumb'"},
      {mapping("disabled", "null"), {}, "Button mapping payload must be an object"},
      {mapping("mouse", R"(["fn","left"])"), {}, "Button mapping payload must be an object"},
      {mapping("Mouse", R"({"fn":"left"})"), {}, "Unsupported button mapping category 'Mouse'"},
      {mapping("disabled", R"({"fn":"left"})"), bytes({0x00, 0}), ""},
      // mouse
      {mapping("mouse", R"({"fn":"left","turbo":null,"double_click":true})"),
       bytes({0x0B, 1, 0x01}), ""},
      {mapping("mouse", R"({"fn":"left","turbo":500})"), bytes({0x0E, 3, 0x01, 0x01, 0xF4}), ""},
      {mapping("mouse", R"({"fn":"left","turbo":500,"double_click":true})"),
       bytes({0x0E, 3, 0x01, 0x01, 0xF4}), ""},
      {mapping("mouse", R"({"fn":"wheel_left","double_click":"yes"})"), bytes({0x01, 1, 0x68}), ""},
      {mapping("mouse", R"({"fn":"forward","double_click":false})"), bytes({0x01, 1, 0x05}), ""},
      {mapping("mouse", R"({})"), {}, "Missing string field 'fn'"},
      {mapping("mouse", R"({"fn":1})"), {}, "Missing string field 'fn'"},
      {mapping("mouse", R"({"fn":"Left"})"), {}, "Unsupported mouse function 'Left'"},
      {mapping("mouse", R"({"fn":"left","turbo":70000})"), {}, "Missing u16 field 'turbo'"},
      {mapping("mouse", R"({"fn":"left","turbo":1.0})"), {}, "Missing u16 field 'turbo'"},
      // keyboard
      {mapping("keyboard", R"({"key":4})"), bytes({0x02, 2, 0x00, 0x04}), ""},
      {mapping("keyboard", R"({"key":4,"modifier":["right_alt","left_shift","left_shift"]})"),
       bytes({0x02, 2, 0x42, 0x04}), ""},
      {mapping("keyboard", R"({"key":4,"modifier":[],"turbo":100})"),
       bytes({0x0D, 4, 0x00, 0x04, 0x00, 0x64}), ""},
      {mapping("keyboard", R"({"key":4,"modifier":null})"), {}, "modifier must be an array"},
      {mapping("keyboard", R"({"key":4,"modifier":"left_shift"})"),
       {},
       "modifier must be an array"},
      {mapping("keyboard", R"({"key":4,"modifier":[1]})"), {}, "modifier entries must be strings"},
      {mapping("keyboard", R"({"key":4,"modifier":["hyper"]})"), {}, "Unknown modifier 'hyper'"},
      {mapping("keyboard", R"({"modifier":[]})"), {}, "Missing byte field 'key'"},
      {mapping("keyboard", R"({"key":256})"), {}, "Missing byte field 'key'"},
      {mapping("keyboard", R"({"key":-1})"), {}, "Missing byte field 'key'"},
      {mapping("keyboard", R"({"key":4,"turbo":-5})"), {}, "Missing u16 field 'turbo'"},
      // macro
      {mapping("macro", R"({"mode":"macro_fixed","macro_id":258,"times":3})"),
       bytes({0x03, 3, 0x01, 0x02, 0x03}), ""},
      {mapping("macro", R"({"mode":"macro_fixed","macro_id":5})"), bytes({0x03, 3, 0, 5, 1}), ""},
      {mapping("macro", R"({"mode":"macro_fixed","macro_id":5,"times":300})"),
       bytes({0x03, 3, 0, 5, 1}), ""},
      {mapping("macro", R"({"mode":"macro_hold","macro_id":5,"times":3})"), bytes({0x04, 2, 0, 5}),
       ""},
      {mapping("macro", R"({"mode":"macro_toggle","macro_id":5})"), bytes({0x05, 2, 0, 5}), ""},
      {mapping("macro", R"({"mode":"macro_sequence","macro_id":5})"), bytes({0x0F, 2, 0, 5}), ""},
      {mapping("macro", R"({"mode":"macro_loop","macro_id":5})"),
       {},
       "Unknown macro mode 'macro_loop'"},
      {mapping("macro", R"({"macro_id":5})"), {}, "Missing string field 'mode'"},
      {mapping("macro", R"({"mode":"macro_hold","macro_id":65536})"),
       {},
       "Missing u16 field 'macro_id'"},
      // consumer and system
      {mapping("consumer", R"({"fn":233})"), bytes({0x0A, 2, 0x00, 0xE9}), ""},
      {mapping("consumer", R"({"fn":"233"})"), {}, "Missing u16 field 'fn'"},
      {mapping("system", R"({})"), bytes({0x09, 1, 0x00}), ""},
      {mapping("system", R"({"fn":[]})"), bytes({0x09, 1, 0x00}), ""},
      {mapping("system", R"({"fn":["wake_up","power_down"]})"), bytes({0x09, 1, 0x05}), ""},
      {mapping("system", R"({"fn":null})"), {}, "system.fn must be an array"},
      {mapping("system", R"({"fn":[true]})"), {}, "system.fn entries must be strings"},
      {mapping("system", R"({"fn":["reboot"]})"), {}, "Unknown system function 'reboot'"},
      // DPI switch
      {mapping("dpi_switch", R"({"fn":"next"})"), bytes({0x06, 1, 1}), ""},
      {mapping("dpi_switch", R"({"fn":"prev_loop","stage":3})"), bytes({0x06, 1, 7}), ""},
      {mapping("dpi_switch", R"({"fn":"fixed","stage":3})"), bytes({0x06, 2, 3, 3}), ""},
      {mapping("dpi_switch", R"({"fn":"fixed"})"), {}, "Missing byte field 'stage'"},
      {mapping("dpi_switch", R"({"fn":"aim","dpi":[400,800]})"),
       bytes({0x06, 5, 5, 0x01, 0x90, 0x03, 0x20}), ""},
      {mapping("dpi_switch", R"({"fn":"aim","dpi":[70000,800,5]})"),
       bytes({0x06, 5, 5, 0x11, 0x70, 0x03, 0x20}), ""},
      {mapping("dpi_switch", R"({"fn":"aim","dpi":[400]})"), {}, "dpi_switch.dpi[1] missing"},
      {mapping("dpi_switch", R"({"fn":"aim","dpi":[]})"), {}, "dpi_switch.dpi[0] missing"},
      {mapping("dpi_switch", R"({"fn":"aim","dpi":[-1,800]})"), {}, "dpi_switch.dpi[0] missing"},
      {mapping("dpi_switch", R"({"fn":"aim","dpi":[400,8.5]})"), {}, "dpi_switch.dpi[1] missing"},
      {mapping("dpi_switch", R"({"fn":"aim","dpi":"400"})"), {}, "dpi_switch.dpi must be an array"},
      {mapping("dpi_switch", R"({"fn":"aim"})"), {}, "dpi_switch.dpi must be an array"},
      {mapping("dpi_switch", R"({"fn":"jump"})"), {}, "Unknown DPI switch op 'jump'"},
      {mapping("dpi_switch", R"({"fn":5})"), {}, "Missing string field 'fn'"},
      // profile switch
      {mapping("profile_switch", R"({"fn":"next_loop"})"), bytes({0x07, 1, 4}), ""},
      {mapping("profile_switch", R"({"fn":"fixed","profile":"red"})"), bytes({0x07, 2, 3, 2}), ""},
      {mapping("profile_switch", R"({"fn":"fixed","profile":"default"})"), bytes({0x07, 2, 3, 1}),
       ""},
      {mapping("profile_switch", R"({"fn":"fixed"})"), {}, "Missing string field 'profile'"},
      {mapping("profile_switch", R"({"fn":"fixed","profile":"Red"})"),
       {},
       "Unsupported profile 'Red'"},
      {mapping("profile_switch", R"({"fn":"aim"})"), {}, "Unknown profile switch op 'aim'"},
      // toggles
      {mapping("hypershift_toggle", R"({})"), bytes({0x0C, 1, 1}), ""},
      {mapping("hypershift_toggle", R"({"fn":0})"), bytes({0x0C, 1, 0}), ""},
      {mapping("hypershift_toggle", R"({"fn":300})"), bytes({0x0C, 1, 1}), ""},
      {mapping("scroll_mode_toggle", R"({"fn":2})"), bytes({0x12, 1, 2}), ""},
      // custom
      {mapping("custom", R"({"fn_class":8,"fn_value":[1,2,3]})"), bytes({0x08, 3, 1, 2, 3}), ""},
      {mapping("custom", R"({"fn_class":8,"fn_value":[]})"), bytes({0x08, 0}), ""},
      {mapping("custom", R"({"fn_class":8,"fn_value":[1,2,3,4,5,6]})"),
       {},
       "Button mapping payload is too large"},
      {mapping("custom", R"({"fn_class":8,"fn_value":[256]})"),
       {},
       "custom.fn_value must contain bytes"},
      {mapping("custom", R"({"fn_class":8,"fn_value":[1.5]})"),
       {},
       "custom.fn_value must contain bytes"},
      {mapping("custom", R"({"fn_class":8})"), {}, "custom.fn_value must be an array"},
      {mapping("custom", R"({"fn_class":8,"fn_value":"01"})"),
       {},
       "custom.fn_value must be an array"},
      {mapping("custom", R"({"fn_value":[]})"), {}, "Missing byte field 'fn_class'"},
  };
  for (const auto& c : cases) {
    // Profile and button are left out of the trace, so the three rows that read "disabled null"
    // are told apart by their error text.
    SCOPED_TRACE(c.mapping.category + " " + dump_json(c.mapping.payload));
    auto result = encode_button_mapping(c.mapping);
    if (c.record.empty()) {
      // This has to come before error() is read, since an error exists just on a failed result. A
      // mapping that encodes against expectation stops the test here.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result) << result.error();
      // Copying into a vector gives both sides one type that gtest can compare and print. Header
      // and zero padding take part, so a stray byte after the declared length fails the row too.
      EXPECT_EQ(std::vector<uint8_t>(result->begin(), result->end()), c.record);
    }
  }
}

// Encoding then decoding gives back the category and payload, except for the
// normalisations listed with each case.
TEST(ButtonMappingRoundTrip, DecodeOfEncodeGivesTheMappingBack) {
  // The last two members have default initialisers, so a row that comes back unchanged lists just
  // category and payload. A nullptr in third place keeps the category while the fourth gives a
  // different payload; the last row is the one that changes both.
  struct Case {
    const char* category;
    const char* payload;
    const char* back_category = nullptr;  // null: same as written
    const char* back_payload = nullptr;
  };
  // Losses come from what the bytes can hold. Modifier and system lists return in bit order
  // without duplicates, "default" returns as "white", and macro_toggle has no room for times, so 4
  // returns as 1. A custom mapping of class 1 with value 2 has the same bytes as mouse "right" and
  // is decoded as that, while class 17 is not known to the decoder and stays custom.
  const Case cases[] = {
      {"disabled", R"({})"},
      {"mouse", R"({"double_click":true,"fn":"middle"})"},
      {"mouse", R"({"fn":"left"})", nullptr, R"({"double_click":false,"fn":"left"})"},
      {"mouse", R"({"double_click":true,"fn":"left","turbo":500})", nullptr,
       R"({"fn":"left","turbo":500})"},
      {"keyboard", R"({"key":4,"modifier":["left_gui","right_shift"],"turbo":20})"},
      {"keyboard", R"({"key":4,"modifier":["right_alt","left_shift","left_shift"]})", nullptr,
       R"({"key":4,"modifier":["left_shift","right_alt"]})"},
      {"keyboard", R"({"key":30})", nullptr, R"({"key":30,"modifier":[]})"},
      {"macro", R"({"macro_id":300,"mode":"macro_fixed","times":4})"},
      {"macro", R"({"macro_id":300,"mode":"macro_toggle","times":4})", nullptr,
       R"({"macro_id":300,"mode":"macro_toggle","times":1})"},
      {"consumer", R"({"fn":400})"},
      {"system", R"({"fn":["wake_up","sleep","wake_up"]})", nullptr,
       R"({"fn":["sleep","wake_up"]})"},
      {"dpi_switch", R"({"fn":"next_loop"})"},
      {"dpi_switch", R"({"fn":"fixed","stage":4})"},
      {"dpi_switch", R"({"dpi":[70000,800],"fn":"aim"})", nullptr,
       R"({"dpi":[4464,800],"fn":"aim"})"},
      {"profile_switch", R"({"fn":"prev"})"},
      {"profile_switch", R"({"fn":"fixed","profile":"default"})", nullptr,
       R"({"fn":"fixed","profile":"white"})"},
      {"hypershift_toggle", R"({})", nullptr, R"({"fn":1})"},
      {"scroll_mode_toggle", R"({"fn":9})"},
      {"custom", R"({"fn_class":17,"fn_value":[1,2,3,4,5]})"},
      {"custom", R"({"fn_class":1,"fn_value":[2]})", "mouse",
       R"({"double_click":false,"fn":"right"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + c.payload);
    // A header unlike the helper's defaults shows that the function bytes do not depend on
    // profile, button or layer.
    const auto written = mapping(c.category, c.payload, "blue", "bottom", true);
    auto record = encode_button_mapping(written);
    ASSERT_TRUE(record) << record.error();
    // The decoder wants just the seven function bytes, so the span starts at offset 3, behind the
    // header, and the names and layer are supplied again as arguments. The span owns nothing: it
    // reads from record, which must stay alive during the call.
    auto back = decode_button_mapping("blue", "bottom", true,
                                      std::span<const uint8_t, 7>(record->data() + 3, 7));
    ASSERT_TRUE(back) << back.error();
    // A std::string stands on the left of both comparisons, so contents are compared with the C
    // string on the right, not addresses.
    EXPECT_EQ(back->category, c.back_category ? c.back_category : c.category);
    EXPECT_EQ(dump_json(back->payload), c.back_payload ? c.back_payload : c.payload);
  }
}

// Fields are found by key and not by position: the input lists them in reverse order and adds an
// unknown key, and neither matters.
TEST(ButtonMappingState, ReadsObjectsWithAllFiveKeys) {
  auto ok = ButtonMappingState::from_json(Json::parse(
      R"({"extra":1,"payload":7,"category":"mouse","hypershift":true,"button":"aim","profile":"red"})"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->profile, "red");
  EXPECT_EQ(ok->button, "aim");
  EXPECT_TRUE(ok->hypershift);
  EXPECT_EQ(ok->category, "mouse");
  EXPECT_EQ(ok->payload, Json(7));  // kept as given; the encoder refuses it

  // One refusal per row: payload absent, hypershift absent, hypershift given as the number 1,
  // button given as a number, and the five values as an array without keys. Nothing is filled in
  // with a default or converted.
  const char* bad[] = {
      R"({"profile":"red","button":"aim","hypershift":true,"category":"mouse"})",
      R"({"profile":"red","button":"aim","category":"mouse","payload":{}})",
      R"({"profile":"red","button":"aim","hypershift":1,"category":"mouse","payload":{}})",
      R"({"profile":"red","button":5,"hypershift":true,"category":"mouse","payload":{}})",
      R"(["red","aim",true,"mouse",{}])",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // Refusal alone is checked, so the wording of these errors can change without breaking the
    // test.
    EXPECT_FALSE(ButtonMappingState::from_json(Json::parse(text), "mapping"));
  }
}

TEST(ButtonMappingState, WritesKeysInOrderAndPayloadKeysAscending) {
  // The payload is given with fn first and is expected back with double_click first. The outer
  // keys are not sorted: profile stands before button, in the order of the fields.
  const auto m = mapping("mouse", R"({"fn":"left","double_click":true})", "red", "aim", true);
  EXPECT_EQ(dump_json(Json(m)),
            R"({"profile":"red","button":"aim","hypershift":true,"category":"mouse",)"
            R"("payload":{"double_click":true,"fn":"left"}})");
}

// Bit n of the modifier byte belongs to entry n of the list, counted from zero, so left_control is
// 0x01 and right_gui is 0x80. Reordering the names would change the meaning of stored records.
TEST(ButtonMappingHelpers, ModifiersAndMacroModes) {
  EXPECT_EQ(decode_modifiers(0xFF),
            (std::vector<std::string>{"left_control", "left_shift", "left_alt", "left_gui",
                                      "right_control", "right_shift", "right_alt", "right_gui"}));
  EXPECT_EQ(decode_modifiers(0), std::vector<std::string>{});
  // encode_modifiers takes the whole payload object and looks up the modifier key itself. An
  // absent key gives 0, whereas a null value is an error, as the keyboard rows of the encoder test
  // show.
  EXPECT_EQ(encode_modifiers(Json::object()).value(), 0);
  // The order of the names has no effect because their bits are combined: 0x80 | 0x01 = 0x81.
  EXPECT_EQ(encode_modifiers(Json::parse(R"({"modifier":["right_gui","left_control"]})")).value(),
            0x81);
  // The mode is stored as the function class byte itself, 0x03, 0x04, 0x05 or 0x0F, so the record
  // needs no separate mode value. Names must match in case as well.
  EXPECT_EQ(encode_macro_mode("macro_sequence").value(), 0x0F);
  EXPECT_EQ(encode_macro_mode("Macro_fixed").error(), "Unknown macro mode 'Macro_fixed'");
}

}  // namespace
}  // namespace tavrik
