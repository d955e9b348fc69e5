#pragma once
// Internals of the HTTP transport shared by the listener and its connections.
// Boost 1.74 Asio uses std::exchange without including <utility>.
#include <utility>

#include <atomic>
#include <boost/asio.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "http/doorbell.h"
#include "http/http_server.h"
#include "http/share_counter.h"
#include "http/worker_pool.h"

namespace sagewell {

class Connection;

struct HttpServer::Core {
  Core(const Routes& routes, TransportLimits limits, RequestLog on_request, FailureLog on_failure,
       FailureAnswer failure_answer);

  void accept();
  void begin_stop();
  void end_streams();
  void finish_stop();
  // After a large request or answer: memory the allocator keeps is handed back to the system
  // soon, on a worker, at most once per moment however many large answers end.
  void trim_memory_soon();
  void connection_opened(const std::shared_ptr<Connection>& connection);
  void connection_closed(const Connection* connection);

  const Routes& routes;
  const TransportLimits limits;
  const RequestLog on_request;
  const FailureLog on_failure;
  const FailureAnswer failure_answer;
  ShareCounter connections_per_address;
  ShareCounter uploads_per_address;
  std::atomic<bool> trim_pending{false};

  std::atomic<bool> serving{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> tearing_down{false};  // the server object is being destroyed
  std::atomic<std::size_t> open{0};
  std::atomic<std::size_t> uploads{0};  // upload bodies being read by their handlers
  bool stopped = false;  // I/O thread only
  std::mutex registry_mutex;
  std::unordered_map<const Connection*, std::weak_ptr<Connection>> registry;

  // Declared last, destroyed first: pending handlers release their connections while the
  // registry above still exists.
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor{ioc};
  WorkerPool workers;
  // Stream producers run apart, so short requests (health, sign-in) never queue behind analysis runs.
  WorkerPool producers;
  boost::asio::steady_timer grace{ioc};
  // How stream producers wake their connections.
  Doorbell doorbell{ioc};
  // Keeps the I/O threads running while a connection waits for its handler on a worker.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
};

}  // namespace sagewell
