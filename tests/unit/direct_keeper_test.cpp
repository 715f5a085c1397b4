// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/direct_keeper.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "app/app_profiles_service.h"
#include "test_support.h"

namespace tavrik::app {
namespace {

using testing::SimulatedSetup;

// Codes of the commands that write (a read's id has bit 7 set).
size_t writes_sent(const SimulatedSetup& setup, size_t from = 0) {
  size_t writes = 0;
  const auto codes = setup.commands_sent();
  for (size_t i = from; i < codes.size(); ++i) {
    if (!(codes[i] & 0x80)) ++writes;
  }
  return writes;
}

// What the simulated mouse holds for profile `n`, apart from its number.
Json profile_json(SimulatedSetup& setup, int n) {
  Json profile = sim::state_to_json(setup.mouse->state())["profiles"][n];
  profile.erase("number");
  return profile;
}

class DirectKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavrik-keeper-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir_ = pattern;
    auto& red = setup_.mouse->state().profiles[2];
    red.dpi_x = 1600;
    red.dpi_y = 1700;
    red.polling_rate_ms = 4;
    red.buttons[{0x01, 0}] = {0x02, 2, {0x03, 0x04}};
    red.led[1].brightness = 11;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  SavedDirectFiles files() const { return SavedDirectFiles(dir_); }
  std::string saved_path() { return files().path(setup_.mouse->state().serial); }

