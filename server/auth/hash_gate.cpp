/*
 * Counts running checks and waiting callers under one mutex. The turn handed out by enter gives
 * its slot back when destroyed, which wakes one waiter.
 */
#include "auth/hash_gate.h"

namespace sagewell {

HashGate::HashGate(std::size_t slots, std::size_t max_waiting, std::chrono::milliseconds max_wait)
    : slots_(slots), max_waiting_(max_waiting), max_wait_(max_wait) {}

std::optional<HashGate::Turn> HashGate::enter() {
  std::unique_lock lock(mutex_);
  if (busy_ >= slots_) {
    if (waiting_ >= max_waiting_) return std::nullopt;
    ++waiting_;
    // The condition is tested again after a wake-up, since a new caller may have taken the freed
    // slot first.
    const bool free = freed_.wait_for(lock, max_wait_, [&] { return busy_ < slots_; });
    --waiting_;
    if (!free) return std::nullopt;
  }
  ++busy_;
  return Turn(*this);
}

std::size_t HashGate::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void HashGate::release() {
  {
    std::lock_guard lock(mutex_);
    --busy_;
  }
  freed_.notify_one();
}

}  // namespace sagewell
