#pragma once
// The threads that run route handlers and stream producers: a fixed number, each with a stack of
// a set size (handlers never recurse on client data beyond the JSON nesting limit, so the size
// is about the handlers' own frames, not about what a client sends).
// Boost 1.74 Asio uses std::exchange without including <utility>.
#include <utility>

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <optional>
#include <vector>

namespace sagewell {

class WorkerPool {
 public:
  enum class Priority {
    normal,
    // Long CPU-bound work (analysis runs): its threads run at a low priority (nice 10, batch), so
    // the threads that answer requests get the processor first whenever they need it.
    background,
  };

  // Throws std::runtime_error when a thread cannot be started.
  WorkerPool(int threads, std::size_t stack_bytes, Priority priority = Priority::normal);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  boost::asio::io_context& context() { return context_; }
  // Lets the queued work finish, then ends the threads.
  void join();

 private:
  boost::asio::io_context context_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<pthread_t> threads_;
};

}  // namespace sagewell
