// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the page's commands on one worker thread, one at a time and in arrival order, so a
// long device exchange never blocks the window. Each reply is handed to `post`, which
// carries it back to the thread that owns the page (the GTK main loop in the app).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::app {

class CommandWorker {
 public:
  // Runs one command; `stop` is requested when the worker shuts down while it runs.
  using Runner =
      std::function<Result<Json>(std::string_view name, const Json& args, std::stop_token stop)>;
  using Reply = std::function<void(Result<Json>)>;
  // Called on the worker thread with a task that must run on the page's thread.
  using Post = std::function<void(std::function<void()>)>;
  // Runs on the worker thread once the last command has returned.
  using LastTask = std::function<void(std::stop_token stop)>;

  CommandWorker(Runner run, Post post);
  // Shuts down without a deadline unless shutdown() was called, and joins.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues one call; `reply` later receives its result through `post`.
  void submit(std::string name, Json args, Reply reply);

  // Drops the queued calls, asks the running one to stop, then runs `last` on the worker
  // thread, all within `deadline`; at the deadline `last` is asked to stop too. True once
  // the thread has ended and is joined; false when it is still busy at the deadline, and
  // the caller must then leave without destroying what the runner uses.
  bool shutdown(std::chrono::milliseconds deadline, LastTask last = {});

 private:
  // Moving a Call moves a string, a JSON value and a std::function, none of which throws;
  // the check cannot see through the JSON value's move assignment.
  struct Call {  // NOLINT(bugprone-exception-escape)
    std::string name;
    Json args;
    Reply reply;
  };
  void loop();

  Runner run_;
  Post post_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_cv_;
  std::deque<Call> queue_;      // guarded by mutex_
  bool stopping_ = false;       // guarded by mutex_
  bool finished_ = false;       // guarded by mutex_
  std::stop_source running_;    // guarded by mutex_: the token of the call being run
  LastTask last_;               // guarded by mutex_
  std::stop_source last_stop_;  // thread-safe
  std::thread thread_;          // last: starts after everything above exists
};

}  // namespace tavrik::app
