#pragma once
// The HTTP transport: Boost.Beast over Asio. Connections, reading and writing are asynchronous
// on a few I/O threads; route handlers run on a small worker pool; a streamed answer is a queue
// of pieces the connection drains on its own, so an open stream holds no thread.
//
// Every connection has a deadline for its request head (also while idle between requests) and
// one for its body; bodies over the limit are refused whatever their transfer encoding; the
// number of open connections is bounded; stop() lets answers under way finish for a grace
// period, ends the streams still under way with their farewell, and then closes what is left.
// Connections and uploads are also bounded per client address. Large answers are written piece
// by piece as the client takes them, and memory is handed back to the system after them.
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "http/message.h"
#include "http/routes_table.h"

namespace sagewell {

struct TransportLimits {
  std::size_t max_body_bytes = 1 << 20;
  // Bodies of upload routes, which their handlers read part by part, have their own limit, and
  // only this many are read at once (each holds a worker while it arrives); more get 503.
  std::size_t max_upload_body_bytes = 21 << 20;
  std::size_t max_uploads = 8;
  std::size_t max_uploads_per_address = 4;
  std::size_t max_header_bytes = 16 * 1024;
  std::chrono::milliseconds header_timeout{10'000};
  // A body may take the grace period; from then on it must keep up with the minimum rate
  // (bytes per second, counted from the grace's end), so slow links get through while a
  // trickle is cut.
  std::chrono::milliseconds body_grace{10'000};
  std::size_t min_body_rate = 64 << 10;
  std::chrono::milliseconds write_timeout{30'000};  // a client that stops reading
  std::size_t max_connections = 512;
  std::size_t max_connections_per_address = 128;  // per IPv4 address or IPv6 /64
  std::chrono::milliseconds shutdown_grace{5'000};
  // After the grace, streams still under way are ended with their farewell; this long is given
  // for it to go out before every connection is closed.
  std::chrono::milliseconds farewell_window{1'000};
  int worker_threads = 8;
  std::size_t worker_stack_bytes = 8 << 20;
  int io_threads = 1;
};

// Called once per answered request: the request, the status and the time taken.
using RequestLog = std::function<void(const Request&, int status, double elapsed_ms)>;
// Called with the text of a handler's exception.
using FailureLog = std::function<void(const Request&, const std::string& what)>;
// Turns a handler's exception into its answer when it knows the kind (a full disk, say); false
// leaves it a 500.
using FailureAnswer = std::function<bool(std::exception_ptr failure, Response& response)>;

class HttpServer {
 public:
  HttpServer(const Routes& routes, TransportLimits limits, RequestLog on_request, FailureLog on_failure,
             FailureAnswer failure_answer = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; returns the port (useful with port 0). Throws std::runtime_error naming
  // the reason ("address already in use") when it cannot.
  int bind(const std::string& host, int port);
  // Serves until stop() has completed; call bind() first.
  void serve();
  // Graceful stop; callable from any thread, also before serve().
  void stop();
  bool running() const;
  std::size_t open_connections() const;

  struct Core;

 private:
  std::unique_ptr<Core> core_;
};

}  // namespace sagewell
