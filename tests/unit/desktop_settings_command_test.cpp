// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_settings_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/autostart.h"
#include "test_support.h"

namespace tavrik::app {
namespace {

namespace fs = std::filesystem;
using tavrik::testing::FakeClock;

// Runs the desktop settings commands against a settings store in a temporary directory of its own,
// so that tests touch neither each other nor the user's configuration. table() adds the commands
// to the normal command table, and each settings change they announce is collected in heard_,
// where a test can count the announcements as well as read them.
class DesktopSettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrik-config-XXXXXX").string();
    // mkdtemp replaces the six X in the string's own buffer, so the pattern has to be writable and
    // holds the real directory name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The callback captures the fixture, so the table must not be used after the test has ended.
  CommandTable table() {
    return with_desktop_settings(
        command_table(), desktop::SettingsStore(dir_),
        [this](const desktop::DesktopSettings& settings) { heard_.push_back(settings); });
  }

  FakeClock clock_;
  // Built from clock_, which therefore has to be declared above it.
  AppState state_{tavrik::testing::isolated_platform(clock_)};
  std::string dir_;
  std::vector<desktop::DesktopSettings> heard_;
};

TEST_F(DesktopSettingsCommands, SetWritesTheStoreAndAnswersWhatItNowHolds) {
  const CommandTable commands = table();
  // Neither needs a mouse.
  EXPECT_FALSE(commands.find("get_desktop_settings")->needs_device);
  EXPECT_FALSE(commands.find("set_desktop_settings")->needs_device);
  // With no settings file yet, the answer consists of the defaults.
  EXPECT_EQ(commands.dispatch(state_, "get_desktop_settings", Json::object()).value(),
            (Json{{"notifications", true}, {"runInBackground", false}}));

  auto set = commands.dispatch(state_, "set_desktop_settings",
                               {{"notifications", false}, {"runInBackground", true}});
  ASSERT_TRUE(set) << set.error();
  const Json expected{{"notifications", false}, {"runInBackground", true}};
  EXPECT_EQ(*set, expected);
  // Running in the background is backed by the autostart entry, so setting it must create that
  // file.
  EXPECT_TRUE(fs::exists(desktop::autostart_path(dir_)));
  EXPECT_EQ(commands.dispatch(state_, "get_desktop_settings", Json::object()).value(), expected);
  // Two settings changed in one call make one announcement, and the reads around it make none.
  ASSERT_EQ(heard_.size(), 1U);
  EXPECT_FALSE(heard_[0].notifications);

  // One switch alone leaves the other; the entry removed by hand reads as off.
  fs::remove(desktop::autostart_path(dir_));
  set = commands.dispatch(state_, "set_desktop_settings", {{"notifications", true}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(*set, (Json{{"notifications", true}, {"runInBackground", false}}));
  EXPECT_EQ(heard_.size(), 2U);
}

TEST_F(DesktopSettingsCommands, RefusalsWriteNothing) {
  const CommandTable commands = table();
  struct Case {
    Json args;
    std::string error;
  };
  // In the second case the first argument is valid and the second is not. Still nothing may be
  // stored, so all arguments have to be checked before the first write. The number 1 does not pass
  // for true.
  const std::vector<Case> cases = {
      {{{"notifications", "off"}},
       "Argument 'notifications' for command 'set_desktop_settings' must be true or false"},
      {{{"notifications", false}, {"runInBackground", 1}},
       "Argument 'runInBackground' for command 'set_desktop_settings' must be true or false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = commands.dispatch(state_, "set_desktop_settings", c.args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(dir_ + "/tavrik"));
  EXPECT_TRUE(heard_.empty());
  // Nothing asked, nothing written, nothing heard.
  EXPECT_TRUE(commands.dispatch(state_, "set_desktop_settings", Json::object()));
  EXPECT_TRUE(heard_.empty());
}

TEST_F(DesktopSettingsCommands, ACorruptFileIsReportedOnceAndReplaced) {
  const CommandTable commands = table();
  // The directory has to exist first, because ofstream creates a file but not its parent.
  fs::create_directories(dir_ + "/tavrik");
  // The section header lacks its closing bracket. The stream is a temporary, so the file is
  // flushed and closed by the end of this statement, before the command reads it.
  std::ofstream(dir_ + "/tavrik/settings.ini") << "[desktop\nnotifications=false\n";
  auto first = commands.dispatch(state_, "get_desktop_settings", Json::object());
  ASSERT_TRUE(first);
  // The file said false, but a value from a file that cannot be parsed is not used, so the default
  // applies.
  EXPECT_EQ((*first)["notifications"], true);
  ASSERT_TRUE(first->contains("problem"));
  EXPECT_NE((*first)["problem"].get<std::string>().find("replaced by the defaults"),
            std::string::npos);
  auto second = commands.dispatch(state_, "get_desktop_settings", Json::object());
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->contains("problem"));
}

}  // namespace
}  // namespace tavrik::app
