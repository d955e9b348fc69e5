/*
 * Runs queued tasks one at a time on a single thread; destruction drops waiting tasks and joins
 * the running one.
 */
#include "updater/background_runtime.h"

namespace sagewell::updater {

BackgroundRuntime::BackgroundRuntime() : worker_([this] { work(); }) {}

BackgroundRuntime::~BackgroundRuntime() {
  {
    // Setting the flag under the mutex keeps the worker from missing the wake-up between its check
    // and its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void BackgroundRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void BackgroundRuntime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs unlocked, so a task may itself call spawn.
    task();
  }
}

}  // namespace sagewell::updater
