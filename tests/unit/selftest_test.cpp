// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/selftest.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "test_support.h"

namespace tavrik {
namespace {

using testing::FakeClock;
using testing::SimulatedSetup;

// A directory for backups, removed afterwards.
struct BackupDir {
  BackupDir() {
    std::string pattern = ::testing::TempDir() + "tavrik-backups-XXXXXX";
    // mkdtemp replaces the X characters inside the string's own buffer, so path is taken from the
    // pattern only after the call. A failure throws because gtest's ASSERT macros cannot be used
    // in a constructor.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  // Takes the backup files along with the directory, so whatever a report's backupPath points to
  // has to be read while this object is still in scope.
  ~BackupDir() { std::filesystem::remove_all(path); }
  std::string path;
};

// The simulated mouse's whole state but for its flash counters, which a macro written and
// deleted again moves, as on a real mouse.
Json mouse_state(SimulatedSetup& setup) {
  Json state = sim::state_to_json(setup.mouse->state());
  state.erase("flash");
  return state;
}

// Turns the write pass on and sends its backup to the test's own directory. The path is copied as
// text, so the caller must keep dir alive for as long as the backup is needed.
SelfTestOptions write_options(const BackupDir& dir) {
  SelfTestOptions options;
  options.write = true;
  options.backup_dir = dir.path;
  return options;
}

std::vector<std::string> verdicts(const SelfTestReport& report) {
  std::vector<std::string> out;
  for (const auto& c : report.checks) out.push_back(c.capability + ": " + c.verdict);
  return out;
}

// A descriptor on the simulated mouse whose sends of one command fail, from its `first`-th
// send (counted from 1) for `count` sends, with EIO.
class FailingSends final : public ReportChannel {
 public:
  // The inner channel is opened on the same shared mouse, so the sends that do get through change
  // the state the test sees in setup.mouse.
  FailingSends(std::shared_ptr<sim::SimulatedMouse> mouse, uint16_t command, int first, int count)
      : inner_(std::move(mouse)), command_(command), first_(first), count_(count) {}
  int send_feature(FeatureBuffer& buffer) override {
    // The command is the big-endian pair at bytes 7 and 8 of the buffer: 0x00 followed by 0x0E is
    // command 0x000E. Sends of other commands are neither counted nor failed.
    if ((buffer[1 + 6] << 8 | buffer[1 + 7]) == command_) {
      ++seen_;
      // With first 2 and count 2, send 1 passes, sends 2 and 3 fail, and send 4 passes again. A
      // failed send returns before the inner channel, so the simulated mouse never sees it.
      if (seen_ >= first_ && seen_ < first_ + count_) return EIO;
    }
    return inner_.send_feature(buffer);
  }
  int get_feature(FeatureBuffer& buffer) override { return inner_.get_feature(buffer); }

