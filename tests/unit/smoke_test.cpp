#include <gtest/gtest.h>
#include "commands/command_table.h"
TEST(Smoke, TableHas35Commands) { EXPECT_EQ(tavrik::command_table().entries().size(), 35u); }