  SimulatedSetup setup_;
  std::string dir_;
};

TEST_F(DirectKeeperTest, HoldsAStoredProfileAndPutsDirectBackByteForByte) {
  const Json own = profile_json(setup_, 0);
  DirectKeeper keeper(files());
  auto held = keeper.hold(setup_.state, std::string("red"));
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ((*held)["held"], "red");
  EXPECT_TRUE(g_file_test(saved_path().c_str(), G_FILE_TEST_EXISTS));
  // Direct now behaves as red in everything an export covers.
  Json as_red = profile_json(setup_, 0), red = profile_json(setup_, 2);
  EXPECT_EQ(as_red, red) << as_red.dump() << "\n" << red.dump();
  // Only what differed was written: polling rate, sensitivity, one button, one brightness.
  EXPECT_EQ((*held)["writes"], 4);

  const size_t before = setup_.commands_sent().size();
  auto back = keeper.hold(setup_.state, std::nullopt);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(profile_json(setup_, 0), own);
  EXPECT_EQ((*back)["writes"], 4);
  EXPECT_EQ(writes_sent(setup_, before), 4u);
  EXPECT_FALSE(keeper.holding());
  EXPECT_FALSE(g_file_test(saved_path().c_str(), G_FILE_TEST_EXISTS));
  // Nothing held: putting back again sends nothing.
  const size_t after = setup_.commands_sent().size();
  ASSERT_TRUE(keeper.hold(setup_.state, std::nullopt));
  EXPECT_EQ(setup_.commands_sent().size(), after);

  // Applied again, nothing is read again but the serial: the writes and their read-backs.
  held = keeper.hold(setup_.state, std::string("red"));
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(profile_json(setup_, 0), profile_json(setup_, 2));
  EXPECT_EQ(writes_sent(setup_, after), 4u);
  EXPECT_LE(setup_.commands_sent().size() - after, 7u);
  // Once something else may have changed the mouse, both are read again.
  keeper.forget_cache();
  const size_t reread = setup_.commands_sent().size();
  ASSERT_TRUE(keeper.hold(setup_.state, std::nullopt));
  EXPECT_EQ(profile_json(setup_, 0), own);
  EXPECT_GT(setup_.commands_sent().size() - reread, 26u);
}

TEST_F(DirectKeeperTest, FromOneStoredProfileToAnotherDirectsOwnStaysSaved) {
  const Json own = profile_json(setup_, 0);
  setup_.mouse->state().profiles[3].dpi_x = 400;  // green
  DirectKeeper keeper(files());
  ASSERT_TRUE(keeper.hold(setup_.state, std::string("red")));
  ASSERT_TRUE(keeper.hold(setup_.state, std::string("green")));
  EXPECT_EQ(profile_json(setup_, 0), profile_json(setup_, 3));
  ASSERT_TRUE(keeper.hold(setup_.state, std::nullopt));
  EXPECT_EQ(profile_json(setup_, 0), own);
}

TEST_F(DirectKeeperTest, ARunThatEndedHoldingIsPutBackAtTheNextConnectionToThatMouse) {
  const Json own = profile_json(setup_, 0);
  {
    DirectKeeper crashed(files());
    ASSERT_TRUE(crashed.hold(setup_.state, std::string("red")));
  }  // gone without putting back, as in a crash or an unplug
  ASSERT_NE(profile_json(setup_, 0), own);

  // Another mouse: its direct is not touched and the saved copy stays for the first.
  SimulatedSetup other;
  other.mouse->state().serial = "OTHER-SERIAL";
  const Json others = profile_json(other, 0);
  DirectKeeper next(files());
  auto recovered = next.recover(other.state);
  ASSERT_TRUE(recovered) << recovered.error();
  EXPECT_FALSE(*recovered);
  EXPECT_EQ(profile_json(other, 0), others);
  EXPECT_TRUE(g_file_test(saved_path().c_str(), G_FILE_TEST_EXISTS));

  recovered = next.recover(setup_.state);
  ASSERT_TRUE(recovered) << recovered.error();
  EXPECT_TRUE(*recovered);
  EXPECT_EQ(profile_json(setup_, 0), own);
  EXPECT_FALSE(g_file_test(saved_path().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(DirectKeeperTest, NothingChangesWhenDirectsOwnCannotBeSaved) {
  const Json own = profile_json(setup_, 0);
  // A file where the directory should be.
  ASSERT_TRUE(g_file_set_contents((dir_ + "/tavrik").c_str(), "", 0, nullptr));
  DirectKeeper keeper(files());
  auto held = keeper.hold(setup_.state, std::string("red"));
  ASSERT_FALSE(held);
  EXPECT_NE(held.error().find("Could not create"), std::string::npos) << held.error();
  EXPECT_EQ(profile_json(setup_, 0), own);
  EXPECT_FALSE(keeper.holding());
}

// The service's commands and its guard around every command, with the main loop's tasks
// run by hand.
TEST_F(DirectKeeperTest, AChangeFromAClientWhileARuleHoldsLandsOnDirectAndIsKept) {
  std::deque<std::function<void()>> posted;
  AppProfiles profiles(desktop::RulesFile(dir_), files(), "io.github.tavrik.Tavrik",
                       [&](std::function<void()> task) { posted.push_back(std::move(task)); });
  const CommandTable table = profiles.with_commands(command_table());
  auto run = [&](std::string_view name, const Json& args) {
    profiles.before_command(setup_.state, name);
    auto answer = table.dispatch(setup_.state, name, args);
    profiles.after_command(setup_.state, name, answer);
    return answer;
  };
  const Json own = profile_json(setup_, 0);
  ASSERT_TRUE(run(kFollowCommand, {{"profile", "red"}}));
  ASSERT_EQ(profile_json(setup_, 0), profile_json(setup_, 2));

  // tavrikctl sets direct's polling rate while red is applied: direct's own comes back
  // first, then the change lands on it.
  auto changed = run("set_polling_rate", {{"profile", "direct"}, {"pollingRateMs", 8}});
  ASSERT_TRUE(changed) << changed.error();
  Json expected = own;
  expected["pollingRateMs"] = 8;
  EXPECT_EQ(profile_json(setup_, 0), expected);

  // The rule applies again later and is left again: the change is still there.
  ASSERT_TRUE(run(kFollowCommand, {{"profile", "red"}}));
  ASSERT_TRUE(run(kFollowCommand, {{"profile", nullptr}}));
  EXPECT_EQ(profile_json(setup_, 0), expected);

  // A read changes nothing and puts nothing back.
  ASSERT_TRUE(run(kFollowCommand, {{"profile", "red"}}));
  ASSERT_TRUE(run("get_led_state", {{"profile", "direct"}}));
  EXPECT_EQ(profile_json(setup_, 0), profile_json(setup_, 2));
  profiles.before_exit(setup_.state);
  EXPECT_EQ(profile_json(setup_, 0), expected);
}

TEST_F(DirectKeeperTest, ThePanelsCommandsKeepTheRulesFileAndRefuseWhatNoRuleCanBe) {
  AppProfiles profiles(desktop::RulesFile(dir_), files(), "io.github.tavrik.Tavrik",
                       [](std::function<void()>) {});
  const CommandTable table = profiles.with_commands(command_table());
  auto set = table.dispatch(setup_.state, "set_app_profile",
                            {{"app", "steam"}, {"profile", "red"}, {"name", "Steam"}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ((*set)["rules"], Json::parse(R"([{"app":"steam","name":"Steam","profile":"red"}])"));
  // The same application in another case replaces its rule.
  set = table.dispatch(setup_.state, "set_app_profile", {{"app", "Steam"}, {"profile", "blue"}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ((*set)["rules"], Json::parse(R"([{"app":"steam","name":"Steam","profile":"blue"}])"));
  EXPECT_EQ(desktop::RulesFile(dir_).load().rules.rules.size(), 1u);

  const struct {
    const char* command;
    Json args;
    const char* error;
  } refused[] = {
      {"set_app_profile",
       {{"app", "steam"}, {"profile", "direct"}},
       "Unsupported profile 'direct' for a rule (white, red, green, blue or cyan)"},
      {"set_app_profile",
       {{"app", "IO.github.tavrik.Tavrik"}, {"profile", "red"}},
       "tavrik's own window follows no rule: what is set there is direct itself"},
      {"set_app_profile",
       {{"app", ""}, {"profile", "red"}},
       "An application id is 1 to 255 characters without control characters"},
      {"set_app_profile",
       {{"profile", "red"}},
       "Missing argument 'app' for command 'set_app_profile'"},
      {"remove_app_profile", {{"app", "firefox"}}, "No rule for 'firefox'"},
      {"set_app_profiles_paused",
       {{"paused", "yes"}},
       "Argument 'paused' for command 'set_app_profiles_paused' must be true or false"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.command);
    auto answer = table.dispatch(setup_.state, r.command, r.args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), r.error);
  }

  auto paused = table.dispatch(setup_.state, "set_app_profiles_paused", {{"paused", true}});
  ASSERT_TRUE(paused) << paused.error();
  EXPECT_EQ((*paused)["paused"], true);
  ASSERT_TRUE(table.dispatch(setup_.state, "remove_app_profile", {{"app", "STEAM"}}));

  // A file a person broke is reported and never written over.
  const std::string path = desktop::RulesFile(dir_).path();
  const std::string broken = "rules:\n  - app: steam\n    profile: mauve\n";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), broken.c_str(), -1, nullptr));
  auto got = table.dispatch(setup_.state, "get_app_profiles", Json::object());
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["problem"], path +
                                   ", line 3: unknown profile 'mauve' (a rule names white, "
                                   "red, green, blue or cyan)");
  EXPECT_EQ((*got)["rules"], Json::array());
  set = table.dispatch(setup_.state, "set_app_profile", {{"app", "steam"}, {"profile", "red"}});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().rfind("The rules file is refused until it is mended: ", 0), 0u);
  g_autofree gchar* kept = nullptr;
  ASSERT_TRUE(g_file_get_contents(path.c_str(), &kept, nullptr, nullptr));
  EXPECT_EQ(std::string(kept), broken);
}

}  // namespace
}  // namespace tavrik::app
