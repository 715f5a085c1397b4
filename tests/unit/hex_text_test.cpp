// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "codecs/hex_text.h"

namespace tavrik {
namespace {

TEST(Hex, BytesToCompactText) {
  EXPECT_EQ(bytes_to_hex_compact(std::vector<uint8_t>{0x00, 0x1F, 0xAB}), "001fab");
  EXPECT_EQ(bytes_to_hex_compact(std::vector<uint8_t>{}), "");
}

TEST(Hex, ParseAcceptsAnyWhiteSpace) {
  struct Case {
    std::string text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"0a FF\n10", {0x0A, 0xFF, 0x10}},
      {"", {}},
      {" \t\r\n", {}},
      {"0 a", {0x0A}},  // white space inside a pair is removed first
      {"01\u00a002\u200302\u3000", {0x01, 0x02, 0x02}},  // Unicode spaces too
      {"DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto bytes = parse_hex_bytes(c.text);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(Hex, ParseErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"abc", "Hex input must contain an even number of characters"},
      {"0g", "Invalid hex byte '0g'"},
      {"00 0x12", "Invalid hex byte '0x'"},
      {"+1", "Invalid hex byte '+1'"},
      // Non-ASCII characters are never digits; the message shows whole characters.
      {"\u00e9", "Invalid hex byte '\u00e9'"},     // one 2-byte character
      {"0\u00e90", "Invalid hex byte '0\u00e9'"},  // a pair cutting a character
      {"00\u20ac0", "Invalid hex byte '\u20ac'"},  // 3-byte character, 6 bytes
      {"\u20ac", "Hex input must contain an even number of characters"},  // odd byte count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto bytes = parse_hex_bytes(c.text);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.error);
  }
}

TEST(Hex, DigitsAndNumbers) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  for (char c : {'g', 'G', ' ', '+', 'x', '\xC3'}) EXPECT_FALSE(hex_digit_value(c)) << c;

  EXPECT_EQ(hex_number(0x84, 4), "0084");
  EXPECT_EQ(hex_number(0xAB, 2), "ab");
  EXPECT_EQ(hex_number(0x0B8D, 2), "b8d");  // never cut to the width
}

}  // namespace
}  // namespace tavrik
