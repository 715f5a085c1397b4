// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_file.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codecs/json.h"

namespace tavrik::app {
namespace {

namespace fs = std::filesystem;

// Runs one file operation on a main context of the test's own, as the window's main loop
// would, and gives its answer. The answer must not come before the context runs: the work
// is done elsewhere, never inside the call.
template <class Answer, class Start>
Answer settle(Start start) {
  // The context must be the thread's default before the operation starts, because GLib delivers an
  // asynchronous result to the context that was the default at that moment.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  // Empty until the callback runs, which tells "no answer yet" from an answer that is an error.
  // The callback holds a reference to this local, so the function must not return before it has
  // been called.
  std::optional<Answer> answer;
  start([&answer](Answer given) { answer.emplace(std::move(given)); });
  // Checked before the first iteration, while no callback can have been delivered through the
  // context. The loop that follows sleeps until a source is ready and ends only with the answer.
  EXPECT_FALSE(answer.has_value()) << "answered inside the call, on the caller's thread";
  while (!answer) g_main_context_iteration(context, TRUE);
  // Popped before the reference is dropped, so the thread is not left with this context as its
  // default for the next operation.
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return std::move(*answer);
}

// The limit can be lowered so that a test reaches it with a few bytes; left out, the normal limit
// applies.
Result<std::string> read_now(const std::string& path, size_t max_bytes = kMaxTextFileBytes) {
  return settle<Result<std::string>>(
      [&](TextAnswer answer) { read_text_file(path, std::move(answer), max_bytes); });
}

Status save_now(const std::string& path, const std::string& text) {
  return settle<Status>([&](SaveAnswer answer) { write_text_file(path, text, std::move(answer)); });
}

// Follows symbolic links, so for a link this describes the file it leads to. It uses EXPECT
// because ASSERT can only return from a function without a result.
struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Gives each test an empty folder of its own, so that entries() can prove exactly which files a
// save left there.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/tavrik-text-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // One test takes write permission away from the folder, and without it the owner could not
    // delete what is inside. The error code keeps a failed cleanup from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before a test goes on.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Counts files, links and folders at the top level, hidden names included, so a forgotten
  // temporary file raises the number whatever it is called.
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(TextFileTest, ReadsUtf8TextAndRefusesWhatIsNotAReadableTextFile) {
  put("profile.yaml", "basic:\n  profile: red # \xC3\xA9\n");
  // The three leading bytes are the UTF-8 byte order mark, which the reader drops: only "- a\n" is
  // expected back.
  put("bom.yaml", "\xEF\xBB\xBF- a\n");
  // A lone 0xE9 is a letter in Latin-1, but in UTF-8 it begins a three-byte sequence, which the
  // newline breaks off.
  put("latin1.yaml", "caf\xE9\n");
  // One byte over the limit of 64 used below; the file of exactly 64 bytes must still be read.
  put("big.yaml", std::string(65, 'x'));
  // Named rather than built inside the table, because a case keeps only a pointer to these
  // characters.
  const std::string fits(64, 'x');
  put("fits.yaml", fits);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "gone.yaml", dir_ / "dangling.yaml");

  struct Case {
    std::string path;
    const char* text;  // null: refused with `error`
    const char* error;
  };
  for (const Case& c : {
           Case{path("profile.yaml"), "basic:\n  profile: red # \xC3\xA9\n", nullptr},
           Case{path("bom.yaml"), "- a\n", nullptr},
           Case{path("fits.yaml"), fits.c_str(), nullptr},
           Case{path("missing.yaml"), nullptr,
                "Could not open missing.yaml: No such file or directory"},
           Case{path("dangling.yaml"), nullptr,
                "Could not open dangling.yaml: No such file or directory"},
           Case{path("latin1.yaml"), nullptr,
                "Could not open latin1.yaml: the file is not UTF-8 text"},
           Case{path("big.yaml"), nullptr,
                "Could not open big.yaml: the file is larger than 64 bytes"},
           Case{path("folder"), nullptr, "Could not open folder: Is a directory"},
           // Says it is empty but is not: the limit holds for what is read, not what the
           // size said.
           Case{"/proc/self/status", nullptr,
                "Could not open status: the file is larger than 64 bytes"},
       }) {
    SCOPED_TRACE(c.path);
    auto text = read_now(c.path, 64);
    if (c.text) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*text, c.text);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), c.error);
    }
  }
  // Sparse: refused from its size, not read.
  std::ofstream(path("huge.yaml")).close();
  // 1 << 32 is 4 GiB, far above the normal limit of 4 MiB, yet it takes almost no disk space. The
  // wide type is needed because an int cannot be shifted by 32.
  fs::resize_file(dir_ / "huge.yaml", std::uintmax_t{1} << 32);
  auto huge = read_now(path("huge.yaml"));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "Could not open huge.yaml: the file is larger than 4 MiB");
}

