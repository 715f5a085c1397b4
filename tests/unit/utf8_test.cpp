#include <gtest/gtest.h>

#include <string>

#include "backend/utf8.h"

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

}  // namespace
}  // namespace tavrik
