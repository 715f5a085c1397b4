// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_worker.h"

#include <exception>
#include <utility>

namespace tavrik::app {

// Owns a single thread that takes calls from a queue, runs each one without holding the lock, and
// posts its reply to the page's thread. Shutdown sets a flag that ends the loop after the current
// call, then the loop runs the optional last task and marks itself finished. The flags, the queue
// and the current call's stop source change only under the one mutex.
CommandWorker::CommandWorker(Runner run, Post post)
    : run_(std::move(run)), post_(std::move(post)), thread_([this] { loop(); }) {}

CommandWorker::~CommandWorker() {
  bool asked;
  {
    std::lock_guard lock(mutex_);
    asked = stopping_;
  }
  if (!asked) (void)shutdown(std::chrono::hours(24));
  // After a shutdown() that timed out, the thread is still joinable, and this waits for it however
  // long it takes.
  if (thread_.joinable()) thread_.join();
}

void CommandWorker::submit(std::string name, Json args, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    // A call that arrives after shutdown began is dropped, and its reply is never invoked.
    if (stopping_) return;
    queue_.push_back(Call{std::move(name), std::move(args), std::move(reply)});
  }
  wake_.notify_one();
}

bool CommandWorker::shutdown(std::chrono::milliseconds deadline, LastTask last) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  {
    std::unique_lock lock(mutex_);
    // Only the first shutdown sets the last task; a repeated one just waits again with its own
    // deadline.
    if (!stopping_) {
      stopping_ = true;
      queue_.clear();
      last_ = std::move(last);
      running_.request_stop();
    }
    wake_.notify_all();
    if (!finished_cv_.wait_until(lock, until, [this] { return finished_; })) {
      // This reaches the last task even if it has not started yet, since its token comes from the
      // same source.
      last_stop_.request_stop();
      return false;
    }
  }
  if (thread_.joinable()) thread_.join();
  return true;
}

void CommandWorker::loop() {
  for (;;) {
    Call call;
    std::stop_token stop;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      call = std::move(queue_.front());
      queue_.pop_front();
      // Under the same lock as shutdown's request, so a call taken now is never missed.
      running_ = std::stop_source();
      stop = running_.get_token();
    }
    // The command table never throws; a runner that does still answers the page.
    Result<Json> result = fail("Command '" + call.name + "' failed unexpectedly");
    try {
      result = run_(call.name, call.args, stop);
    } catch (const std::exception& e) {
      result = fail("Command '" + call.name + "' failed unexpectedly: " + e.what());
    } catch (...) {
    }
    post_([reply = std::move(call.reply), result = std::move(result)]() mutable {
      reply(std::move(result));
    });
  }

  LastTask last;
  {
    std::lock_guard lock(mutex_);
    last = std::move(last_);
  }
  if (last) {
    try {
      last(last_stop_.get_token());
    } catch (...) {  // nothing is left to report it to
    }
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  finished_cv_.notify_all();
}

}  // namespace tavrik::app
