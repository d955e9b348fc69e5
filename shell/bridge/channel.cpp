/*
 * Numbers messages on the sending threads and restores that order on the main thread. send and
 * close settle their index under the mutex, then post a step; each step feeds the shared relay and
 * passes the frames it releases to deliver. The relay needs no lock, because it is touched just
 * inside those posted steps.
 */
#include "bridge/channel.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace sagewell::bridge {

std::optional<std::uint32_t> parse_channel_argument(const nlohmann::json& argument) {
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!argument.is_string()) return std::nullopt;
  const auto& text = argument.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kPrefix) || text.size() == kPrefix.size()) {
    return std::nullopt;
  }
  std::uint32_t id = 0;
  const char* first = text.data() + kPrefix.size();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, id);
  // Rejects trailing text such as "1x" and numbers that do not fit 32 bits.
  if (error != std::errc{} || end != last) return std::nullopt;
  return id;
}

std::vector<nlohmann::json> OrderedRelay::push(std::uint64_t index, nlohmann::json message) {
  // Drops indexes already delivered or at or past the end. A duplicate still waiting passes this
  // test, but emplace keeps the first.
  if (closed_ || index < next_ || (end_index_ && index >= *end_index_)) return {};
  waiting_.emplace(index, std::move(message));
  return drain();
}

std::vector<nlohmann::json> OrderedRelay::end(std::uint64_t end_index) {
  if (closed_ || end_index_) return {};
  end_index_ = end_index;
  return drain();
}

std::vector<nlohmann::json> OrderedRelay::drain() {
  std::vector<nlohmann::json> ready;
  // With 1 and 2 waiting and next_ at 0, pushing 0 releases 0, 1, 2 and leaves next_ at 3.
  for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
    ready.push_back({{"index", next_}, {"message", std::move(it->second)}});
    waiting_.erase(it);
    ++next_;
  }
  if (end_index_ && next_ >= *end_index_) {
    ready.push_back({{"index", *end_index_}, {"end", true}});
    closed_ = true;
    waiting_.clear();
  }
  return ready;
}

Channel::Channel(std::uint32_t callback_id, PostToMain post, Deliver deliver)
    : callback_id_(callback_id), post_(std::move(post)), deliver_(std::move(deliver)) {}

void Channel::send(nlohmann::json message) {
  std::uint64_t index = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closing) return;
    // Taken under the same lock as the closing test, so the index close reads equals the number of
    // accepted messages.
    index = state_->next_index++;
  }
  deliver_on_main([index, message = std::move(message)](OrderedRelay& relay) mutable {
    return relay.push(index, std::move(message));
  });
}

void Channel::close() {
  std::uint64_t end_index = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closing) return;
    state_->closing = true;
    end_index = state_->next_index;
  }
  deliver_on_main([end_index](OrderedRelay& relay) { return relay.end(end_index); });
}

void Channel::deliver_on_main(std::function<std::vector<nlohmann::json>(OrderedRelay&)> step) {
  // Captures the shared state and copies, not this, so the task can run after the Channel is gone.
  post_([state = state_, id = callback_id_, deliver = deliver_, step = std::move(step)] {
    for (const auto& frame : step(state->relay)) deliver(id, frame);
  });
}

}  // namespace sagewell::bridge
