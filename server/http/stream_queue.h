#pragma once
// The pieces of a streamed answer on their way from the producer (a worker thread) to the
// connection, which drains them asynchronously. The producer never waits for the network,
// unless more than `high_water` bytes are still queued for a client that reads slowly.
//
// Pieces written one after another without a pause between them travel as one: the connection
// sends whatever has gathered in a single write. The producer wakes the connection only when the
// connection found nothing to send and waits.
//
// The producer runs at a low priority, so the connection's side never waits for anything the
// producer may hold while it is preempted: not the lock (when the producer holds it, take() finds
// nothing this time and the producer wakes the connection once it lets go), and not the memory
// allocator's lock of the producer's arena (the connection copies the bytes into a buffer of its
// own and frees nothing the producer allocated; both sides reuse their buffers).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace sagewell {

class StreamQueue : public StreamWriter {
 public:
  struct Item {
    enum class Kind { piece, pause, end } kind = Kind::piece;
    std::size_t bytes = 0;  // piece: its length
    int pause_ms = 0;       // pause
    bool clean = true;      // end: false cuts the connection without ending the body
  };

  // `wake` is called from the producer's thread when the connection waits for an item; it must
  // not block.
  StreamQueue(std::size_t high_water, std::function<void()> wake);

  bool write(std::string_view piece) override;
  void pause(int ms) override;
  // The producer is done: the stream ends cleanly or is cut.
  void finish(bool clean);

  // The connection's side: the next item, if one can be had now, a piece's bytes copied into
  // `out`; when none, the connection is woken once there may be one.
  std::optional<Item> take(std::string& out);
  // The client is gone: every later write() returns false.
  void close();
  // The server stops before the producer is done: what is not yet taken is dropped, `last` and a
  // clean end follow instead, and every later write() returns false. Any thread but the
  // connection's (it may wait for the producer to let go of the lock).
  void interrupt(std::string_view last);

 private:
  void push(Item item);
  // Producer's side: lets go of the lock, then wakes the connection if it waits.
  void release(std::unique_lock<std::mutex>& lock);
  // Drops what has been taken from the front of the buffers, keeping their capacity.
  void compact();

  std::size_t high_water_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable drained_;
  std::string bytes_;         // the pieces' bytes, from `bytes_taken_` on not yet taken
  std::size_t bytes_taken_ = 0;
  std::vector<Item> items_;   // from `items_taken_` on not yet taken
  std::size_t items_taken_ = 0;
  std::atomic<bool> closed_{false};
  std::atomic<bool> consumer_waiting_{false};
};

}  // namespace sagewell
