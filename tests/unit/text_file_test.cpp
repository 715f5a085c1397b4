#include "app/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backend/json.h"

namespace tavrik::app {
namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavrik-text-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(TextFileTest, ReadsUtf8TextAndRefusesWhatIsNotAReadableTextFile) {
  put("profile.yaml", "basic:\n  profile: red # \xC3\xA9\n");
  put("bom.yaml", "\xEF\xBB\xBF- a\n");
  put("latin1.yaml", "caf\xE9\n");
  put("big.yaml", std::string(65, 'x'));
  const std::string fits(64, 'x');
  put("fits.yaml", fits);
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");

  struct Case {
    std::string name;
    const char* text;  // null: refused with `error`
    const char* error;
  };
  for (const Case& c : {
           Case{"profile.yaml", "basic:\n  profile: red # \xC3\xA9\n", nullptr},
           Case{"bom.yaml", "- a\n", nullptr},
           Case{"fits.yaml", fits.c_str(), nullptr},
           Case{"missing.yaml", nullptr, "Could not open missing.yaml: No such file or directory"},
           Case{"latin1.yaml", nullptr, "Could not open latin1.yaml: the file is not UTF-8 text"},
           Case{"big.yaml", nullptr, "Could not open big.yaml: the file is larger than 64 bytes"},
           Case{"pipe", nullptr, "Could not open pipe: not a regular file"},
           Case{"folder", nullptr, "Could not open folder: Is a directory"},
       }) {
    SCOPED_TRACE(c.name);
    auto text = read_text_file(path(c.name), 64);
    if (c.text) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*text, c.text);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), c.error);
    }
  }
  put("huge.yaml", std::string(kMaxTextFileBytes + 1, 'x'));
  auto huge = read_text_file(path("huge.yaml"));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "Could not open huge.yaml: the file is larger than 4 MiB");
}

TEST_F(TextFileTest, SavesANewFileAndReplacesAnOldOneWhole) {
  ASSERT_TRUE(write_text_file(path("macros.yaml"), "\"1\": []\n"));
  EXPECT_EQ(contents("macros.yaml"), "\"1\": []\n");

  put("old.yaml", std::string(5000, 'o'));
  fs::permissions(path("old.yaml"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_text_file(path("old.yaml"), "new\n"));
  EXPECT_EQ(contents("old.yaml"), "new\n");
  EXPECT_EQ(fs::status(path("old.yaml")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(write_text_file(path("empty.yaml"), ""));
  EXPECT_EQ(contents("empty.yaml"), "");
  EXPECT_EQ(entries(), 3u) << "no temporary file is left behind";
}

TEST_F(TextFileTest, SavingThroughALinkReplacesTheFileItNames) {
  put("real.yaml", "old");
  fs::create_symlink(dir_ / "real.yaml", dir_ / "link.yaml");
  ASSERT_TRUE(write_text_file(path("link.yaml"), "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.yaml"));
  EXPECT_EQ(contents("real.yaml"), "new");
}

TEST_F(TextFileTest, AFailedSaveNamesTheFileAndLeavesTheOldOneAndNoTemporaryFile) {
  fs::create_directory(dir_ / "folder");
  auto onto_folder = write_text_file(path("folder"), "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error(), "Could not save folder: Is a directory");

  auto nowhere = write_text_file(path("no/such/dir/out.yaml"), "x");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "Could not save out.yaml: No such file or directory");

  if (::geteuid() != 0) {  // root writes anywhere
    put("kept.yaml", "kept");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    auto locked = write_text_file(path("kept.yaml"), "lost");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), "Could not save kept.yaml: Permission denied");
    EXPECT_EQ(contents("kept.yaml"), "kept");
  }
  EXPECT_EQ(entries(), 1u + (::geteuid() != 0));
}

TEST(FileDisplayName, IsTheLastPathComponent) {
  EXPECT_EQ(file_display_name("/home/u/tavrik-macros.yaml"), "tavrik-macros.yaml");
  EXPECT_EQ(file_display_name("plain.yaml"), "plain.yaml");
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

  for (const char* bad :
       {"nope", "[]", R"({"op":7})", R"({"op":"delete"})", R"({"op":"save","name":"a.yaml"})",
        R"({"op":"save","text":"x"})", R"({"op":"save","name":1,"text":"x"})"}) {
    SCOPED_TRACE(bad);
    auto request = parse_file_request(bad);
    ASSERT_FALSE(request);
    EXPECT_TRUE(request.error().starts_with("Malformed file request")) << request.error();
  }
}

}  // namespace
}  // namespace tavrik::app
