#include "http/doorbell.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace sagewell {

Doorbell::Doorbell(boost::asio::io_context& ioc) : descriptor_(ioc) {
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot make an eventfd: ") + std::strerror(errno));
  // The descriptor only waits on the eventfd; the doorbell owns and closes it, so that a ring
  // after stop() never writes to a number the system has given to another file.
  descriptor_.assign(fd_);
}

Doorbell::~Doorbell() {
  if (descriptor_.is_open()) descriptor_.release();
  close(fd_);
  free_list(rung_.exchange(nullptr));
}

void Doorbell::ring(std::function<void()> task) {
  auto* node = new Node{std::move(task), nullptr};
  Node* head = rung_.load(std::memory_order_relaxed);
  do {
    node->next = head;
  } while (!rung_.compare_exchange_weak(head, node, std::memory_order_acq_rel, std::memory_order_relaxed));
  // Once pushed, the node may already be taken and freed by the I/O thread: only `head` is read.
  if (head) return;  // the list was not empty: its first ring already woke the I/O thread
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
}

void Doorbell::start() {
  stopped_ = false;
  wait();
}

void Doorbell::stop() {
  stopped_ = true;
  boost::system::error_code ignored;
  descriptor_.cancel(ignored);
}

void Doorbell::wait() {
  descriptor_.async_wait(boost::asio::posix::stream_descriptor::wait_read, [this](boost::system::error_code ec) {
    if (ec || stopped_) return;
    // Waiting again first: a ring from here on completes the new wait, whichever thread runs it.
    wait();
    answer();
  });
}

void Doorbell::answer() {
  // The count is read before the list is taken: a ring between the two finds the list empty
  // and writes again, so no task is left waiting for a wake-up that was already consumed.
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = read(fd_, &count, sizeof count);
  Node* newest = rung_.exchange(nullptr, std::memory_order_acq_rel);
  Node* oldest = nullptr;
  while (newest) {
    Node* next = newest->next;
    newest->next = oldest;
    oldest = newest;
    newest = next;
  }
  while (oldest) {
    std::unique_ptr<Node> node(oldest);
    oldest = node->next;
    node->task();
  }
}

void Doorbell::free_list(Node* node) {
  while (node) {
    Node* next = node->next;
    delete node;
    node = next;
  }
}

}  // namespace sagewell
