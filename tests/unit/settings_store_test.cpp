// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/autostart.h"

namespace tavrik::desktop {
namespace {

namespace fs = std::filesystem;

// A configuration directory of the test's own, removed afterwards.
class ConfigDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrik-config-XXXXXX").string();
    // mkdtemp writes the final name into the string's buffer, so dir_ is taken from it only after
    // the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so a
  // test that expects empty text has to know by other means that the file was there.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Creates the parent directories first, so a test can put a file in place before the code under
  // test has made any directory. What the file held before is replaced.
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string dir_;
};

using SettingsStoreTest = ConfigDir;
using AutostartTest = ConfigDir;

TEST_F(SettingsStoreTest, MissingFileIsTheDefaultsAndWritesNothing) {
  const SettingsStore store(dir_);
  const auto loaded = store.load();
  EXPECT_EQ(loaded.settings, DesktopSettings{});
  EXPECT_TRUE(loaded.settings.notifications);
  EXPECT_FALSE(loaded.settings.run_in_background);
  EXPECT_EQ(loaded.problem, "");
  // Loading must not even create the directory: only a switch that is set, or a corrupt file,
  // leads to a write.
  EXPECT_FALSE(fs::exists(dir_ + "/tavrik"));
}

TEST_F(SettingsStoreTest, SwitchesAreKeptAndOtherKeysSurviveAWrite) {
  const SettingsStore store(dir_);
  // The comment and the group the settings do not know stand for what a user or another release
  // may have put there.
  write(store.settings_path(), "# mine\n[desktop]\nnotifications=true\n[later]\nkey=value\n");
  ASSERT_TRUE(store.set_notifications(false));
  // The second switch must keep what the first one wrote, so each write has to start from the file
  // as it is.
  ASSERT_TRUE(store.set_run_in_background(true));
  auto loaded = store.load();
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.settings, (DesktopSettings{.notifications = false, .run_in_background = true}));
  const std::string text = read(store.settings_path());
  EXPECT_NE(text.find("# mine"), std::string::npos) << text;
  EXPECT_NE(text.find("key=value"), std::string::npos) << text;
  // Written in place of the old file, whole: nothing left beside it, readable by the user only.
  std::vector<std::string> names;
  // Comparing the whole listing, and not just looking for settings.ini, also catches a temporary
  // file left behind.
  for (const auto& entry : fs::directory_iterator(dir_ + "/tavrik")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
  struct stat info {};
  ASSERT_EQ(::stat(store.settings_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  ASSERT_TRUE(store.set_notifications(true));
  EXPECT_TRUE(store.load().settings.notifications);
}

TEST_F(SettingsStoreTest, CorruptFileIsReportedAndReplacedByTheDefaults) {
  // Two of these texts say notifications=false although they are broken. The defaults have it
  // true, so comparing with them shows that no part of a corrupt file is used.
  const std::vector<std::string> corrupt = {
      "notifications=false\n",                             // a key outside any group
      "[desktop]\nnotifications=perhaps\n",                // not a boolean
      "[desktop\nnotifications=false\n",                   // an unclosed group
      std::string("[desktop]\nnotifications=\xff\xfe\n"),  // not UTF-8
  };
  const SettingsStore store(dir_);
  for (const auto& text : corrupt) {
    SCOPED_TRACE(text);
    write(store.settings_path(), text);
    const auto loaded = store.load();
    EXPECT_EQ(loaded.settings, DesktopSettings{});
    // The problem has to name the file and say what was done with it, since the user's own
    // settings are gone after this.
    EXPECT_NE(loaded.problem.find(store.settings_path()), std::string::npos) << loaded.problem;
    EXPECT_NE(loaded.problem.find("replaced by the defaults"), std::string::npos) << loaded.problem;
    // Replaced: the next start reads it without a word.
    const auto again = store.load();
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.settings, DesktopSettings{});
  }
  // A switch written over a corrupt file writes a sound one.
  write(store.settings_path(), "[desktop\n");
  // No load comes in between, so the setter itself has to cope with the corrupt file.
  ASSERT_TRUE(store.set_notifications(false));
  const auto loaded = store.load();
  EXPECT_EQ(loaded.problem, "");
  EXPECT_FALSE(loaded.settings.notifications);
}

TEST_F(SettingsStoreTest, UnwritableDirectoryIsAnError) {
  // A file in the directory's place stops the write even for root, whom permission bits would not
  // hold back.
  write(dir_ + "/tavrik", "a file where the directory goes");
  const SettingsStore store(dir_);
  const auto written = store.set_notifications(false);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find(dir_ + "/tavrik"), std::string::npos) << written.error();
  const auto loaded = store.load();
  // The caller still gets usable settings when the replacement fails; only the problem text tells
  // of it.
  EXPECT_EQ(loaded.settings, DesktopSettings{});
  EXPECT_NE(loaded.problem.find("could not replace it"), std::string::npos) << loaded.problem;
}

TEST_F(AutostartTest, TheSwitchIsTheEntrysPresence) {
  const std::string path = dir_ + "/autostart/io.github.tavrik.Tavrik.desktop";
  EXPECT_EQ(autostart_path(dir_), path);
  EXPECT_FALSE(autostart_enabled(dir_));
  ASSERT_TRUE(set_autostart(dir_, true));
  EXPECT_TRUE(autostart_enabled(dir_));
  EXPECT_EQ(read(path), autostart_entry());
  // The line breaks on both sides make this match the whole Exec line and not a part of a longer
  // one.
  EXPECT_NE(autostart_entry().find("\nExec=tavrik --background\n"), std::string::npos);
  // Removed by hand: off.
  fs::remove(path);
  EXPECT_FALSE(autostart_enabled(dir_));
  // Hidden=true is the desktop's way of deleting an entry: off too.
  write(path, autostart_entry() + "Hidden=true\n");
  EXPECT_FALSE(autostart_enabled(dir_));
  // The entry exists but is hidden, so turning the switch on has to rewrite it and not stop at
  // finding a file.
  ASSERT_TRUE(set_autostart(dir_, true));
  EXPECT_TRUE(autostart_enabled(dir_));
  ASSERT_TRUE(set_autostart(dir_, false));
  EXPECT_FALSE(fs::exists(path));
  // Turning it off when it is already off succeeds, so callers need not look first.
  EXPECT_TRUE(set_autostart(dir_, false));
  // Whatever is in the way is an error, not a silent "off".
  fs::create_directories(path + "/inside");
  // The directory inside keeps the one at path from being removed as an empty directory.
  EXPECT_FALSE(set_autostart(dir_, false));
  EXPECT_FALSE(set_autostart(dir_, true));
}

TEST_F(AutostartTest, WrittenEntryPassesDesktopFileValidate) {
  ASSERT_TRUE(set_autostart(dir_, true));
  // Both output streams go to a file in the test's directory, so that a failure can show what the
  // tool said. The tool has to be installed, or the shell's own exit status fails the test.
  const std::string command =
      "desktop-file-validate '" + autostart_path(dir_) + "' > '" + dir_ + "/validate.out' 2>&1";
  const int status = std::system(command.c_str());
  // WEXITSTATUS means something only for a process that ended by itself, so this is asserted
  // first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read(dir_ + "/validate.out");
  // It prints nothing for an entry it has no hint about either.
  EXPECT_EQ(read(dir_ + "/validate.out"), "");
}

}  // namespace
}  // namespace tavrik::desktop
