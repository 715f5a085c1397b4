// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/rules_file.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tavrik::desktop {
namespace {

// The sample mixes block style, comments and a flow mapping, so both spellings of a rule have to
// end up as the same kind of AppRule. The second rule gives no name, which is read as an empty
// string and not as an error.
TEST(RulesFile, ReadsAPersonsFile) {
  auto rules = parse_rules(R"(# mine
paused: false
rules:
  - app: steam        # the Steam client
    name: Steam
    profile: red
  - {app: "org.gnome.Calculator", profile: cyan}
)");
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_FALSE(rules->paused);
  ASSERT_EQ(rules->rules.size(), 2u);
  EXPECT_EQ(rules->rules[0], (AppRule{"steam", "Steam", "red"}));
  EXPECT_EQ(rules->rules[1], (AppRule{"org.gnome.Calculator", "", "cyan"}));
  // An empty text and a rules key without a value are both accepted as no rules, so a file with
  // nothing filled in does not count as broken.
  EXPECT_TRUE(parse_rules("")->rules.empty());
  EXPECT_TRUE(parse_rules("rules:\n")->rules.empty());
}

TEST(RulesFile, WritesWhatItReadsBack) {
  // Written bare, true and 123 would read back as a boolean and a number, and the colon and hash
  // as YAML syntax, so equality after the round trip shows that the writer quotes where it must.
  AppRules rules{true,
                 {{"steam", "Steam", "red"},
                  {"true", "", "white"},
                  {"123", "quote \" and: colon # hash", "blue"},
                  {"Ünïcode.app", "名前", "green"}}};
  const std::string text = write_rules(rules);
  auto back = parse_rules(text);
  ASSERT_TRUE(back) << back.error() << "\n" << text;
  EXPECT_EQ(*back, rules);
  EXPECT_EQ(*parse_rules(write_rules(AppRules{})), AppRules{});
}

TEST(RulesFile, RefusesHostileAndBrokenFilesWithTheLineAndReason) {
  // The brackets balance, so it is the depth that has to be reported and not a syntax error.
  std::string nested = "rules:\n  - app: " + std::string(200, '[') + std::string(200, ']') + "\n";
  std::string many = "rules:\n";
  // i runs from 0 to 256 inclusive, which makes 257 rules, one over the limit. The ids all differ,
  // so the duplicate check cannot be what refuses the list.
  for (int i = 0; i <= 256; ++i) many += "  - {app: a" + std::to_string(i) + ", profile: red}\n";
  // Ids that differ only in case count as duplicates (steam, Steam), while a profile name must
  // match in case (RED is unknown). The NUL case passes its length of 11 because a plain literal
  // would end at the NUL.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"rules:\n  - app: &a steam\n    profile: red\n  - app: *a\n    profile: blue\n",
       "line 2: anchors are not allowed"},
      {"a: &x [1]\nb: *x\n", "line 1: anchors are not allowed"},
      {"rules: *undefined\n", "line 1: "},
      {std::string(kMaxRulesFileBytes + 1, '#'), "line 1: the file is larger than 64 KiB"},
      {many, "line 2: more than 256 rules"},
      {nested, "line 2: nested deeper than a rules file is"},
      {"rules:\n  - app: steam\n    profile: direct\n",
       "line 3: unknown profile 'direct' (a rule names white, red, green, blue or cyan)"},
      {"rules:\n  - app: steam\n    profile: RED\n", "line 3: unknown profile 'RED'"},
      {"rules:\n  - app: steam\n    profile: red\n  - app: Steam\n    profile: blue\n",
       "line 4: a second rule for 'Steam'"},
      {"rules:\n  - app: [steam]\n    profile: red\n", "line 2: 'app' must be a text"},
      {"rules:\n  - app: steam\n", "line 2: a rule needs 'profile'"},
      {"rules:\n  - profile: red\n", "line 2: a rule needs 'app'"},
      {"rules:\n  - steam\n", "line 2: each rule must be a mapping"},
      {"rules: steam\n", "line 1: 'rules' must be a list of rules"},
      {"paused: maybe\n", "line 1: 'paused' must be true or false"},
      {"paused: \"true\"\n", "line 1: 'paused' must be true or false"},
      {"rule:\n  - app: steam\n", "line 1: unknown key 'rule'"},
      {"rules: []\nrules: []\n", "line 2: 'rules' given twice"},
      {"rules:\n  - app: steam\n    profile: red\n    app: x\n", "line 4: 'app' given twice"},
      {"version: 2\n", "line 1: 'version' must be 1"},
      {"- app: steam\n", "line 1: the file must be a mapping"},
      {"rules: []\n---\nrules: []\n", "line 1: the file holds more than one document"},
      {"rules:\n  - app: \"\"\n    profile: red\n", "line 2: 'app' must be an application id"},
      {"rules:\n  - app: \"a\\tb\"\n    profile: red\n", "line 2: 'app' must be an application id"},
      {"rules:\n  - app: " + std::string(256, 'x') + "\n    profile: red\n",
       "line 2: 'app' must be an application id"},
      {"rules: [\n", "line 2: "},
      {"rules:\n\t- app: steam\n", "line 2: "},
      {std::string("rules: []\0\n", 11), "line 1: the file holds a NUL character"},
      {"rules:\n  - app: steam\n    name: S\x8dteam\n    profile: red\n",
       "line 3: the file is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 120));
    auto rules = parse_rules(c.text);
    ASSERT_FALSE(rules);
    EXPECT_EQ(rules.error().substr(0, c.error.size()), c.error) << rules.error();
  }
}

class RulesFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavrik-rules-XXXXXX";
    // The name is filled in within the array itself, so the pattern must be writable and dir_ can
    // be copied from it only afterwards.
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Removed from the inside out, as g_rmdir takes only empty directories.
    std::remove((dir_ + "/tavrik/app-profiles.yaml").c_str());
    g_rmdir((dir_ + "/tavrik").c_str());
    g_rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(RulesFileOnDisk, SavesPrivatelyAndLoadsBackAndReportsABrokenFile) {
  RulesFile file(dir_);
  EXPECT_EQ(file.path(), dir_ + "/tavrik/app-profiles.yaml");
  auto missing = file.load();
  EXPECT_TRUE(missing.problem.empty());
  EXPECT_TRUE(missing.rules.rules.empty());

  const AppRules rules{false, {{"steam", "Steam", "red"}}};
  // SetUp makes only dir_, so the save depends on RulesFile providing the tavrik directory under
  // it.
  ASSERT_TRUE(file.save(rules));
  struct stat info {};
  ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(file.load().rules, rules);

  std::ofstream(file.path()) << "rules:\n  - app: steam\n    profile: magenta\n";
  auto broken = file.load();
  EXPECT_TRUE(broken.rules.rules.empty());  // off until mended
  EXPECT_EQ(broken.problem, file.path() +
                                ", line 3: unknown profile 'magenta' (a rule names "
                                "white, red, green, blue or cyan)");
}

}  // namespace
}  // namespace tavrik::desktop
