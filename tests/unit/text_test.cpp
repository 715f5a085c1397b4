// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "codecs/text.h"

namespace tavrik {
namespace {

using Lines = std::vector<std::string_view>;

TEST(Text, SplitLines) {
  struct Case {
    std::string_view text;
    Lines lines;
    Lines crlf_lines;  // with LineEnd::kNewlineOrCrLf
  };
  const Case cases[] = {
      {"", {}, {}},
      {"\n", {""}, {""}},
      {"a", {"a"}, {"a"}},  // the last line needs no newline
      {"a\n", {"a"}, {"a"}},
      {"a\nb", {"a", "b"}, {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}, {"a", "", "b"}},
      {"a\r\nb\r\n", {"a\r", "b\r"}, {"a", "b"}},
      {"a\r\nb\r", {"a\r", "b\r"}, {"a", "b"}},  // the last line's '\r' too
      {"a\r\r\n", {"a\r\r"}, {"a\r"}},           // one '\r' a line end
      {"\r", {"\r"}, {""}},
      {"a\rb", {"a\rb"}, {"a\rb"}},  // a '\r' inside a line is not a line end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(split_lines(c.text), c.lines);
    EXPECT_EQ(split_lines(c.text, LineEnd::kNewlineOrCrLf), c.crlf_lines);
  }
}

TEST(Text, Join) {
  struct Case {
    std::vector<std::string> items;
    std::string joined;
  };
  const Case cases[] = {
      {{}, ""},           {{"a"}, "a"}, {{"a", "b", "c"}, "a, b, c"},
      {{"", "b"}, ", b"},  // an empty item still has its separator
      {{"a", ""}, "a, "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join(c.items, ", "), c.joined);
    const std::vector<std::string_view> views(c.items.begin(), c.items.end());
    EXPECT_EQ(join(views, ", "), c.joined);
  }
  EXPECT_EQ(join(std::vector<std::string>{"a", "b"}, ""), "ab");
}

TEST(Text, BaseName) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/dev/hidraw3", "hidraw3"}, {"hidraw3", "hidraw3"}, {"a/b/", ""}, {"/", ""}, {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(base_name(path), name) << path;
}

TEST(Text, ReplaceAll) {
  struct Case {
    std::string text, from, to, replaced;
  };
  const Case cases[] = {
      {"a serial, the serial", "serial", "<serial>", "a <serial>, the <serial>"},
      {"aaa", "a", "aa", "aaaaaa"},  // what is put in is not searched again
      {"aaaa", "aa", "b", "bb"},     // left to right, without overlaps
      {"abc", "", "x", "abc"},       // an empty text to find changes nothing
      {"abc", "d", "x", "abc"},
      {"abc", "b", "", "ac"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    replace_all(text, c.from, c.to);
    EXPECT_EQ(text, c.replaced) << c.text << " " << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace tavrik
