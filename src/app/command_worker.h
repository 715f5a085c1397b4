// Runs the page's commands on one worker thread, one at a time and in arrival order, so a
// long device exchange never blocks the window. Each reply is handed to `post`, which
// carries it back to the thread that owns the page (the GTK main loop in the app).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "backend/json.h"
#include "backend/result.h"

namespace tavrik::app {

class CommandWorker {
 public:
  using Runner = std::function<Result<Json>(std::string_view name, const Json& args)>;
  using Reply = std::function<void(Result<Json>)>;
  // Called on the worker thread with a task that must run on the page's thread.
  using Post = std::function<void(std::function<void()>)>;

  CommandWorker(Runner run, Post post);
  // Drops the calls still queued and waits for the one running.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues one call; `reply` later receives its result through `post`.
  void submit(std::string name, Json args, Reply reply);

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
  std::deque<Call> queue_;  // guarded by mutex_
  bool stopping_ = false;   // guarded by mutex_
  std::thread thread_;      // last: starts after everything above exists
};

}  // namespace tavrik::app