// Opening a FIFO can block and opening a serial device has side effects: neither is opened,
// for reading or for saving, not even through a link.
TEST_F(TextFileTest, RefusesFifosSocketsAndDevicesWithoutOpeningThem) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "pipe", dir_ / "to-pipe");
  std::vector<std::string> specials = {"pipe", "to-pipe", "socket"};
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("socket");
  // Strictly less, so that at least one zero byte of the cleared address remains after the copied
  // path to end it.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Making a device node needs root, so the device case joins the list only then.
  if (::geteuid() == 0) {  // a node like /dev/null, but one only this test opens
    ASSERT_EQ(::mknod(path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    specials.push_back("device");
  }

  // Non-blocking, so that the read at the end returns at once when nothing was opened. The watches
  // are set before any operation runs. An open through "to-pipe" would be reported too, as it
  // reaches the same pipe; the socket needs no watch, since open() fails on a socket file.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, path("pipe").c_str(), IN_OPEN), 0);
  if (::geteuid() == 0) {
    ASSERT_GE(::inotify_add_watch(watch, path("device").c_str(), IN_OPEN), 0);
  }

  for (const std::string& name : specials) {
    SCOPED_TRACE(name);
    auto text = read_now(path(name));
    ASSERT_FALSE(text);
    // The message names the path as it was given, so for "to-pipe" it is the link and not its
    // target.
    EXPECT_EQ(text.error(), "Could not open " + name + ": not a regular file");
    auto saved = save_now(path(name), "x");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Could not save " + name + ": not a regular file");
  }
  char events[4096];
  // -1 with EAGAIN means the event queue is empty: neither watched file was opened by a read or a
  // save.
  EXPECT_EQ(::read(watch, events, sizeof events), -1) << "a special file was opened";
  EXPECT_EQ(errno, EAGAIN);
  ::close(watch);
  ::close(listener);
}

TEST_F(TextFileTest, SavesANewFileAndReplacesAnOldOneWhole) {
  ASSERT_TRUE(save_now(path("macros.yaml"), "\"1\": []\n"));
  EXPECT_EQ(contents("macros.yaml"), "\"1\": []\n");
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the new file must have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(stat_of(path("macros.yaml")).st_mode & 07777, 0666 & ~mask)
      << "a new file is as private as any other the user makes, no more";

  // Much longer than the new text, so old bytes left after the end would show.
  put("old.yaml", std::string(5000, 'o'));
  ASSERT_TRUE(save_now(path("old.yaml"), "new\n"));
  EXPECT_EQ(contents("old.yaml"), "new\n");

  ASSERT_TRUE(save_now(path("empty.yaml"), ""));
  EXPECT_EQ(contents("empty.yaml"), "");
  // The count also proves that empty.yaml exists, since contents() gives an empty string for a
  // missing file too.
  EXPECT_EQ(entries(), 3u) << "no temporary file is left behind";
}

// A save changes what the file says, not what the file is: its mode, owner, links and
// attributes stay as they were.
TEST_F(TextFileTest, KeepsTheFileItReplacesTheSameFile) {
  put("private.yaml", "old");
  ASSERT_EQ(::chmod(path("private.yaml").c_str(), 0600), 0);

  put("real.yaml", "old");
  fs::create_symlink(dir_ / "real.yaml", dir_ / "link.yaml");
  // The target does not exist yet: saving through this link has to create made.yaml and leave the
  // link alone.
  fs::create_symlink(dir_ / "made.yaml", dir_ / "dangling.yaml");

  put("one.yaml", "old");
  fs::create_hard_link(dir_ / "one.yaml", dir_ / "other.yaml");
  // Taken before the save. Renaming a new file over one.yaml would give it another inode and leave
  // other.yaml with the old text.
  const ino_t shared = stat_of(dir_ / "one.yaml").st_ino;

  // A temporary name made by adding even one character to this one would be too long to create.
  const std::string long_name = std::string(250, 'l') + ".yaml";  // 255 bytes, the most
  put(long_name, "old");

  for (const char* name : {"private.yaml", "link.yaml", "dangling.yaml", "one.yaml"}) {
    auto saved = save_now(path(name), std::string("new ") + name);
    EXPECT_TRUE(saved) << saved.error();
  }
  auto long_saved = save_now(path(long_name), "new long");
  EXPECT_TRUE(long_saved) << long_saved.error();

  EXPECT_EQ(contents("private.yaml"), "new private.yaml");
  EXPECT_EQ(stat_of(dir_ / "private.yaml").st_mode & 07777, 0600u);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.yaml"));
  EXPECT_EQ(contents("real.yaml"), "new link.yaml");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.yaml")) << "the link stays; its file is made";
  EXPECT_EQ(contents("made.yaml"), "new dangling.yaml");
  EXPECT_EQ(contents("other.yaml"), "new one.yaml");
  EXPECT_EQ(stat_of(dir_ / "one.yaml").st_ino, shared);
  EXPECT_EQ(stat_of(dir_ / "other.yaml").st_ino, shared);
  EXPECT_EQ(contents(long_name), "new long");
  // The eight are the private file, the two links and their two targets, the two hard-linked names
  // and the long name.
  EXPECT_EQ(entries(), 8u) << "no temporary file is left behind";
}

TEST_F(TextFileTest, KeepsAnAclAndExtendedAttributes) {
  put("acl.yaml", "old");
  ASSERT_EQ(::chmod(path("acl.yaml").c_str(), 0640), 0);
  // owner rw, user 65534 r, owning group nothing, mask r, others nothing: without the ACL
  // the mode's group bits (the mask) would let the whole group read it.
  struct Entry {
    // Laid out as the kernel expects an ACL attribute: a 4-byte version, then 8 bytes for each
    // entry, here 44 in all. An id of ~0u marks an entry that names no particular user.
    uint16_t tag, perm;
    uint32_t id;
  };
  const struct {
    uint32_t version = 2;
    Entry entries[5] = {
        {0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 0, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  } acl;
  // File systems differ in what they support, so a refusal skips the test. The second call runs
  // only if the first succeeded, which leaves errno from the one that failed.
  if (::setxattr(path("acl.yaml").c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) != 0 ||
      ::setxattr(path("acl.yaml").c_str(), "user.origin", "mine", 4, 0) != 0) {
    GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
  }
  ASSERT_TRUE(save_now(path("acl.yaml"), "new"));
  EXPECT_EQ(contents("acl.yaml"), "new");
  // A null buffer of size 0 asks only for the attribute's length; an ACL that lost its entry for
  // user 65534 would not have all 44 bytes.
  EXPECT_EQ(::getxattr(path("acl.yaml").c_str(), "system.posix_acl_access", nullptr, 0),
            static_cast<ssize_t>(sizeof acl));
  // The attribute is stored as four bytes without a terminator, so the zeroed rest of the buffer
  // ends the string.
  char origin[8] = {};
  EXPECT_EQ(::getxattr(path("acl.yaml").c_str(), "user.origin", origin, sizeof origin), 4);
  EXPECT_STREQ(origin, "mine");
  EXPECT_EQ(entries(), 1u);
}

// Root saving a file another user owns: the file stays theirs, and a set-user-ID bit stays
// on their file rather than landing on one of root's.
TEST_F(TextFileTest, KeepsTheOwnerAndTheModeOfSomeoneElsesFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  put("theirs.yaml", "old");
  ASSERT_EQ(::chown(path("theirs.yaml").c_str(), 65534, 65534), 0);
  // Set after chown, because changing the owner of an executable file clears its set-user-ID and
  // set-group-ID bits. 06750 is both of those bits plus 0750.
  ASSERT_EQ(::chmod(path("theirs.yaml").c_str(), 06750), 0);
  ASSERT_TRUE(save_now(path("theirs.yaml"), "new"));
  EXPECT_EQ(contents("theirs.yaml"), "new");
  const struct stat st = stat_of(dir_ / "theirs.yaml");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 06750u);
}

// A folder that takes no new files, holding a file its owner may write. Root writes into
// any folder, so as root the save runs in a second copy of this test as user 65534
// (nobody), started through setpriv.
TEST_F(TextFileTest, SavesAWritableFileInAFolderThatTakesNoNewFiles) {
  // The variable is set only for the second copy, which saves into the folder prepared by the
  // first and returns. The first copy then checks the result.
  if (const char* locked = std::getenv("TAVRIK_TEST_LOCKED_FOLDER")) {
    // Root would pass without testing anything, so the second copy must really have changed user.
    ASSERT_NE(::geteuid(), 0u);
    auto saved = save_now((fs::path(locked) / "kept.yaml").string(), "new");
    ASSERT_TRUE(saved) << saved.error();
    return;
  }
  put("kept.yaml", "old");
  const ino_t inode = stat_of(dir_ / "kept.yaml").st_ino;
  ASSERT_EQ(::chmod(path("kept.yaml").c_str(), 0644), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(path("kept.yaml").c_str(), 65534, 65534), 0);
  }
  // Done last, once the file is in place. Mode 0555 still lets the owner reach kept.yaml but not
  // create or rename anything beside it, so the save has to write into the existing file.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);

  if (::geteuid() != 0) {
    auto saved = save_now(path("kept.yaml"), "new");
    ASSERT_TRUE(saved) << saved.error();
  } else {
    // Resolved here to a real path: by the time setpriv followed that link itself, it would lead
    // to setpriv.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Limits the second copy to this one test, so it does not run the whole suite again.
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const char* argv[] = {"setpriv",    "--reuid=65534", "--regid=65534", "--clear-groups",
                          self.c_str(), filter.c_str(),  nullptr};
    // g_environ_setenv takes over the copied list and returns the new one, so this process's own
    // environment stays unchanged and one g_strfreev is enough.
    char** env = g_environ_setenv(g_get_environ(), "TAVRIK_TEST_LOCKED_FOLDER", dir_.c_str(), TRUE);
    char* output = nullptr;
    int status = 0;
    GError* error = nullptr;
    // Standard output is captured because GoogleTest prints its failures there. The result only
    // says whether setpriv was started; how it ended is in the status.
    const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), env, G_SPAWN_SEARCH_PATH,
                                  nullptr, nullptr, &output, nullptr, &status, &error);
    g_strfreev(env);
    if (!ran) {
      const std::string why = error->message;
      g_error_free(error);
      GTEST_SKIP() << "setpriv could not run: " << why;
    }
    const std::string said = output ? output : "";
    g_free(output);
    // setpriv ends with 126 or 127 when it cannot run the program, for instance in a build folder
    // closed to that user. A failed test ends with 1 and goes on to the assertion below.
    if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) {
      GTEST_SKIP() << "user 65534 cannot run this test binary: " << said;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  }
  EXPECT_EQ(contents("kept.yaml"), "new");
  // The same inode shows that the file was written in place and not replaced.
  EXPECT_EQ(stat_of(dir_ / "kept.yaml").st_ino, inode);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, AFailedSaveNamesTheFileAndTheReason) {
  fs::create_directory(dir_ / "folder");
  auto onto_folder = save_now(path("folder"), "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error(), "Could not save folder: Is a directory");

  auto nowhere = save_now(path("no/such/dir/out.yaml"), "x");
  ASSERT_FALSE(nowhere);
  // Only the last component is named, not the missing folders before it.
  EXPECT_EQ(nowhere.error(), "Could not save out.yaml: No such file or directory");

  // One byte more than the 255 a file name may have.
  auto too_long = save_now(path(std::string(256, 'l')), "x");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "Could not save " + std::string(256, 'l') + ": File name too long");
  // Only the folder made above remains: none of the failed saves left anything behind.
  EXPECT_EQ(entries(), 1u);
}

