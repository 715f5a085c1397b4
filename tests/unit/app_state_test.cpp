// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <stdexcept>

#include "backend/app_state.h"
#include "test_support.h"

namespace tavrik {
namespace {

// Checks the bounded debug log, the mutex that guards it and the ownership of a device's
// descriptor. The log is filled directly or by commands run against a simulated mouse, then read
// back through entries() or the get_debug_logs command. The poisoning tests throw while a guard is
// alive, so that its destructor runs during unwinding, and then look at what later locks and
// commands give. The last test follows one end of a pipe through a move until it is closed.
void append_numbered(DebugLog& log, int from, int to) {
  for (int i = from; i <= to; ++i) log.append(static_cast<uint64_t>(i), "info", std::to_string(i));
}

TEST(DebugLog, KeepsTheNewestFiveHundredOldestFirst) {
  // 500 just fills the log, 501 pushes out one entry and 1000 replaces the whole first fill. For
  // 501 the front must be 501 - 499 = 2.
  for (int total : {500, 501, 1000}) {
    SCOPED_TRACE(total);
    DebugLog log;
    append_numbered(log, 1, total);
    auto entries = log.entries().value();
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front().message, std::to_string(total - 499));
    EXPECT_EQ(entries.back().message, std::to_string(total));
  }
}

TEST(DebugLog, CommandsWorkWithoutADeviceAndKeepEarlierEntries) {
  testing::SimulatedSetup setup;
  ASSERT_TRUE(setup.call("get_info_state"));
  const size_t before = setup.log().size();
  ASSERT_GT(before, 0u);

  // A new connection shares the same log.
  setup.connect();
  auto logs = setup.call("get_debug_logs");
  ASSERT_TRUE(logs);
  // The equal size also shows that neither connecting nor reading the log adds an entry.
  EXPECT_EQ(logs->size(), before);
  std::vector<std::string> keys;
  // Collected in iteration order, so the comparison fixes the order of the keys as well as their
  // names.
  for (const auto& [key, value] : (*logs)[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"timestampMs", "level", "message"}));
  EXPECT_EQ((*logs)[0]["level"], "tx");

  testing::FakeClock clock;
  AppState no_device(testing::isolated_platform(clock));
  EXPECT_TRUE(command_table().dispatch(no_device, "get_debug_logs", Json::object()));
  auto cleared = command_table().dispatch(no_device, "clear_debug_logs", Json::object());
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->is_null());
}

TEST(DebugLog, PoisonedLockDropsAppendsAndRefusesReads) {
  testing::SimulatedSetup setup;
  ASSERT_TRUE(setup.call("get_battery_state"));
  try {
    auto guard = setup.state.debug_log()->mutex().lock();
    throw std::runtime_error("fault while holding the log lock");
  } catch (const std::runtime_error&) {
  }
  // The transport still works; its log lines are dropped silently.
  EXPECT_TRUE(setup.call("get_battery_state"));
  for (const char* name : {"get_debug_logs", "clear_debug_logs"}) {
    auto result = setup.call(name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Debug log lock was poisoned");
  }
}

TEST(PoisonableMutex, OnlyAnUnwindingHolderPoisons) {
  PoisonableMutex mutex;
  { auto guard = mutex.lock(); }
  EXPECT_FALSE(mutex.poisoned());
  try {
    throw 1;
  } catch (int) {
    // Taking and releasing the lock while an exception is being handled is fine.
    auto guard = mutex.lock();
  }
  EXPECT_FALSE(mutex.poisoned());
  try {
    auto guard = mutex.lock();
    throw 2;
  } catch (int) {
  }
  EXPECT_TRUE(mutex.poisoned());
  // A poisoned mutex gives an error instead of a guard, so callers must check the result before
  // they touch the data.
  EXPECT_FALSE(mutex.lock().has_value());
}

TEST(ConnectedDevice, ClosesItsDescriptorWhenDestroyed) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  auto log = std::make_shared<DebugLog>();
  testing::FakeClock clock;
  {
    ConnectedDevice device(testing::sim_summary(), log,
                           std::make_unique<HidrawChannel>(UniqueFd(fds[0])), clock);
    ConnectedDevice moved = std::move(device);
    EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
  }
  // Both the moved-from and the moved-to device are gone by now. Nothing may open a descriptor in
  // between, because the kernel would hand out the same number again.
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  static_assert(!std::is_copy_constructible_v<ConnectedDevice>);
}

}  // namespace
}  // namespace tavrik