 private:
  sim::SimChannel inner_;
  uint16_t command_;
  int first_;
  int count_;
  int seen_ = 0;
};

TEST(SelfTest, TheReadPassReadsEverythingOnEveryModel) {
  for (uint16_t model : {0x0099, 0x00AA, 0x00AB}) {
    SCOPED_TRACE(model);
    SimulatedSetup setup(model);
    const Json before = mouse_state(setup);
    auto report = run_self_test(setup.state, SelfTestOptions{});
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->passed) << Json(*report).dump(1);
    EXPECT_FALSE(report->write);
    // Device-wide reads once; per profile (direct and the stored white, red, green) its
    // state, lighting, button left on both layers and the whole configuration.
    EXPECT_EQ(report->checks.size(), 1u + 3 + 1 + 1 + 4 * 4 + 3);
    // Every read was made: "passed" would also let a skipped check through.
    for (const auto& line : verdicts(*report)) EXPECT_TRUE(line.ends_with(": ok")) << line;
    EXPECT_EQ(report->checks[0].capability, "Device state (direct)");
    EXPECT_EQ(report->checks[0].command, "refresh_device_state");
    EXPECT_GT(report->checks[0].timeMs, 0u);  // every exchange waits before its first read
    const auto& battery = report->checks[2];
    EXPECT_EQ(battery.capability, "Battery");
    // Only model 0x0099 has a fixed text here. For the other two the detail is compared with
    // itself, so any battery text is accepted.
    EXPECT_EQ(battery.detail, model == 0x0099 ? "the mouse reports no battery" : battery.detail);
    // The whole-configuration reads come after the per-profile ones, and green is the last of the
    // stored profiles, so this also pins the order of the checks.
    EXPECT_EQ(report->checks.back().capability, "Whole configuration (green)");
    EXPECT_EQ(mouse_state(setup), before);  // nothing written
  }
}

TEST(SelfTest, AReadTheMouseRefusesIsReportedWithItsStatusAndTheRestGoesOn) {
  SimulatedSetup setup;
  // Both checks that read the lighting of a profile run into this one command, the lighting check
  // itself and the whole configuration. Status 0x05 has to come out as the verdict unsupported,
  // with its text as the detail.
  setup.mouse->inject(sim::Fault{0x0F82, sim::Fault::Kind::kStatus, 0x05, 1000});
  auto report = run_self_test(setup.state, SelfTestOptions{});
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->passed);
  std::map<std::string, std::string> by_capability;
  // Looking checks up by name keeps the test free of their order. A check that was never made
  // gives an empty string from operator[], which fails the comparisons below.
  for (const auto& c : report->checks) by_capability[c.capability] = c.verdict + " " + c.detail;
  EXPECT_EQ(by_capability["Lighting (red)"], "unsupported Device does not support this command");
  EXPECT_EQ(by_capability["Whole configuration (red)"],
            "unsupported Device does not support this command");
  // The same profile's button read comes through although its lighting was refused, so one refusal
  // does not end the pass. Only the verdict is compared; the space shows that it ends there.
  EXPECT_EQ(by_capability["Button left (red)"].substr(0, 3), "ok ");
}

// A macro write that fails says what it did about the id first; a mouse that does not
// take macros is still reported as not supporting them.
TEST(SelfTest, AMouseThatTakesNoMacrosIsReportedAsUnsupported) {
  SimulatedSetup setup;
  BackupDir dir;
  setup.mouse->inject(sim::Fault{0x0608, sim::Fault::Kind::kStatus, 0x05, 1000});
  auto report = run_self_test(setup.state, write_options(dir));
  ASSERT_TRUE(report) << report.error();
  // Searched by prefix, because the capability's name ends with the macro id the run picked.
  const auto macro = std::find_if(report->checks.begin(), report->checks.end(), [](const auto& c) {
    return c.capability.starts_with("Macro at unused id");
  });
  ASSERT_NE(macro, report->checks.end());
  EXPECT_EQ(macro->verdict, "unsupported");
  // The detail tells which step failed, while the verdict still comes from the mouse's status. The
  // text is compared up to the macro id, which is left open.
  EXPECT_TRUE(macro->detail.starts_with("Writing it failed: Could not write macro 0x"))
      << macro->detail;
}

TEST(SelfTest, TheWritePassPutsEverythingBackOnEveryModel) {
  for (uint16_t model : {0x0099, 0x00AA, 0x00AB}) {
    SCOPED_TRACE(model);
    SimulatedSetup setup(model);
    BackupDir dir;
    const Json before = mouse_state(setup);
    auto report = run_self_test(setup.state, write_options(dir));
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->passed) << Json(*report).dump(1);
    // Compares the mouse's own state before and after, so the proof does not rest on what the
    // report says about itself.
    EXPECT_EQ(mouse_state(setup), before);
    EXPECT_TRUE(report->leftChanged.empty());

    // What it wrote, in order, each with the value it wrote and read back.
    std::vector<std::string> written;
    // Goes true at the backup check and stays true, so the checks of the read pass are left out
    // and the backup becomes written[0].
    bool in_write_pass = false;
    for (const auto& c : report->checks) {
      in_write_pass = in_write_pass || c.capability == "Backup before writing";
      if (in_write_pass) written.push_back(c.capability + " = " + c.detail);
    }
    // Twenty entries: the backup at 0, groups of five and nine at 1 to 5 and 6 to 14, the lift-off
    // mode at 15, two buttons at 16 and 17, the macro at 18 and the closing check at 19. This is
    // an ASSERT because the fixed indexes below would run past the end of a shorter list.
    ASSERT_EQ(written.size(), 1u + 5 + 9 + 1 + 2 + 1 + 1);
    EXPECT_EQ(written[2], "Polling rate (direct) = 1 ms -> 2 ms -> 1 ms");
    // Each detail reads old value, test value, value after the restore. Here stage 2, the active
    // one, keeps its 800 while the other four stages each go up by 100.
    EXPECT_EQ(written[1],
              "DPI stages (direct) = 400/800/1600/3200/6400 (stage 2) -> "
              "500/800/1700/3300/6500 (stage 2) -> 400/800/1600/3200/6400 (stage 2)");
    EXPECT_EQ(written[15], "Lift-off mode = sym_2 -> sym_1 -> sym_2");
    EXPECT_EQ(written[17],
              "Button wheel_right, Hypershift (direct) = disabled -> keyboard "
              "{\"key\":104,\"modifier\":[]} -> disabled");
    // The simulated mouse already holds macro 1, as macroIds in the backup shows, so the test
    // macro goes to id 2 and the user's own is left alone.
    EXPECT_EQ(written[18],
              "Macro at unused id 2 = Written, read back and deleted; the macro "
              "ids are as before");
    // The 22 characters are the capability and the separator; the detail after them is left open.
    EXPECT_EQ(written.back().substr(0, 22), "Everything put back = ");

    // The backup: the user's alone, holding what the pass touched.
    ASSERT_TRUE(report->backupPath);
    struct stat st;
    ASSERT_EQ(::stat(report->backupPath->c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const Json backup = Json::parse(std::ifstream(*report->backupPath));
    EXPECT_EQ(backup["kind"], "tavrik self-test backup");
    EXPECT_EQ(backup["profile"], "direct");
    EXPECT_EQ(backup["bundle"]["buttonMappings"].size(), 26u);
    EXPECT_EQ(backup["macroIds"], Json::array({1}));
    EXPECT_EQ(backup["testMacroId"], 2);
    // The command names the very backup this run wrote, so it can be run as it stands.
    EXPECT_EQ(report->restoreCommand,
              "tavrikctl --device /dev/hidraw7 selftest --restore " + *report->backupPath);
  }
}

TEST(SelfTest, StoppedWhileASettingIsChangedItPutsItBackFirst) {
  SimulatedSetup setup;
  BackupDir dir;
  const Json before = mouse_state(setup);
  std::stop_source stop;
  // The app closes (or SIGTERM comes) just after the test value reached the mouse.
  setup.clock.on_sleep = [&] {
    // The rate is 2 only between the test write and the restore, so the stop arrives in exactly
    // that gap. The hook may run again while the rate is still 2; a further request_stop changes
    // nothing.
    if (setup.mouse->state().profiles[0].polling_rate_ms == 2) stop.request_stop();
  };
  // This has to be a named variable: an unnamed one would be destroyed at the end of the line,
  // before the self-test runs.
  const StopTokenScope scope(setup.state, stop.get_token());
  auto report = run_self_test(setup.state, write_options(dir));
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_TRUE(report->stopped);
  // A stopped run does not count as passed even though nothing is left changed, since part of the
  // checks were not made.
  EXPECT_FALSE(report->passed);
  EXPECT_TRUE(report->leftChanged.empty());
  EXPECT_EQ(mouse_state(setup), before);
  // The last check tells where the run ended and the one before it is the setting that was
  // interrupted. With fewer than two checks the unsigned subtraction below would wrap around.
  ASSERT_GE(report->checks.size(), 2u);
  const auto& polling = report->checks[report->checks.size() - 2];
  EXPECT_EQ(polling.capability, "Polling rate (direct)");
  EXPECT_EQ(polling.verdict, "stopped");
  EXPECT_EQ(report->checks.back().detail, "Asked to stop before Scroll mode (direct)");
  // Nothing was sent after the restore and its read-back.
  EXPECT_EQ(setup.mouse->requests().back().command, 0x0486);
}

TEST(SelfTest, ARestoreThatFailsSaysWhatIsLeftAndTheBackupPutsItBack) {
  SimulatedSetup setup;
  BackupDir dir;
  const Json before = mouse_state(setup);
  {
    // The polling rate's test write goes through; both tries to put it back fail.
    auto guard = setup.state.device_mutex().lock();
    // This device talks through FailingSends with first 2 and count 2: send 1 of command 0x000E is
    // the test write and passes, sends 2 and 3 are the two tries to put the rate back and fail.
    // The slot is replaced under the device mutex, and the enclosing block releases it before the
    // self-test starts.
    setup.state.device_slot().emplace(testing::sim_summary(), setup.state.debug_log(),
                                      std::make_unique<FailingSends>(setup.mouse, 0x000E, 2, 2),
                                      setup.clock);
  }
  auto report = run_self_test(setup.state, write_options(dir));
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->passed);
  ASSERT_TRUE(report->backupPath);
  const std::string restore =
      "tavrikctl --device /dev/hidraw7 selftest --restore " + *report->backupPath;
  // One failed setting gives two entries: the setting itself, with the value it has and the one it
  // had, and then the part of the configuration that differs from the backup in the final
  // comparison.
  ASSERT_EQ(report->leftChanged.size(), 2u);
  EXPECT_EQ(report->leftChanged[0].what,
            "Polling rate (direct) is left changed: pollingRateMs 2 (was 1)");
  // The fix offers the narrow repair first, a single call with the old value 1, and then the
  // restore of everything.
  EXPECT_EQ(report->leftChanged[0].fix,
            "tavrikctl --device /dev/hidraw7 call set_polling_rate "
            "'{\"profile\":\"direct\",\"pollingRateMs\":1}'\n"
            "or put back everything from the backup: " +
                restore);
  EXPECT_EQ(report->leftChanged[1].what, "Differs from the backup: profile basic");
  EXPECT_EQ(report->leftChanged[1].fix, restore);
  std::string polling_detail;
  for (const auto& c : report->checks) {
    if (c.capability == "Polling rate (direct)") polling_detail = c.verdict + ": " + c.detail;
  }
  // Both tries failed for the same reason, so the expected detail holds this text twice. It is
  // built with system_error_text so that it follows the system's own wording for EIO.
  const std::string eio = "Failed to send feature report: " + system_error_text(EIO);
  EXPECT_EQ(polling_detail, "fail: putting it back failed twice: " + eio + "; " + eio +
                                "; left changed: pollingRateMs 2 (was 1)");
  EXPECT_EQ(setup.mouse->state().profiles[0].polling_rate_ms, 2);

  // The fix it gives works.
  auto restored = restore_self_test_backup(setup.state, *report->backupPath);
  // The restore goes through the same failing channel, but its two failures are used up by now, so
  // the next send of the command reaches the mouse.
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_TRUE(restored->passed) << Json(*restored).dump(1);
  EXPECT_EQ(mouse_state(setup), before);
}

TEST(SelfTest, WithoutAMachineTheBackupStaysInMemory) {
  SimulatedSetup setup;  // a platform without a machine to look at, as the demo's
  // The write pass runs and passes without a folder to keep its backup in. With no file there is
  // no path to report and no restore command to offer.
  auto report = setup.call("run_self_test", {{"write", true}});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["passed"], true);
  EXPECT_EQ((*report)["backupPath"], nullptr);
  EXPECT_EQ((*report)["restoreCommand"], nullptr);
}

