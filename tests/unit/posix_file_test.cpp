// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/posix_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// with non-empty text catches both.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Uses lstat, so a link would give its own mode and not its target's. The mask drops the file
// type: a regular file's 0100600 becomes 0600, while setuid, setgid and sticky bits would still
// show.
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
    // mkdtemp replaces the X's inside the string itself, so root can only be taken from it
    // afterwards. Gtest's fatal assertions cannot be used in a constructor, hence the throw.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    fs::create_directory(root / "own");
    fs::permissions(root / "own", fs::perms::owner_all);
    // The umask cuts the mode a folder is created with, so the exact 01777 has to be set by a
    // chmod of its own.
    fs::create_directory(root / "shared");
    ::chmod((root / "shared").c_str(), 01777);
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode changes.
    std::ofstream(root / "own/precious") << "the user's own text";
    ::chmod((root / "own/precious").c_str(), 0644);
  }
  // Also runs when a fatal assertion leaves the test early. Planted links are removed as links,
  // their targets are not followed.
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
         // The old text is longer than what is written later: without truncation the file would
         // read "newolder, longer text" instead of "new". Its 0644 likewise shows whether the mode
         // is narrowed.
         std::ofstream(f.root / "shared/old") << "an older, longer text";
         ::chmod((f.root / "shared/old").c_str(), 0644);
       },
       "shared/old", "", "shared/old"},
      {"a link planted in a shared folder",
       [](const Folders& f) {
         // The target belongs to the same user, so the refusal has to come from the link and the
         // folder it lies in, not from the target.
         fs::create_symlink(f.root / "own/precious", f.root / "shared/link");
       },
       "shared/link", planted, ""},
      {"a dangling link planted in a shared folder",
       [](const Folders& f) { fs::create_symlink(f.root / "own/made", f.root / "shared/link"); },
       "shared/link", planted, ""},
      {"a link of the user's in the user's folder",
       [](const Folders& f) {
         std::ofstream(f.root / "own/target") << "old";
         // The relative target is resolved from the link's own folder, so the write must land in
         // own/target, which is the path checked for content and mode.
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
    // Each case gets fresh folders. Two cases plant the same name, shared/link, and would collide
    // in a common tree.
    Folders f;
    c.arrange(f);
    auto fd = open_user_file((f.root / c.path).string());
    if (!c.error.empty()) {
      ASSERT_FALSE(fd);
      EXPECT_EQ(fd.error(), c.error);
      // A refusal must also have no side effect. Both the link and the hard link lead to this
      // file, so a truncation or a mode change made before the refusal would show here.
      EXPECT_EQ(contents(f.root / "own/precious"), "the user's own text");
      EXPECT_EQ(mode_of(f.root / "own/precious"), 0644u);
      // This is the target of the dangling link; creating a file through that link would make it
      // appear.
      EXPECT_FALSE(fs::exists(f.root / "own/made"));
      continue;
    }
    ASSERT_TRUE(fd) << fd.error();
    ASSERT_TRUE(write_all(fd->get(), "new"));
    EXPECT_EQ(contents(f.root / c.written), "new");
    // Holds for a new file, for one that was 0644 before and for the target of a followed link
    // alike.
    EXPECT_EQ(mode_of(f.root / c.written), 0600u);
    EXPECT_EQ(contents(f.root / "own/precious"), "the user's own text");
  }
}

TEST(OpenUserFile, LeavesAFileAndALinkOfAnotherUserAsTheyAre) {
  // Root passes the ordinary permission checks, so the refusals below cannot be a mere "permission
  // denied": they show that the owner is looked at.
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
  // lchown changes the link itself. A plain chown would follow it and give away own/precious
  // instead.
  ASSERT_EQ(::lchown((f.root / "own/their-link").c_str(), 65534, 65534), 0);
  fd = open_user_file((f.root / "own/their-link").string());
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error(), "it is a symbolic link of another user's");
  EXPECT_EQ(contents(f.root / "own/precious"), "the user's own text");
}

// One scripted answer of a read or a write: bytes given or taken, or -1 with an errno.
struct Answer {
  ssize_t n;
  // Used only when n is negative.
  int error = 0;
};

TEST(ReadUpTo, GathersShortReadsRetriesOnSignalsAndStopsAtTheLimit) {
  struct Case {
    std::string name;
    std::vector<Answer> answers;  // each positive one gives that many of "abcdefgh..."
    size_t max_bytes;
    std::string text;   // what it gives
    std::string error;  // or its error
    size_t asked = 0;   // how many answers it asked for
  };
  // With a limit of 4, answers of 3 and 1 fill it exactly, so no third read may look for the end.
  // Below the limit the end is known only from an answer of 0, which is why "abc" takes three
  // calls.
  const Case cases[] = {
      {"short reads add up", {{2}, {1}, {0}}, 100, "abc", "", 3},
      {"EINTR is retried", {{-1, EINTR}, {3}, {-1, EINTR}, {0}}, 100, "abc", "", 4},
      {"the limit ends it without a read for its end", {{3}, {1}}, 4, "abcd", "", 2},
      {"a read error", {{2}, {-1, EIO}}, 100, "", "Input/output error (os error 5)", 2},
      {"nothing asked for", {}, 0, "", "", 0},
      {"an empty file", {{0}}, 100, "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t asked = 0;
    size_t given = 0;
    const auto read = [&](char* buffer, size_t size) -> ssize_t {
      EXPECT_LT(asked, c.answers.size()) << "asked once too often";
      // The expectation above does not stop the test, so a call too many is answered as the end of
      // the file instead of indexing past the script.
      if (asked >= c.answers.size()) return 0;
      // Each request must shrink to the room left: after 3 bytes of 4, it may ask for 1 at most.
      EXPECT_LE(given + size, c.max_bytes) << "asked past the limit";
      const Answer a = c.answers[asked++];
      if (a.n < 0) {
        errno = a.error;
        return -1;
      }
      const size_t n = std::min(static_cast<size_t>(a.n), size);
      // The letters go on from what was given before, so 2 bytes and then 1 give "ab" and "c". A
      // piece stored at the wrong place would change the text.
      for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>('a' + given + i);
      given += n;
      return static_cast<ssize_t>(n);
    };
    auto text = read_up_to(read, c.max_bytes);
    EXPECT_EQ(asked, c.asked);
    if (c.error.empty()) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*text, c.text);
    } else {
      // The bytes gathered before the failure are not handed out; only the error is.
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), c.error);
    }
  }
}

