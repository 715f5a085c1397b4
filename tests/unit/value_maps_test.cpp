#include <gtest/gtest.h>

#include "backend/value_maps.h"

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

TEST(ValueMaps, ProfileNamesBothWays) {
  for (auto [name, value] : {std::pair{"direct", 0},
                             {"white", 1},
                             {"default", 1},
                             {"red", 2},
                             {"green", 3},
                             {"blue", 4},
                             {"cyan", 5}}) {
    EXPECT_EQ(profile_value(name).value(), value) << name;
  }
  EXPECT_EQ(profile_value("White").error(), "Unsupported profile 'White'");
  EXPECT_EQ(profile_name(1).value(), "white");
  EXPECT_EQ(profile_name(6).error(), "Unknown profile value 6");
}

}  // namespace
}  // namespace tavrik
