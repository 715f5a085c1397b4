// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/flash_figures.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

TEST(FlashFigures, UsedAndAvailableNeverGoBelowZero) {
  struct Case {
    const char* info;
    FlashFigures figures;
  };
  for (const Case& c : {
           Case{R"({"flashTotal":1048576,"flashFree":925696,"flashRecycled":4096})",
                {1048576, 122880, 921600, 4096}},
           // More free than there is, more recycled than free: nothing used, nothing available.
           Case{R"({"flashTotal":100,"flashFree":150,"flashRecycled":200})", {100, 0, 0, 200}},
           // Counters missing, or not numbers, read as none.
           Case{R"({"flashTotal":10})", {10, 10, 0, 0}},
           Case{R"({"flashTotal":"10","flashFree":-1})", {0, 0, 0, 0}},
       }) {
    SCOPED_TRACE(c.info);
    const FlashFigures f = flash_figures(Json::parse(c.info));
    EXPECT_EQ(f.total, c.figures.total);
    EXPECT_EQ(f.used, c.figures.used);
    EXPECT_EQ(f.available, c.figures.available);
    EXPECT_EQ(f.recycled, c.figures.recycled);
  }
  EXPECT_EQ(flash_text({1048576, 122880, 921600, 4096}),
            "122880 in use, 921600 available, 4096 recycled of 1048576 flash units");
}

}  // namespace
}  // namespace tavrik
