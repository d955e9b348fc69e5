#include "http/stream_queue.h"

namespace sagewell {

StreamQueue::StreamQueue(std::size_t high_water, std::function<void()> wake)
    : high_water_(high_water), wake_(std::move(wake)) {}

bool StreamQueue::write(std::string_view piece) {
  if (piece.empty()) {
    std::lock_guard lock(mutex_);
    return !closed_;
  }
  {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return closed_ || queued_bytes_ < high_water_; });
    if (closed_) return false;
    queued_bytes_ += piece.size();
    items_.push_back({Item::Kind::piece, std::string(piece), 0, true});
  }
  wake_();
  return true;
}

void StreamQueue::pause(int ms) {
  if (ms > 0) push({Item::Kind::pause, {}, ms, true});
}

void StreamQueue::finish(bool clean) { push({Item::Kind::end, {}, 0, clean}); }

void StreamQueue::push(Item item) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    items_.push_back(std::move(item));
  }
  wake_();
}

std::optional<StreamQueue::Item> StreamQueue::take() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  auto item = std::move(items_.front());
  items_.pop_front();
  queued_bytes_ -= item.bytes.size();
  drained_.notify_all();
  return item;
}

void StreamQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  items_.clear();
  queued_bytes_ = 0;
  drained_.notify_all();
}

}  // namespace sagewell
