// Streams of messages from a command to a page callback. Every message gets a
// running index when it is sent (from any thread); delivery to the page happens
// on the main thread strictly in index order, and the end frame (carrying the
// index after the last message) only once everything before it went out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace sagewell::bridge {

// The page passes a channel as the text "__CHANNEL__:<callback id>".
std::optional<std::uint32_t> parse_channel_argument(const nlohmann::json& argument);

// Re-establishes index order for frames that may arrive out of order.
class OrderedRelay {
 public:
  // Each returns the frames that may now be delivered, in order:
  // {"index": i, "message": m} and finally {"index": n, "end": true}.
  std::vector<nlohmann::json> push(std::uint64_t index, nlohmann::json message);
  std::vector<nlohmann::json> end(std::uint64_t end_index);
  bool closed() const { return closed_; }

 private:
  std::vector<nlohmann::json> drain();

  std::uint64_t next_ = 0;
  std::map<std::uint64_t, nlohmann::json> waiting_;
  std::optional<std::uint64_t> end_index_;
  bool closed_ = false;
};

class Channel {
 public:
  using PostToMain = std::function<void(std::function<void()>)>;
  using Deliver = std::function<void(std::uint32_t callback_id, const nlohmann::json& frame)>;

  // `post` runs a task on the main thread (thread-safe); `deliver` runs there.
  Channel(std::uint32_t callback_id, PostToMain post, Deliver deliver);

  void send(nlohmann::json message);  // any thread
  void close();                       // any thread; later sends are dropped

 private:
  struct State {
    std::mutex mutex;
    std::uint64_t next_index = 0;
    bool closing = false;
    OrderedRelay relay;  // touched only on the main thread
  };
  void deliver_on_main(std::function<std::vector<nlohmann::json>(OrderedRelay&)> step);

  std::uint32_t callback_id_;
  PostToMain post_;
  Deliver deliver_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace sagewell::bridge
