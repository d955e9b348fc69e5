#pragma once
// Wakes the I/O thread from another thread without taking any lock the I/O thread also takes.
// Stream producers run at the lowest priority: were they to post to the I/O context directly,
// one preempted inside the context's mutex would stall every connection until it ran again.
// A ring pushes the task on a lock-free list and, when the list was empty, writes an eventfd
// that the I/O thread waits on; the I/O thread then runs the tasks in the order they rang.
// Boost 1.74 Asio uses std::exchange without including <utility>.
#include <utility>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <functional>

namespace sagewell {

class Doorbell {
 public:
  // Throws std::runtime_error when no eventfd can be made.
  explicit Doorbell(boost::asio::io_context& ioc);
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Any thread; never blocks. `task` runs on the I/O thread (not after stop()).
  void ring(std::function<void()> task);
  // I/O thread: start and stop listening.
  void start();
  void stop();

 private:
  struct Node {
    std::function<void()> task;
    Node* next = nullptr;
  };
  void wait();
  void answer();
  static void free_list(Node* node);

  int fd_ = -1;
  boost::asio::posix::stream_descriptor descriptor_;
  std::atomic<Node*> rung_{nullptr};  // newest first
  std::atomic<bool> stopped_{false};
};

}  // namespace sagewell
