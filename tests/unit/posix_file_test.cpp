// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/posix_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A folder of the user's alone and a shared one (as /tmp: everyone may write, sticky), each
// with a file of the user's that a planted link or a careless open would damage.
struct Folders {
  Folders() {
    std::string pattern = ::testing::TempDir() + "tavrik-files-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    fs::create_directory(root / "own");
    fs::permissions(root / "own", fs::perms::owner_all);
    fs::create_directory(root / "shared");
    ::chmod((root / "shared").c_str(), 01777);
    std::ofstream(root / "own/precious") << "the user's own text";
    ::chmod((root / "own/precious").c_str(), 0644);
  }
  ~Folders() { fs::remove_all(root); }
  fs::path root;
};

TEST(OpenUserFile, WritesOnlyARegularFileOfTheUsersAndNeverThroughAPlantedLink) {
  const std::string planted = "it is a symbolic link in a folder others can write to";
  struct Case {
    std::string name;
    std::function<void(const Folders&)> arrange;
    std::string path;     // relative to the root
    std::string error;    // empty: opened
    std::string written;  // where what is written lands (relative), when opened
  };
  const std::vector<Case> cases = {
      {"a new file in a shared folder", [](const Folders&) {}, "shared/new", "", "shared/new"},
      {"an existing file of the user's, 0644",
       [](const Folders& f) {
         std::ofstream(f.root / "shared/old") << "an older, longer text";
         ::chmod((f.root / "shared/old").c_str(), 0644);
       },
       "shared/old", "", "shared/old"},
      {"a link planted in a shared folder",
       [](const Folders& f) {
         fs::create_symlink(f.root / "own/precious", f.root / "shared/link");
       },
       "shared/link", planted, ""},
      {"a dangling link planted in a shared folder",
       [](const Folders& f) { fs::create_symlink(f.root / "own/made", f.root / "shared/link"); },
       "shared/link", planted, ""},
      {"a link of the user's in the user's folder",
       [](const Folders& f) {
         std::ofstream(f.root / "own/target") << "old";
         fs::create_symlink("target", f.root / "own/link");
       },
       "own/link", "", "own/target"},
      {"a FIFO", [](const Folders& f) { ::mkfifo((f.root / "shared/fifo").c_str(), 0666); },
       "shared/fifo", "not a regular file", ""},
      {"a folder", [](const Folders& f) { fs::create_directory(f.root / "own/dir"); }, "own/dir",
       system_error_text(EISDIR), ""},
      {"a hard link to a file of the user's",
       [](const Folders& f) { fs::create_hard_link(f.root / "own/precious", f.root / "own/hard"); },
       "own/hard", "it has other names (hard links)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    c.arrange(f);
    auto fd = open_user_file((f.root / c.path).string());
    if (!c.error.empty()) {
      ASSERT_FALSE(fd);
      EXPECT_EQ(fd.error(), c.error);
      EXPECT_EQ(contents(f.root / "own/precious"), "the user's own text");
      EXPECT_EQ(mode_of(f.root / "own/precious"), 0644u);
      EXPECT_FALSE(fs::exists(f.root / "own/made"));
      continue;
    }
    ASSERT_TRUE(fd) << fd.error();
    ASSERT_TRUE(write_all(fd->get(), "new"));
    EXPECT_EQ(contents(f.root / c.written), "new");
    EXPECT_EQ(mode_of(f.root / c.written), 0600u);
    EXPECT_EQ(contents(f.root / "own/precious"), "the user's own text");
  }
}

TEST(OpenUserFile, LeavesAFileAndALinkOfAnotherUserAsTheyAre) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file and a link to another user";
  Folders f;
  const fs::path theirs = f.root / "shared/theirs";
  std::ofstream(theirs) << "their text";
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  auto fd = open_user_file(theirs.string());
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error(), "it belongs to another user");
  EXPECT_EQ(contents(theirs), "their text");

  // A link another user made, even in a folder of this user's, is not followed.
  fs::create_symlink(f.root / "own/precious", f.root / "own/their-link");
  ASSERT_EQ(::lchown((f.root / "own/their-link").c_str(), 65534, 65534), 0);
  fd = open_user_file((f.root / "own/their-link").string());
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error(), "it is a symbolic link of another user's");
  EXPECT_EQ(contents(f.root / "own/precious"), "the user's own text");
}

}  // namespace
}  // namespace tavrik
