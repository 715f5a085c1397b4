// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/json.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrik {
namespace {

// JSON printed on a terminal carries no raw C1 control character (U+009B is a CSI to many
// terminals), and still reads back as the same value.
TEST(Json, DumpForTerminalEscapesC1Controls) {
  struct Case {
    Json value;
    std::string shown;
  };
  const Case cases[] = {
      {"\u009b2J", R"("\u009b2J")"},
      {"\u0080 \u0085 \u009f", R"("\u0080 \u0085 \u009f")"},
      {Json{{"serial\u009b", {"x\u0090"}}}, R"({"serial\u009b":["x\u0090"]})"},
      {"\x1b]0;t\x07", R"("\u001b]0;t\u0007")"},  // C0, escaped by the dump itself
      // Their neighbours in UTF-8 stay as they are.
      {"\u00a0\u00bf\u00e9\u0100\u2603", "\"\u00a0\u00bf\u00e9\u0100\u2603\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string shown = dump_json_for_terminal(c.value);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Json::parse(shown), c.value);
  }
}

// Text that must hold an object fails in the caller's words: one text for anything that is
// not an object, and the caller's prefix before the reason for text refused unread.
TEST(Json, ParseObjectWordsItsFailuresAsTheCallerAsks) {
  const JsonObjectErrors errors{.not_an_object = "ARGS must be an object", .refused = "ARGS "};
  struct Case {
    std::string text;
    const char* error;  // null: parsed
  };
  const Case cases[] = {
      {R"({"a":[1]})", nullptr},
      {"{} ", nullptr},
      {"{", "ARGS must be an object"},
      {"", "ARGS must be an object"},
      {"[1]", "ARGS must be an object"},
      {"null", "ARGS must be an object"},
      {std::string("{}\0", 3), "ARGS contains a NUL character"},
      {std::string(65, '[') + std::string(65, ']'), "ARGS nests deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    auto parsed = parse_json_object(c.text, errors);
    if (c.error) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.error);
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, Json::parse(c.text));
    }
  }
}

}  // namespace
}  // namespace tavrik
