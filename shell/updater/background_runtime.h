// One worker thread for the updater's network work, off the window's event
// loop. Tasks run in order; destruction asks running work to stop (through
// `stopping()`) and waits for the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sagewell::updater {

class BackgroundRuntime {
 public:
  BackgroundRuntime();
  ~BackgroundRuntime();
  BackgroundRuntime(const BackgroundRuntime&) = delete;
  BackgroundRuntime& operator=(const BackgroundRuntime&) = delete;

  void spawn(std::function<void()> task);
  const std::atomic<bool>* stopping() const { return &stopping_; }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace sagewell::updater
