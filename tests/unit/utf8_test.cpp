// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "codecs/utf8.h"

namespace tavrik {
namespace {

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"\t Razer Basilisk V3 Pro \r\n", "Razer Basilisk V3 Pro"},
      {"\u00a0MIDDLE\u3000", "MIDDLE"},
      {"a \u2003 b", "a \u2003 b"},  // inner white space stays
      {" \v\f\u0085 ", ""},
      {"", ""},
      {" \xC3 ", "\xC3"},  // an invalid sequence is text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

// Device strings printed on a terminal cannot drive it: control characters of every kind,
// and the bytes of invalid sequences (a lone 0x9b is CSI to an 8-bit terminal), are shown
// as escapes; everything else passes unchanged.
TEST(Utf8, EscapeForTerminalLeavesNoControlCharacter) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Razer Basilisk V3 Pro", "Razer Basilisk V3 Pro"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // retitles the window
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},        // clears the screen
      {"tab\there\nnew\rline", "tab\\x09here\\x0anew\\x0dline"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7f"},
      {"\u009b2J \u0085", "\\u009b2J \\u0085"},  // C1, encoded
      {"raw \x9b\xff", "raw \\x9b\\xff"},        // C1 as a bare byte, and an invalid one
      {"back\\slash", "back\\\\slash"},
      {"caf\u00e9 \u00a0\u2603", "caf\u00e9 \u00a0\u2603"},  // printable non-ASCII stays
      // Bidirectional embeddings, overrides and isolates reorder what follows on screen.
      {"\u202a\u202b\u202c\u202d\u202e", "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"PM\u2066123\u2067\u2068\u2069", "PM\\u2066123\\u2067\\u2068\\u2069"},
      {"\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},  // their neighbours stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(escape_for_terminal(c.text), c.shown);
  }
}

}  // namespace
}  // namespace tavrik