TEST(SelfTest, RefusesWhatItCannotUse) {
  FakeClock clock;
  AppState unconnected(testing::isolated_platform(clock));
  auto answer = command_table().dispatch(unconnected, "run_self_test", {{"write", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No device is connected");

  SimulatedSetup setup;
  BackupDir dir;
  const std::string not_backup = dir.path + "/other.json";
  std::ofstream(not_backup) << R"({"kind":"something else"})";
  const std::string odd_device = dir.path + "/device.json";
  // The kind is right and the parts around it are present, so this file gets past the check that
  // refuses the other one and fails on the value of device.
  std::ofstream(odd_device) << R"({"kind":"tavrik self-test backup","profile":"direct",)"
                            << R"("bundle":{},"sensor":{},"macros":[],"device":5})";
  // A directory is reported as not being a backup, while a missing file gets the system's reason
  // for the failed open.
  for (const auto& [path, error] : std::vector<std::pair<std::string, std::string>>{
           {not_backup, not_backup + " is not a tavrik self-test backup"},
           {odd_device, odd_device + " holds a value no mouse takes, so nothing was put back: "
                                     "device: must be an object"},
           {dir.path, dir.path + " is not a tavrik self-test backup"},
           {dir.path + "/missing.json",
            "Could not open " + dir.path + "/missing.json: " + system_error_text(ENOENT)}}) {
    auto restored = setup.call("restore_self_test_backup", {{"path", path}});
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), error);
  }
  // None of the four refusals sent anything: the mouse has had no request since the setup was
  // made.
  EXPECT_TRUE(setup.mouse->requests().empty());
}

// A backup is read back as a file that may have been changed since: a value no table holds
// is refused, naming its field, before anything reaches the mouse.
TEST(SelfTest, ARestoreRefusesATamperedBackupNamingTheField) {
  SimulatedSetup setup;
  BackupDir dir;
  auto report = run_self_test(setup.state, write_options(dir));
  ASSERT_TRUE(report && report->backupPath);
  // The intact backup is kept in memory and each case changes a copy of it, so a refusal can come
  // only from the one value changed.
  const Json good = Json::parse(std::ifstream(*report->backupPath));
  struct Case {
    std::string pointer;  // the JSON pointer of the value changed
    Json value;
    std::string error;  // what follows the file's name and the words all refusals share
  };
  // The errors write the pointer's path with dots and brackets, and array indexes stay counted
  // from 0: /bundle/basic/dpiStages/1 is reported as bundle.basic.dpiStages[1]. The value of
  // activeDpiStage, in contrast, counts from 1.
  const std::vector<Case> cases = {
      {"/profile", "violet", "profile: Unsupported profile 'violet'"},
      {"/device", 5, "device: must be an object"},
      {"/bundle/basic/pollingRateMs", 3,
       "bundle.basic.pollingRateMs: Unsupported polling interval '3' (one of: 1, 2, 4, 8, 16)"},
      {"/bundle/basic/dpiXy", {50, 800}, "bundle.basic.dpiXy: a DPI value is from 100 to 25600"},
      {"/bundle/basic/dpiStages/1",
       {800, 30000},
       "bundle.basic.dpiStages[1]: a DPI value is from 100 to 25600"},
      {"/bundle/basic/activeDpiStage", 9,
       "bundle.basic.activeDpiStage: must be one of the stages, counted from 1"},
      {"/bundle/basic/scrollMode", "sticky",
       "bundle.basic.scrollMode: Unsupported scroll mode 'sticky'"},
      {"/bundle/buttonMappings/3/category", "teleport",
       "bundle.buttonMappings[3]: Unsupported button mapping category 'teleport'"},
      {"/bundle/led/regions/0/effect", "rainbow",
       "bundle.led.regions[0].effect: Unsupported LED effect 'rainbow'"},
      {"/bundle/led/regions/0/brightness", 300,
       "'bundle.led.regions[0].brightness' must be an integer from 0 to 255"},
      {"/sensor/liftMode", "hover", "sensor.liftMode: Unknown lift mode 'hover'"},
      {"/testMacroId", -1, "testMacroId: must be a macro id (0 to 65535) or null"},
      {"/macros/0/operations/0/category", "beep",
       "macros[0].operations: Unsupported macro operation category 'beep'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    Json tampered = good;
    tampered[Json::json_pointer(c.pointer)] = c.value;
    const std::string path = dir.path + "/tampered.json";
    std::ofstream(path, std::ios::trunc) << tampered.dump();
    // The self-test above has already sent requests, so the test compares the count before and
    // after the restore and does not expect an empty list.
    const auto sent = setup.mouse->requests().size();
    auto restored = restore_self_test_backup(setup.state, path);
    ASSERT_FALSE(restored) << Json(*restored).dump(1);
    const std::string start = path + " holds a value no mouse takes, so nothing was put back: ";
    EXPECT_EQ(restored.error().substr(0, start.size()), start);
    EXPECT_EQ(restored.error().substr(start.size()), c.error);
    EXPECT_EQ(setup.mouse->requests().size(), sent);
  }
  // The backup as it was written is put back.
  auto restored = restore_self_test_backup(setup.state, *report->backupPath);
  // Shows that the refusals came from the changed values and not from something in the backup
  // itself.
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_TRUE(restored->passed);
}

// The backup folder: one others could write to (or that is not the user's) is refused
// before anything is written, and a backup that cannot be written whole is not left behind.
TEST(SelfTest, TheBackupGoesOnlyToAFolderOfTheUsersAndWholeOrNotAtAll) {
  SimulatedSetup setup;
  const Json before = mouse_state(setup);
  // Gives the verdict and detail of the backup check as one text. A report without that check
  // gives a text of its own, so the comparison fails with a clear reason.
  const auto backup_check = [](const SelfTestReport& report) {
    for (const auto& c : report.checks) {
      if (c.capability == "Backup before writing") return c.verdict + ": " + c.detail;
    }
    return std::string("no backup check");
  };
  {
    BackupDir dir;
    // mkdtemp makes the directory for its owner alone, so it has to be opened to others on
    // purpose. chmod is not subject to the umask.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    auto report = run_self_test(setup.state, write_options(dir));
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(backup_check(*report), "fail: The backup folder " + dir.path +
                                         " may be written by other users; make it yours alone: "
                                         "chmod go-w " +
                                         dir.path + "; nothing was written");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  }
  // Giving a directory to another user takes root, so this part runs only there. Root could still
  // write into it, which means the refusal has to come from comparing owners and not from a failed
  // write.
  if (::geteuid() == 0) {
    BackupDir dir;
    ASSERT_EQ(::chown(dir.path.c_str(), 65534, 65534), 0);
    auto report = run_self_test(setup.state, write_options(dir));
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(backup_check(*report), "fail: The backup folder " + dir.path +
                                         " belongs to another user; nothing was written");
  }
  {
    // A full disk, as a file size limit: the write fails part-way.
    BackupDir dir;
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // By default SIGXFSZ ends the process when a write goes past the limit. Ignored, it lets the
    // write fail with an error that the code can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    // Only the soft limit is lowered, so the process may raise it again afterwards without
    // privileges.
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are put back before any assertion, because a failing ASSERT
    // returns at once and would leave them in force for the tests that follow.
    auto report = run_self_test(setup.state, write_options(dir));
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_TRUE(report) << report.error();
    const std::string detail = backup_check(*report);
    EXPECT_EQ(detail.substr(0, 21), "fail: Could not write") << detail;
    // The detail has to say both that the partial file was removed and that the mouse was not
    // written to.
    EXPECT_NE(detail.find("; it was removed; nothing was written"), std::string::npos) << detail;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  }
  EXPECT_EQ(mouse_state(setup), before);
}

// The report's JSON form is read back as the same report (tavrikctl prints it from there);
// a field of the wrong kind is refused, naming it.
TEST(SelfTestReport, ItsJsonIsReadBackAsTheSameReport) {
  SimulatedSetup setup;
  BackupDir dir;
  auto report = run_self_test(setup.state, write_options(dir));
  ASSERT_TRUE(report) << report.error();
  ASSERT_TRUE(report->profile && report->backupPath && report->restoreCommand);
  // A run that passed has neither a bad verdict nor an entry in leftChanged, so both are added by
  // hand to have them in the round trip. The case /leftChanged/0/fix below needs that entry too.
  report->checks[1].verdict = "unsupported";
  report->leftChanged.push_back(LeftChanged{"what", "fix"});
  // The fields were changed directly, so passed still holds the old result until settle works it
  // out again.
  report->settle();
  EXPECT_FALSE(report->passed);
  const Json json = *report;
  auto read = SelfTestReport::from_json(json);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(Json(*read), json);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/checks/1/timeMs", "'checks[1].timeMs' must be an integer from 0 to "},
      {"/leftChanged/0/fix", "'leftChanged[0].fix' must be a string"},
      {"/profile", "'profile' must be a string"},
      {"/passed", "'passed' must be true or false"},
  };
  for (const auto& [pointer, error] : cases) {
    Json changed = json;
    // An object is the wrong kind for each of the four fields, an integer, two strings and a
    // boolean, so one replacement serves all cases.
    changed[Json::json_pointer(pointer)] = Json{{"x", 1}};
    auto refused = SelfTestReport::from_json(changed);
    ASSERT_FALSE(refused) << pointer;
    EXPECT_TRUE(refused.error().starts_with(error)) << refused.error();
  }
}

TEST(ShellQuote, QuotesOnlyWhatNeedsIt) {
  // A single quote cannot stand inside single quotes, so the quoted part is closed, an escaped
  // quote added and a new part opened: it's becomes 'it'\''s'. An empty text becomes '' because
  // the argument would otherwise vanish from the command.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/hidraw3", "/dev/hidraw3"},
      {"/home/a b/x.json", "'/home/a b/x.json'"},
      {R"({"profile":"direct"})", R"('{"profile":"direct"}')"},
      {"it's", R"('it'\''s')"},
      {"", "''"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(shell_quote(text), quoted);
}

}  // namespace
}  // namespace tavrik
