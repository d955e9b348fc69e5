#include "http/stream_queue.h"

#include <chrono>

namespace sagewell {
namespace {

// A producer waiting for room looks again after this time: a close() or take() that found the
// lock taken could not signal it.
constexpr std::chrono::milliseconds kRecheck{50};

}  // namespace

StreamQueue::StreamQueue(std::size_t high_water, std::function<void()> wake)
    : high_water_(high_water), wake_(std::move(wake)) {}

bool StreamQueue::write(std::string_view piece) {
  std::unique_lock lock(mutex_);
  while (!closed_ && bytes_.size() - bytes_taken_ >= high_water_) {
    // A take() that found the lock held while this producer looked here waits to be woken.
    if (consumer_waiting_.exchange(false)) wake_();
    drained_.wait_for(lock, kRecheck);
  }
  if (closed_) return false;
  if (!piece.empty()) {
    bytes_.append(piece);
    if (items_.size() > items_taken_ && items_.back().kind == Item::Kind::piece) {
      items_.back().bytes += piece.size();
    } else {
      items_.push_back({Item::Kind::piece, piece.size(), 0, true});
    }
  }
  release(lock);
  return true;
}

void StreamQueue::pause(int ms) {
  if (ms > 0) push({Item::Kind::pause, 0, ms, true});
}

void StreamQueue::finish(bool clean) { push({Item::Kind::end, 0, 0, clean}); }

void StreamQueue::push(Item item) {
  std::unique_lock lock(mutex_);
  if (!closed_) items_.push_back(item);
  release(lock);
}

void StreamQueue::release(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  // Pairs with the fence in take(): either take() sees what was just queued, or this sees that
  // the connection waits.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (consumer_waiting_.exchange(false)) wake_();
}

std::optional<StreamQueue::Item> StreamQueue::take(std::string& out) {
  consumer_waiting_.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || items_taken_ == items_.size()) return std::nullopt;
  consumer_waiting_.store(false);
  const Item item = items_[items_taken_++];
  if (item.kind == Item::Kind::piece) {
    out.assign(bytes_, bytes_taken_, item.bytes);
    bytes_taken_ += item.bytes;
  }
  compact();
  lock.unlock();
  if (item.kind == Item::Kind::piece) drained_.notify_all();
  return item;
}

void StreamQueue::compact() {
  if (items_taken_ == items_.size()) {
    items_.clear();
    items_taken_ = 0;
  } else if (items_taken_ > 64 && items_taken_ * 2 > items_.size()) {
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(items_taken_));
    items_taken_ = 0;
  }
  if (bytes_taken_ == bytes_.size()) {
    bytes_.clear();
    bytes_taken_ = 0;
  } else if (bytes_taken_ > (64 << 10) && bytes_taken_ * 2 > bytes_.size()) {
    bytes_.erase(0, bytes_taken_);
    bytes_taken_ = 0;
  }
}

void StreamQueue::close() {
  closed_ = true;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // the producer holds it and sees `closed_` when it next looks
  lock.unlock();
  drained_.notify_all();
}

void StreamQueue::interrupt(std::string_view last) {
  std::unique_lock lock(mutex_);
  closed_ = true;
  bytes_.clear();
  bytes_taken_ = 0;
  items_.clear();
  items_taken_ = 0;
  if (!last.empty()) {
    bytes_.assign(last);
    items_.push_back({Item::Kind::piece, last.size(), 0, true});
  }
  items_.push_back({Item::Kind::end, 0, 0, true});
  drained_.notify_all();  // a producer waiting for room sees `closed_`
  release(lock);
}

}  // namespace sagewell
