#pragma once
// The pieces of an upload body on their way from the connection, which reads them
// asynchronously, to the route handler on a worker thread, which asks for one piece at a time.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace sagewell {

class UploadChannel {
 public:
  struct Piece {
    std::string bytes;
    bool done = false;    // the body has ended
    bool failed = false;  // the body cannot be read further (client gone, deadline, limit)
  };

  // Worker side: `ask` starts reading the next piece (which ends in deliver()); waits for it at
  // most `timeout`, after which the piece counts as failed.
  Piece pull(const std::function<void()>& ask, std::chrono::milliseconds timeout) {
    {
      std::lock_guard lock(mutex_);
      piece_.reset();
    }
    ask();
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [this] { return piece_.has_value(); })) return {{}, false, true};
    return std::move(*piece_);
  }

  // Connection side.
  void deliver(Piece piece) {
    {
      std::lock_guard lock(mutex_);
      piece_ = std::move(piece);
    }
    arrived_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<Piece> piece_;
};

}  // namespace sagewell
