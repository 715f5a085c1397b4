// SPDX-License-Identifier: GPL-3.0-or-later
// The command table's argument types and value tables, and the check the command line runs
// with them before a call.
#include "commands/arg_values.h"

#include <gtest/gtest.h>

#include "commands/command_table.h"

namespace tavrik {
namespace {

TEST(ArgValues, TypesFollowTheHandlersParameters) {
  const auto* stages = command_table().find("set_dpi_stages");
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(stages->types, (std::vector<std::string>{"string", "list of [u16, u16]", "u8"}));
  const auto* effect = command_table().find("set_led_effect");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->types.back(), "list of [u8, u8, u8]");
  for (const auto& entry : command_table().entries()) {
    EXPECT_EQ(entry.types.size(), entry.keys.size()) << entry.name;
  }
}

TEST(ArgValues, ValuesOutsideTheTablesAreRefusedWithTheAllowedOnes) {
  struct Case {
    const char* command;
    Json args;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"set_polling_rate",
       {{"profile", "direct"}, {"pollingRateMs", 3}},
       "Unsupported polling interval '3' (one of: 1, 2, 4, 8, 16)"},
      {"set_polling_rate", {{"profile", "default"}, {"pollingRateMs", 16}}, ""},
      {"set_led_effect",
       {{"profile", "red"}, {"region", "logo"}, {"effect", "rainbow"}},
       "Unsupported LED effect 'rainbow' (one of: off, disabled, static, spectrum, wave, "
       "custom)"},
      {"set_scroll_mode",
       {{"profile", "red"}, {"mode", "smooth"}},
       "Unsupported scroll mode 'smooth' (one of: tactile, freespin)"},
      {"delete_profile",
       {{"profile", "red"}, {"nextProfile", "purple"}},
       "Unsupported profile 'purple' (one of: direct, white, red, green, blue, cyan, default)"},
      // Wrong types and missing keys are the dispatcher's to report.
      {"set_polling_rate", {{"profile", 5}, {"pollingRateMs", "fast"}}, ""},
      {"set_sensor_lift_mode", Json::object(), ""},
      // The LED effect's u8 "mode" has no table; the scroll mode's does.
      {"set_led_effect", {{"mode", 7}}, ""},
  };
  for (const auto& c : cases) {
    const auto* entry = command_table().find(c.command);
    ASSERT_NE(entry, nullptr) << c.command;
    const auto checked = check_arg_values(*entry, c.args);
    if (*c.error) {
      ASSERT_FALSE(checked) << c.command << ' ' << c.args.dump();
      EXPECT_EQ(checked.error(), c.error);
    } else {
      EXPECT_TRUE(checked) << c.command << ' ' << c.args.dump();
    }
  }
}

}  // namespace
}  // namespace tavrik
