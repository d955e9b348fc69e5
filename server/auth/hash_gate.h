#pragma once
// Bounds password hashing, which takes tens of megabytes of memory per check: a few checks run
// at once, a few more wait for a turn, and the rest are refused at once (the caller answers 503).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace sagewell {

class HashGate {
 public:
  HashGate(std::size_t slots, std::size_t max_waiting, std::chrono::milliseconds max_wait);

  // Holds one slot while it lives.
  class Turn {
   public:
    explicit Turn(HashGate& gate) : gate_(&gate) {}
    Turn(Turn&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (gate_) gate_->release();
    }

   private:
    HashGate* gate_;
  };

  // A turn, after waiting for a free slot if needed; nothing when too many already wait or the
  // wait ran out.
  std::optional<Turn> enter();
  std::size_t waiting();

 private:
  void release();

  const std::size_t slots_;
  const std::size_t max_waiting_;
  const std::chrono::milliseconds max_wait_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t busy_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace sagewell
