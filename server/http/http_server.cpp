/*
 * Accepts TCP connections and winds them down in stages when the server stops. bind() opens the
 * listener and must come before serve(), which runs the I/O context on the calling thread and any
 * extra ones until shutdown is complete. An accepted socket becomes a Connection holding a lease
 * on its address's share, or gets a ready-made refusal. stop() only posts begin_stop(); from there
 * idle connections close, busy ones get the grace period, remaining streams get a farewell window,
 * and finish_stop() drops the work guard so that serve() can return.
 */
#include "http/http_server.h"

#include <malloc.h>

#include <cctype>
#include <stdexcept>
#include <thread>
#include <vector>

#include "http/client_address.h"
#include "http/connection.h"
#include "http/server_core.h"

namespace sagewell {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string lower_text(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What a client over the connection limit gets before the connection is closed.
const std::string kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: application/json\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Retry-After: 1\r\n"
    "Connection: close\r\n"
    "Content-Length: 46\r\n\r\n"
    "{\"detail\":\"server busy: too many connections\"}";

// What a client gets when its address holds its share of connections already.
std::string address_busy_answer(std::size_t limit) {
  const std::string body = "{\"detail\":\"too many connections from this address: at most " + std::to_string(limit) +
                           " at once\",\"limit\":\"connections_per_address\",\"max\":" + std::to_string(limit) + "}";
  return "HTTP/1.1 429 Too Many Requests\r\n"
         "Content-Type: application/json\r\n"
         "Access-Control-Allow-Origin: *\r\n"
         "Retry-After: 1\r\n"
         "Connection: close\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The completion handler keeps the socket and the text alive, since async_write only refers to the
// caller's buffer. The socket is closed whether or not the write succeeded.
void turn_away(tcp::socket socket, std::shared_ptr<const std::string> answer) {
  auto held = std::make_shared<tcp::socket>(std::move(socket));
  net::async_write(*held, net::buffer(*answer), [held, answer](boost::system::error_code, std::size_t) {
    boost::system::error_code ignored;
    held->shutdown(tcp::socket::shutdown_both, ignored);
    held->close(ignored);
  });
}

}  // namespace

// Both pools have the same size, but producers run at background priority, so long streams yield
// the processor to request handlers.
HttpServer::Core::Core(const Routes& routes_in, TransportLimits limits_in, RequestLog on_request_in,
                       FailureLog on_failure_in, FailureAnswer failure_answer_in)
    : routes(routes_in), limits(limits_in), on_request(std::move(on_request_in)),
      on_failure(std::move(on_failure_in)), failure_answer(std::move(failure_answer_in)),
      connections_per_address(limits_in.max_connections_per_address),
      uploads_per_address(limits_in.max_uploads_per_address),
      workers(limits_in.worker_threads, limits_in.worker_stack_bytes),
      producers(limits_in.worker_threads, limits_in.worker_stack_bytes, WorkerPool::Priority::background) {}

// Takes one connection and then calls itself for the next. Each socket gets its own strand, so its
// handlers do not overlap even with several I/O threads.
void HttpServer::Core::accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](boost::system::error_code ec, tcp::socket socket) {
    // Closing the acceptor in begin_stop() ends the loop here; other accept errors fall through
    // and the loop goes on.
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      boost::system::error_code unknown;
      const auto peer = socket.remote_endpoint(unknown);
      // Peers whose address cannot be read share the one key "unknown", so they are limited
      // together.
      const std::string key = unknown ? std::string("unknown") : share_key(peer.address());
      // The total is checked before the address share. With 16 allowed per address, a 17th
      // connection from one address gets the 429, or the 503 if the server is full as well.
      if (open.load() >= limits.max_connections) {
        static const auto busy = std::make_shared<const std::string>(kBusyAnswer);
        turn_away(std::move(socket), busy);
      } else if (auto share = connections_per_address.acquire(key)) {
        auto connection = std::make_shared<Connection>(std::move(socket), *this, key, std::move(*share));
        connection_opened(connection);
        connection->start();
      } else {
        turn_away(std::move(socket), std::make_shared<const std::string>(address_busy_answer(limits.max_connections_per_address)));
      }
    }
    accept();
  });
}

// The registry holds weak pointers, so being listed does not keep a connection alive.
void HttpServer::Core::connection_opened(const std::shared_ptr<Connection>& connection) {
  ++open;
  std::lock_guard lock(registry_mutex);
  registry.emplace(connection.get(), connection);
}

void HttpServer::Core::connection_closed(const Connection* connection) {
  {
    std::lock_guard lock(registry_mutex);
    registry.erase(connection);
  }
  // The last connection to close during a stop ends the stop early, without waiting for the grace
  // timer. During teardown nothing is posted, as the I/O context is about to go.
  if (--open == 0 && stopping && !tearing_down) net::post(ioc, [this] { finish_stop(); });
}