TEST(ReadUpTo, FilesToTheirEndOrTheLimit) {
  Folders f;
  const fs::path file = f.root / "own/text";
  std::ofstream(file) << "0123456789";
  const auto whole = read_file_up_to(file.string(), 100);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole, "0123456789");
  // Reaching the limit here cuts the text without an error, unlike read_to_end below.
  EXPECT_EQ(read_file_up_to(file.string(), 4).value(), "0123");
  EXPECT_EQ(read_file_up_to((f.root / "own/none").string(), 4).error(),
            "No such file or directory (os error 2)");

  // From the start, whatever the offset, which stays where it was.
  auto fd = open_file(file.string(), O_RDONLY);
  ASSERT_TRUE(fd) << fd.error();
  ASSERT_EQ(::lseek(fd->get(), 6, SEEK_SET), 6);
  // The order matters: this read must leave the offset at 6, and the next one, which starts at the
  // offset, proves it by giving only the last four digits.
  EXPECT_EQ(pread_up_to(fd->get(), 100).value(), "0123456789");
  EXPECT_EQ(read_up_to(fd->get(), 100).value(), "6789");

  // The whole of it within the limit, one byte more is too large.
  ASSERT_EQ(::lseek(fd->get(), 0, SEEK_SET), 0);
  EXPECT_EQ(read_to_end(fd->get(), 10, "too large").value(), "0123456789");
  ASSERT_EQ(::lseek(fd->get(), 0, SEEK_SET), 0);
  EXPECT_EQ(read_to_end(fd->get(), 9, "too large").error(), "too large");
}

TEST(WriteAll, GoesOnAfterShortWritesAndSignals) {
  struct Case {
    std::string name;
    std::vector<Answer> answers;  // each positive one takes that many bytes
    std::string written;          // what was written in all
    std::string error;
  };
  const Case cases[] = {
      {"at once", {{6}}, "abcdef", ""},
      {"short writes go on with the rest", {{2}, {1}, {3}}, "abcdef", ""},
      {"EINTR is retried", {{-1, EINTR}, {4}, {-1, EINTR}, {2}}, "abcdef", ""},
      {"a write error", {{2}, {-1, ENOSPC}}, "ab", "No space left on device (os error 28)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t asked = 0;
    std::string written;
    const auto write = [&](const char* data, size_t size) -> ssize_t {
      EXPECT_LT(asked, c.answers.size()) << "asked once too often";
      // Claims that everything was taken, so a caller that asks too often comes to an end.
      if (asked >= c.answers.size()) return static_cast<ssize_t>(size);
      const Answer a = c.answers[asked++];
      if (a.n < 0) {
        errno = a.error;
        return -1;
      }
      const size_t n = std::min(static_cast<size_t>(a.n), size);
      // Only the bytes taken are kept, so 2, 1 and 3 give "ab", "c" and "def". Sending a byte
      // twice or skipping one would show in the whole.
      written.append(data, n);
      return static_cast<ssize_t>(n);
    };
    const Status status = write_all(write, "abcdef");
    EXPECT_EQ(asked, c.answers.size());
    EXPECT_EQ(written, c.written);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), c.error);
    }
  }
  // This writer always fails, so success proves that it was not called.
  EXPECT_TRUE(write_all([](const char*, size_t) -> ssize_t { return -1; }, ""))
      << "nothing to write asks for no write";
}

TEST(TrialOpen, GivesTheErrnoOfTheOpen) {
  Folders f;
  // The number is the errno expected, 0 for a file that opens.
  const std::pair<std::string, int> cases[] = {
      {"own/precious", 0},
      {"own/none", ENOENT},
      {"own", EISDIR},  // a folder does not open for writing
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(trial_open((f.root / path).string(), O_RDWR | O_NONBLOCK), error) << path;
  }
}

TEST(OpenRetrying, OpensInTheFolderGivenAndKeepsTheErrno) {
  Folders f;
  const UniqueFd folder(open_retrying(AT_FDCWD, (f.root / "own").string(), O_RDONLY | O_DIRECTORY));
  ASSERT_GE(folder.get(), 0) << system_error_text(errno);
  const UniqueFd created(open_retrying(folder.get(), "new", O_WRONLY | O_CREAT | O_EXCL, 0600));
  ASSERT_GE(created.get(), 0) << system_error_text(errno);
  EXPECT_EQ(mode_of(f.root / "own/new"), 0600u);
  EXPECT_NE(::fcntl(created.get(), F_GETFD) & FD_CLOEXEC, 0) << "O_CLOEXEC is added";
  // O_EXCL refuses the name just created. The errno is checked straight after, before another call
  // can overwrite it.
  EXPECT_EQ(open_retrying(folder.get(), "new", O_WRONLY | O_CREAT | O_EXCL, 0600), -1);
  EXPECT_EQ(errno, EEXIST);
}

}  // namespace
}  // namespace tavrik
