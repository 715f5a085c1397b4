// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavrik::app {
namespace {

// Stands in for the main loop: posted tasks wait here until the test runs them.
class FakeMainLoop {
 public:
  CommandWorker::Post post() {
    return [this](std::function<void()> task) {
      {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
      }
      changed_.notify_all();
    };
  }
  // Waits until `count` tasks have been posted (bounded, never sleeps blindly).
  bool wait_for_posted(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return tasks_.size() >= count; });
  }
  void run_all() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

TEST(CommandWorker, RunsCallsOneAtATimeInArrivalOrderAndRepliesThroughThePost) {
  FakeMainLoop loop;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::vector<std::string> ran;  // only touched by the worker thread
  const std::thread::id test_thread = std::this_thread::get_id();
  std::vector<std::string> replies;

  {
    CommandWorker worker(
        [&](std::string_view name, const Json& args, std::stop_token) -> Result<Json> {
          int now = ++running;
          most_running = std::max(most_running.load(), now);
          ran.emplace_back(name);
          // Give a second call every chance to overlap if the worker allowed it.
          std::this_thread::yield();
          --running;
          if (name == "bad") return fail("refused " + args.value("n", std::string()));
          return Json{{"n", args.value("n", std::string())}};
        },
        loop.post());

    constexpr int kCalls = 40;
    for (int i = 0; i < kCalls; ++i) {
      std::string n = std::to_string(i);
      worker.submit(i % 7 == 3 ? "bad" : "good", Json{{"n", n}}, [&, n](Result<Json> result) {
        EXPECT_EQ(std::this_thread::get_id(), test_thread) << "reply ran off the main loop";
        replies.push_back(result ? "ok " + result->at("n").get<std::string>()
                                 : "error " + result.error());
      });
    }
    ASSERT_TRUE(loop.wait_for_posted(kCalls));
    EXPECT_TRUE(replies.empty()) << "replies must wait for the main loop";
    loop.run_all();
  }

  ASSERT_EQ(replies.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    EXPECT_EQ(replies[i], i % 7 == 3 ? "error refused " + n : "ok " + n);
    EXPECT_EQ(ran[i], i % 7 == 3 ? "bad" : "good");
  }
  EXPECT_EQ(most_running.load(), 1);
}

TEST(CommandWorker, ARunnerThatThrowsStillAnswersWithAnError) {
  FakeMainLoop loop;
  std::vector<std::string> replies;
  {
    CommandWorker worker([](std::string_view, const Json&,
                            std::stop_token) -> Result<Json> { throw std::runtime_error("boom"); },
                         loop.post());
    worker.submit("explode", Json::object(),
                  [&](Result<Json> result) { replies.push_back(result ? "ok" : result.error()); });
    worker.submit("explode", Json::object(),
                  [&](Result<Json> result) { replies.push_back(result ? "ok" : result.error()); });
    ASSERT_TRUE(loop.wait_for_posted(2));
    loop.run_all();
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], "Command 'explode' failed unexpectedly: boom");
  EXPECT_EQ(replies[1], replies[0]) << "the worker keeps serving after a throw";
}

// Shutting down asks the running command to stop, drops the queued ones, and then runs the
// last task (the app's stop of a calibration) on the worker thread with a live token.
TEST(CommandWorker, ShutdownStopsTheRunningCommandThenRunsTheLastTask) {
  FakeMainLoop loop;
  std::mutex mutex;
  std::condition_variable_any changed;
  bool started = false;
  std::vector<std::string> events;  // guarded by mutex
  const auto note = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  CommandWorker worker(
      [&](std::string_view name, const Json&, std::stop_token stop) -> Result<Json> {
        {
          std::unique_lock lock(mutex);
          started = true;
          changed.notify_all();
          // Stands in for a transfer that would go on for minutes: it ends only when asked.
          changed.wait(lock, stop, [] { return false; });
        }
        note(std::string(name) + " stopped");
        return fail("Stopped");
      },
      loop.post());
  worker.submit("long", Json::object(), [&](Result<Json>) { note("long replied"); });
  worker.submit("queued", Json::object(), [&](Result<Json>) { note("queued replied"); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
  }
  const bool joined = worker.shutdown(std::chrono::seconds(10), [&](std::stop_token stop) {
    note(stop.stop_requested() ? "last task stopped" : "last task ran");
  });
  EXPECT_TRUE(joined);
  ASSERT_TRUE(loop.wait_for_posted(1));
  loop.run_all();
  EXPECT_EQ(events, (std::vector<std::string>{"long stopped", "last task ran", "long replied"}));

  // After the shutdown nothing more is taken.
  worker.submit("late", Json::object(), [&](Result<Json>) { note("late replied"); });
  loop.run_all();
  EXPECT_EQ(events.size(), 3u);
}

}  // namespace
}  // namespace tavrik::app
