#include "app/command_worker.h"

#include <exception>
#include <utility>

namespace tavrik::app {

CommandWorker::CommandWorker(Runner run, Post post)
    : run_(std::move(run)), post_(std::move(post)), thread_([this] { loop(); }) {}

CommandWorker::~CommandWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void CommandWorker::submit(std::string name, Json args, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(Call{std::move(name), std::move(args), std::move(reply)});
  }
  wake_.notify_one();
}

void CommandWorker::loop() {
  for (;;) {
    Call call;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    // The command table never throws; a runner that does still answers the page.
    Result<Json> result = fail("Command '" + call.name + "' failed unexpectedly");
    try {
      result = run_(call.name, call.args);
    } catch (const std::exception& e) {
      result = fail("Command '" + call.name + "' failed unexpectedly: " + e.what());
    } catch (...) {
    }
    post_([reply = std::move(call.reply), result = std::move(result)]() mutable {
      reply(std::move(result));
    });
  }
}

}  // namespace tavrik::app
