// The start-up thread: the application context is built on a thread of its
// own with an 8 MiB stack (the context is one large constant structure), and
// start-up waits for it before the window opens.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace sagewell::app {

inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

// The thread could not be started: "unable to create thread with 8MiB stack".
class StartupThreadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `work` threw on the start-up thread; what() is the original message.
class ContextBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
void run_on_startup_thread(const std::function<void()>& work,
                           std::size_t stack_bytes = kStartupStackBytes);

}  // namespace sagewell::app
