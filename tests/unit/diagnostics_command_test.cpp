// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/diagnostics_command.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tavrik::app {
namespace {

using tavrik::testing::FakeClock;

// Checks that the table built by with_app_diagnostics adds the app's own lines to the diagnostics
// report and otherwise acts like the base table. Both tests send commands to the new table and to
// the base one with one shared state, so the base answer serves as the measure. Good arguments
// must show the added lines in the new table only, and bad ones must give equal errors.
TEST(AppDiagnostics, TheAppsLinesComeBeforeTheCallersInTheSystemPart) {
  FakeClock clock;
  AppState state(tavrik::testing::isolated_platform(clock));
  const CommandTable table =
      with_app_diagnostics(command_table(), {"GTK: 3.24.38", "WebKitGTK: 2.50.6"});
  auto answer =
      table.dispatch(state, "get_diagnostics", {{"keepSerial", false}, {"extraLines", {"mine"}}});
  ASSERT_TRUE(answer) << answer.error();
  const std::string text = (*answer)["text"];
  const size_t gtk = text.find("\nGTK: 3.24.38\nWebKitGTK: 2.50.6\nmine\n");
  EXPECT_NE(gtk, std::string::npos) << text;
  EXPECT_LT(text.find("== System"), gtk);
  // The search starts one character past the System heading, so it finds the next heading instead
  // of the same one.
  EXPECT_LT(gtk, text.find("== ", text.find("== System") + 1));

  // The base table is left as it was, and so is every other command of the app's.
  auto plain = command_table().dispatch(state, "get_diagnostics",
                                        {{"keepSerial", false}, {"extraLines", Json::array()}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string((*plain)["text"]).find("WebKitGTK"), std::string::npos);
  // An equal count shows that get_diagnostics was replaced, not added a second time.
  EXPECT_EQ(table.entries().size(), command_table().entries().size());
  EXPECT_TRUE(table.dispatch(state, "get_debug_logs", Json::object()));
}

TEST(AppDiagnostics, ArgumentsThatDoNotDecodeAreRefusedAsBefore) {
  FakeClock clock;
  AppState state(tavrik::testing::isolated_platform(clock));
  const CommandTable table = with_app_diagnostics(command_table(), {"GTK: 3.24.38"});
  // In turn, extraLines is absent, a string, and an array holding a number.
  for (const Json& args :
       {Json{{"keepSerial", false}}, Json{{"keepSerial", false}, {"extraLines", "x"}},
        Json{{"keepSerial", false}, {"extraLines", {1}}}}) {
    auto app = table.dispatch(state, "get_diagnostics", args);
    auto base = command_table().dispatch(state, "get_diagnostics", args);
    ASSERT_FALSE(app) << args;
    EXPECT_EQ(app.error(), base.error()) << args;
  }
}

}  // namespace
}  // namespace tavrik::app
