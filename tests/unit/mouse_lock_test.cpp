// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/mouse_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "codecs/utf8.h"
#include "test_support.h"

namespace tavrik {
namespace {

namespace fs = std::filesystem;
using testing::FakeClock;
using testing::SimulatedSetup;

// Node locks that are busy for a given number of tries, then free; they record what the
// lock did, so a test sees the turnstile left and the lock released.
struct ScriptedNodes final : public NodeLocks {
  struct Script {
    int gate_busy_tries = 0;  // -1: busy for ever
    int lock_busy_tries = 0;  // -1: busy for ever
    std::optional<std::string> lock_error = std::nullopt;
    std::optional<LockHolder> holder = std::nullopt;
  };
  struct Record {
    bool in_gate = false;
    int locks = 0;
    int unlocks = 0;
  };
  ScriptedNodes(Script s, Record& r) : script(std::move(s)), record(r) {}

  Result<bool> try_enter() override {
    if (script.gate_busy_tries != 0) {
      if (script.gate_busy_tries > 0) --script.gate_busy_tries;
      return false;
    }
    record.in_gate = true;
    return true;
  }
  void leave() override { record.in_gate = false; }
  Result<bool> try_lock() override {
    if (script.lock_error) return fail(*script.lock_error);
    if (script.lock_busy_tries != 0) {
      if (script.lock_busy_tries > 0) --script.lock_busy_tries;
      return false;
    }
    ++record.locks;
    return true;
  }
  void unlock() override { ++record.unlocks; }
  std::optional<LockHolder> holder() override { return script.holder; }

