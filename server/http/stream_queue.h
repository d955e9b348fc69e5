#pragma once
// The pieces of a streamed answer on their way from the producer (a worker thread) to the
// connection, which drains them asynchronously. The producer never waits for the network,
// unless more than `high_water` bytes are still queued for a client that reads slowly.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "http/message.h"

namespace sagewell {

class StreamQueue : public StreamWriter {
 public:
  struct Item {
    enum class Kind { piece, pause, end } kind = Kind::piece;
    std::string bytes;  // piece
    int pause_ms = 0;   // pause
    bool clean = true;  // end: false cuts the connection without ending the body
  };

  // `wake` is called (from the producer's thread) whenever an item was added.
  StreamQueue(std::size_t high_water, std::function<void()> wake);

  bool write(std::string_view piece) override;
  void pause(int ms) override;
  // The producer is done: the stream ends cleanly or is cut.
  void finish(bool clean);

  // The connection's side: the next item, if any.
  std::optional<Item> take();
  // The client is gone: drops what is queued, and every later write() returns false.
  void close();

 private:
  void push(Item item);

  std::size_t high_water_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable drained_;
  std::deque<Item> items_;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
};

}  // namespace sagewell