TEST(FileDisplayName, IsTheLastPathComponent) {
  EXPECT_EQ(file_display_name("/home/u/tavrik-macros.yaml"), "tavrik-macros.yaml");
  EXPECT_EQ(file_display_name("plain.yaml"), "plain.yaml");
  // A trailing slash is ignored, while the root, which has no other component, keeps its slash.
  EXPECT_EQ(file_display_name("/home/u/dir/"), "dir");
  EXPECT_EQ(file_display_name("/"), "/");
}

TEST(FileRequests, ParseSaveAndOpenAndRefuseTheRest) {
  auto save = parse_file_request(R"({"op":"save","name":"../../etc/tavrik.yaml","text":"a: 1"})");
  ASSERT_TRUE(save) << save.error();
  EXPECT_EQ(save->kind, FileRequest::Kind::kSave);
  EXPECT_EQ(save->suggested_name, "tavrik.yaml") << "a suggestion names no directory";
  EXPECT_EQ(save->text, "a: 1");

  auto open = parse_file_request(R"({"op":"open"})");
  ASSERT_TRUE(open) << open.error();
  EXPECT_EQ(open->kind, FileRequest::Kind::kOpen);

  // In order: not JSON, not an object, an op that is no string, an unknown op, a save without
  // text, one without a name, and one whose name is a number.
  for (const char* bad :
       {"nope", "[]", R"({"op":7})", R"({"op":"delete"})", R"({"op":"save","name":"a.yaml"})",
        R"({"op":"save","text":"x"})", R"({"op":"save","name":1,"text":"x"})"}) {
    SCOPED_TRACE(bad);
    auto request = parse_file_request(bad);
    ASSERT_FALSE(request);
    // Only the start of the message is fixed, so the detail after it may differ from case to case.
    EXPECT_TRUE(request.error().starts_with("Malformed file request")) << request.error();
  }
}

}  // namespace
}  // namespace tavrik::app