  Script script;
  Record& record;
};

TEST(MouseLock, WaitsInTurnThenTakesTheLockOrGivesUpNamingTheHolder) {
  const std::string kFree;
  const LockHolder app{4242, "tavrik"};
  struct Case {
    const char* name;
    ScriptedNodes::Script script;
    bool stop = false;
    std::string error;  // empty: taken
    uint64_t slept_ms = 0;
  };
  const Case cases[] = {
      {"free at once", {}, false, kFree, 0},
      {"held for three tries", {.lock_busy_tries = 3}, false, kFree, 15},
      {"another waiter ahead for two tries",
       {.gate_busy_tries = 2, .lock_busy_tries = 1},
       false,
       kFree,
       15},
      {"held for ever, holder known",
       {.lock_busy_tries = -1, .holder = app},
       false,
       "The mouse is in use by another program (tavrik, process 4242); try again when it is "
       "done",
       kMouseLockWaitMs},
      {"the turnstile never free, holder unknown",
       {.gate_busy_tries = -1},
       false,
       "The mouse is in use by another program; try again when it is done",
       kMouseLockWaitMs},
      {"holder without a readable name",
       {.lock_busy_tries = -1, .holder = LockHolder{77, ""}},
       false,
       "The mouse is in use by another program (process 77); try again when it is done",
       kMouseLockWaitMs},
      {"a system error",
       {.lock_error = "Could not lock /dev/hidraw0: Bad file descriptor (os error 9)"},
       false,
       "Could not lock /dev/hidraw0: Bad file descriptor (os error 9)",
       0},
      {"stopped while waiting", {.lock_busy_tries = -1}, true, std::string(kStoppedError), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedNodes::Record record;
    MouseLock lock(std::make_unique<ScriptedNodes>(c.script, record));
    FakeClock clock;
    std::stop_source stop;
    if (c.stop) stop.request_stop();
    {
      auto hold = lock.acquire(clock, stop.get_token());
      EXPECT_FALSE(record.in_gate) << "the turnstile is left, whatever the outcome";
      EXPECT_EQ(clock.total_sleep_ms(), c.slept_ms);
      if (!c.error.empty()) {
        ASSERT_FALSE(hold);
        EXPECT_EQ(hold.error(), c.error);
        EXPECT_EQ(record.locks, 0);
        continue;
      }
      ASSERT_TRUE(hold) << hold.error();
      EXPECT_EQ(record.locks, 1);
      EXPECT_EQ(record.unlocks, 0);
    }
    EXPECT_EQ(record.unlocks, 1) << "released when the hold ends";
  }
}

TEST(MouseLock, AHoldInsideAHoldReleasesNothing) {
  ScriptedNodes::Record record;
  MouseLock lock(std::make_unique<ScriptedNodes>(ScriptedNodes::Script{}, record));
  FakeClock clock;
  auto outer = lock.acquire(clock, {});
  ASSERT_TRUE(outer);
  {
    auto inner = lock.acquire(clock, {});
    ASSERT_TRUE(inner);
  }
  EXPECT_EQ(record.unlocks, 0);
  MouseLock::Hold moved = std::move(outer).value();
  EXPECT_EQ(record.unlocks, 0);
  moved.release();
  EXPECT_EQ(record.locks, 1);
  EXPECT_EQ(record.unlocks, 1);
}

TEST(FlockHolderPid, FindsTheWriteFlockOnThatFile) {
  const std::string locks =
      "1: OFDLCK ADVISORY  WRITE -1 00:2a:17 0 0\n"
      "2: -> FLOCK  ADVISORY  WRITE 900 00:2a:17 0 EOF\n"
      "3: POSIX  ADVISORY  WRITE 901 00:2a:17 0 EOF\n"
      "4: FLOCK  ADVISORY  READ  902 00:2a:17 0 EOF\n"
      "5: FLOCK  ADVISORY  WRITE 903 00:2a:18 0 EOF\n"
      "6: FLOCK  ADVISORY  WRITE 904 fe:01:17 0 EOF\n"
      "7: FLOCK  ADVISORY  WRITE x 00:2a:17 0 EOF\n"
      "8: FLOCK  ADVISORY  WRITE 0 00:2a:17 0 EOF\n"
      "9: FLOCK  ADVISORY  WRITE 4242 00:2a:17 0 EOF\n";
  struct Case {
    uint32_t major, minor;
    uint64_t inode;
    std::optional<int64_t> pid;
  };
  const Case cases[] = {
      {0, 0x2a, 17, 4242},  // waiters, other kinds, readers and unreadable pids are passed
      {0, 0x2a, 18, 903},          {0xfe, 1, 17, 904},
      {0, 0x2a, 19, std::nullopt}, {0, 0x2b, 17, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor) + ":" +
                 std::to_string(c.inode));
    EXPECT_EQ(flock_holder_pid(locks, c.major, c.minor, c.inode), c.pid);
  }
  EXPECT_EQ(flock_holder_pid("", 0, 0x2a, 17), std::nullopt);
  EXPECT_EQ(flock_holder_pid("garbage\n1: FLOCK\n\n", 0, 0x2a, 17), std::nullopt);
}

// Two files standing for the nodes of one mouse, removed afterwards.
struct TwoNodes {
  TwoNodes() {
    std::string pattern = ::testing::TempDir() + "tavrik-mouse-lock-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    for (const char* name : {"hidraw0", "hidraw1"}) std::ofstream(dir + "/" + name).put('\0');
  }
  ~TwoNodes() { fs::remove_all(dir); }
  std::vector<std::string> nodes(bool reversed = false) const {
    std::vector<std::string> out{dir + "/hidraw0", dir + "/hidraw1"};
    if (reversed) std::reverse(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

std::string own_process_name() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The real locks: two lock objects stand for two processes (flock locks of two open file
// descriptions exclude each other within one process too).
TEST(FlockNodeLocks, ExcludeEachOtherAndNameTheHolder) {
  TwoNodes files;
  MouseLock first(open_flock_node_locks(files.nodes(), "/proc"));
  // Given in another order and with a node that cannot be opened: still the same lock.
  auto with_missing = files.nodes(true);
  with_missing.push_back(files.dir + "/hidraw9");
  MouseLock second(open_flock_node_locks(with_missing, "/proc"));
  FakeClock clock;
  {
    auto held = first.acquire(clock, {});
    ASSERT_TRUE(held) << held.error();
    auto refused = second.acquire(clock, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              mouse_in_use_error(LockHolder{::getpid(), escape_for_terminal(own_process_name())}));
    EXPECT_EQ(clock.total_sleep_ms(), kMouseLockWaitMs);
  }
  auto after = second.acquire(clock, {});
  EXPECT_TRUE(after) << "free again once the holder is done";
  // Holding one node is enough to keep the mouse: the other node alone is not a way in.
  MouseLock third(open_flock_node_locks({files.dir + "/hidraw1"}, "/proc"));
  EXPECT_FALSE(third.acquire(clock, {}));
}

// The turnstile: a holder that is done and asks again at once does not get in ahead of the
// program already waiting (without it, a program sending command after command would keep
// the mouse for itself).
TEST(FlockNodeLocks, AWaiterGoesFirstWhenTheHolderAsksAgainAtOnce) {
  TwoNodes files;
  MouseLock first(open_flock_node_locks(files.nodes(), "/proc"));
  MouseLock second(open_flock_node_locks(files.nodes(), "/proc"));
  FakeClock first_clock;
  FakeClock second_clock;
  std::optional<MouseLock::Hold> held(first.acquire(first_clock, {}).value());
  std::optional<Result<MouseLock::Hold>> again;
  second_clock.on_sleep = [&] {
    if (again) return;
    held.reset();
    again = first.acquire(first_clock, {});
  };
  auto waited = second.acquire(second_clock, {});
  ASSERT_TRUE(waited) << waited.error();
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(*again) << "the holder asking again did not pass the waiter";
  waited.value().release();
  EXPECT_TRUE(first.acquire(first_clock, {})) << "its turn comes after the waiter's";
}

// A process names itself: a holder's name is outside text, and cannot drive a terminal.
TEST(FlockNodeLocks, TheHoldersNameIsEscaped) {
  TwoNodes files;
  const std::string own_name = own_process_name();
  ASSERT_EQ(::prctl(PR_SET_NAME, "ev\x1b[2Jil\n"), 0);
  MouseLock first(open_flock_node_locks(files.nodes(), "/proc"));
  MouseLock second(open_flock_node_locks(files.nodes(), "/proc"));
  FakeClock clock;
  auto held = first.acquire(clock, {});
  auto refused = second.acquire(clock, {});
  ::prctl(PR_SET_NAME, own_name.c_str());
  ASSERT_TRUE(held);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The mouse is in use by another program (ev\\x1b[2Jil\\x0a, process " +
                                 std::to_string(::getpid()) + "); try again when it is done");
}

// Two programs on one simulated mouse: while the first waits for its reply, the second
// asks for something else. With the lock, the second is refused and the first gets its own
// answer; without it (the fixture shows the fault) the first reads the second's reply.
TEST(MouseLock, AnotherProgramsExchangeCannotLandBetweenRequestAndReply) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    TwoNodes files;
    SimulatedSetup first;
    SimulatedSetup second;
    second.mouse = first.mouse;  // one mouse, two programs
    second.connect();
    if (locked) {
      for (auto* setup : {&first, &second}) {
        setup->device().set_mouse_lock(
            std::make_shared<MouseLock>(open_flock_node_locks(files.nodes(), "/proc")));
      }
    }
    const Json red_left = {{"profile", "red"}, {"button", "left"}, {"hypershift", false}};
    const Json white_right = {{"profile", "white"}, {"button", "right"}, {"hypershift", false}};
    const auto alone = [&](const Json& args) {
      SimulatedSetup solo;
      return solo.call("get_button_mapping", args).value()["payload"];
    };
    std::optional<Result<Json>> interloper;
    first.clock.on_sleep = [&] {
      if (!interloper) interloper = second.call("get_button_mapping", white_right);
    };
    auto answer = first.call("get_button_mapping", red_left);
    ASSERT_TRUE(interloper.has_value());
    if (locked) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ((*answer)["payload"], alone(red_left));
      ASSERT_FALSE(*interloper);
      EXPECT_TRUE(interloper->error().starts_with("The mouse is in use by another program ("))
          << interloper->error();
    } else {
      EXPECT_TRUE(!answer || (*answer)["payload"] != alone(red_left));
    }
  }
}

// The frame takes the lock before any report is sent, and a command refused by it reaches
// nothing.
TEST(MouseLock, TheFrameRefusesACommandWhileAnotherProgramHoldsTheMouse) {
  ScriptedNodes::Record record;
  SimulatedSetup setup;
  setup.device().set_mouse_lock(std::make_shared<MouseLock>(
      std::make_unique<ScriptedNodes>(ScriptedNodes::Script{.lock_busy_tries = -1}, record)));
  auto refused = setup.call("get_led_state", {{"profile", "direct"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), mouse_in_use_error(std::nullopt));
  EXPECT_TRUE(setup.mouse->requests().empty());
}

}  // namespace
}  // namespace tavrik