// Stop taking connections, close the idle ones, and give the others the grace period.
void HttpServer::Core::begin_stop() {
  boost::system::error_code ignored;
  acceptor.close(ignored);
  // Connections are gathered under the lock but told, and released, outside it, because
  // connection_closed() takes the same mutex.
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(registry_mutex);
    for (auto& [key, weak] : registry) {
      if (auto connection = weak.lock()) live.push_back(std::move(connection));
    }
  }
  if (live.empty()) return finish_stop();
  for (auto& connection : live) connection->post_stop_when_idle();
  grace.expires_after(limits.shutdown_grace);
  grace.async_wait([this](boost::system::error_code ec) {
    if (!ec) end_streams();
  });
}

// The grace is over: streams still under way end with their farewell, which gets a short moment
// to go out before everything is closed.
void HttpServer::Core::end_streams() {
  // A stop that finished early may have come after the grace timer had already fired.
  if (stopped) return;
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(registry_mutex);
    for (auto& [key, weak] : registry) {
      if (auto connection = weak.lock()) live.push_back(std::move(connection));
    }
  }
  for (auto& connection : live) connection->post_farewell();
  grace.expires_after(limits.farewell_window);
  grace.async_wait([this](boost::system::error_code ec) {
    if (!ec) finish_stop();
  });
}

void HttpServer::Core::trim_memory_soon() {
  // Requests made while a trim is pending are merged into it, so a burst of large answers costs
  // one trim.
  if (trim_pending.exchange(true)) return;
  auto timer = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(200));
  timer->async_wait([this, timer](boost::system::error_code) {
    // The trim can take a while, so it runs on a worker and not on an I/O thread. The flag is
    // cleared only afterwards.
    net::post(workers.context(), [this] {
      malloc_trim(0);
      trim_pending = false;
    });
  });
}

// Reached when no connection is left or when the farewell window ends, so `stopped` lets only the
// first call through.
void HttpServer::Core::finish_stop() {
  if (stopped) return;
  stopped = true;
  grace.cancel();
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(registry_mutex);
    for (auto& [key, weak] : registry) {
      if (auto connection = weak.lock()) live.push_back(std::move(connection));
    }
  }
  for (auto& connection : live) connection->post_force_close();
  doorbell.stop();
  // With the guard gone, run() returns once the remaining handlers have finished.
  work.reset();
}

HttpServer::HttpServer(const Routes& routes, TransportLimits limits, RequestLog on_request, FailureLog on_failure,
                       FailureAnswer failure_answer)
    : core_(std::make_unique<Core>(routes, limits, std::move(on_request), std::move(on_failure),
                                   std::move(failure_answer))) {}

// stop() does not wait, so serve() must have returned before the server is destroyed. The pools
// are joined while the core still exists, because their tasks may use it.
HttpServer::~HttpServer() {
  stop();
  core_->tearing_down = true;
  core_->workers.join();
  core_->producers.join();
}

int HttpServer::bind(const std::string& host, int port) {
  const std::string where = host + ":" + std::to_string(port);
  try {
    tcp::resolver resolver(core_->ioc);
    // Only the first address the host resolves to is used.
    const auto endpoint = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service)->endpoint();
    auto& acceptor = core_->acceptor;
    acceptor.open(endpoint.protocol());
    // SO_REUSEADDR only (restart while old connections linger in TIME_WAIT); never SO_REUSEPORT,
    // so a second server on the same port fails here instead of sharing its requests.
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    // Returns the actual port, which differs from the argument when that is 0 and the system picks
    // one.
    return acceptor.local_endpoint().port();
  } catch (const boost::system::system_error& e) {
    boost::system::error_code ignored;
    // Closing lets a later bind() open the acceptor afresh.
    core_->acceptor.close(ignored);
    throw std::runtime_error("cannot listen on " + where + ": " + lower_text(e.code().message()));
  }
}

void HttpServer::serve() {
  auto& core = *core_;
  // A server stopped before it was started returns at once and cannot be started again.
  if (core.stopping) return;
  core.work.emplace(core.ioc.get_executor());
  core.doorbell.start();
  core.accept();
  core.serving = true;
  std::vector<std::thread> extra;
  // The calling thread is one of the I/O threads: with io_threads = 4, three more are started
  // here.
  for (int i = 1; i < core.limits.io_threads; ++i) extra.emplace_back([&core] { core.ioc.run(); });
  core.ioc.run();
  for (auto& thread : extra) thread.join();
  core.serving = false;
}

void HttpServer::stop() {
  auto& core = *core_;
  // Repeated calls do nothing. The work is posted so that the shutdown starts on an I/O thread,
  // and the caller returns immediately.
  if (core.stopping.exchange(true)) return;
  net::post(core.ioc, [&core] { core.begin_stop(); });
}

bool HttpServer::running() const { return core_->serving; }

std::size_t HttpServer::open_connections() const { return core_->open; }

}  // namespace sagewell
