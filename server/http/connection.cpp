#include "http/connection.h"

#include <array>

#include "http/json_response.h"
#include "http/request_target.h"

namespace sagewell {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

// A slow reader may leave this much of a stream queued before its producer waits.
constexpr std::size_t kStreamHighWater = 1 << 20;

void apply_headers(http::response_header<>& header, const Response& response) {
  for (const auto& [name, value] : response.headers) header.set(name, value);
  header.set(http::field::access_control_allow_origin, "*");
}

}  // namespace

Connection::Connection(net::ip::tcp::socket socket, HttpServer::Core& core)
    : stream_(std::move(socket)), core_(core), pause_timer_(stream_.get_executor()) {}

Connection::~Connection() { core_.connection_closed(this); }

void Connection::start() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_head(); });
}

void Connection::post_stop_when_idle() {
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->stop_when_idle(); });
}

void Connection::post_force_close() {
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->force_close(); });
}

void Connection::stop_when_idle() {
  keep_alive_ = false;
  if (!busy_) close();
}

void Connection::force_close() {
  if (queue_) queue_->close();
  close();
}

void Connection::close() {
  if (closed_) return;
  closed_ = true;
  if (queue_) queue_->close();
  pause_timer_.cancel();
  beast::error_code ignored;
  stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  stream_.close();
}

// The deadline for a request head runs from the moment the connection waits for it, so an idle
// keep-alive connection and one that trickles its header are both closed when it passes.
void Connection::read_head() {
  if (closed_) return;
  if (core_.stopping) return close();
  busy_ = false;
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(core_.limits.max_header_bytes));
  parser_->body_limit(core_.limits.max_body_bytes);
  stream_.expires_after(core_.limits.header_timeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
}

void Connection::on_head(beast::error_code ec) {
  if (ec) return on_read_error(ec);
  busy_ = true;
  started_ = std::chrono::steady_clock::now();
  const auto& head = parser_->get();
  if (beast::iequals(head[http::field::expect], "100-continue")) {
    auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    stream_.expires_after(core_.limits.write_timeout);
    http::async_write(stream_, *interim, [self = shared_from_this(), interim](beast::error_code ec2, std::size_t) {
      if (ec2) return self->close();
      self->read_body();
    });
    return;
  }
  read_body();
}

void Connection::read_body() {
  stream_.expires_after(core_.limits.body_timeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

void Connection::on_read_error(beast::error_code ec) {
  if (ec == http::error::body_limit) return refuse(413, "request body too large");
  if (ec == http::error::header_limit) return refuse(431, "request header fields too large");
  if (ec == beast::error::timeout && busy_) return refuse(408, "request body not received in time");
  if (&ec.category() == &http::make_error_code(http::error::bad_target).category() &&
      ec != http::error::end_of_stream && ec != http::error::partial_message) {
    return refuse(400, "bad request: " + ec.message());
  }
  close();  // closed by the client, idle too long, or the server is stopping
}

void Connection::on_body(beast::error_code ec) {
  if (ec) return on_read_error(ec);
  auto message = parser_->release();
  Request request;
  request.method = std::string(message.method_string());
  auto target = parse_target(std::string_view(message.target().data(), message.target().size()));
  request.path = std::move(target.path);
  request.query = std::move(target.query);
  for (const auto& field : message) {
    request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = std::move(message.body());
  beast::error_code ignored;
  request.remote_address = stream_.socket().remote_endpoint(ignored).address().to_string();
  keep_alive_ = message.keep_alive() && !core_.stopping;
  stream_.expires_never();

  if (request.method == "OPTIONS") {
    Response preflight;
    preflight.status = 204;
    preflight.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
    preflight.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    preflight.set_header("Access-Control-Allow-Private-Network", "true");
    preflight.set_header("Access-Control-Max-Age", "600");
    return answer(std::move(request), std::move(preflight));
  }
  dispatch(std::move(request));
}

// Handlers may block (database, password hashing), so they run on the worker pool.
void Connection::dispatch(Request request) {
  net::post(core_.workers, [self = shared_from_this(), request = std::move(request)]() mutable {
    Response response;
    try {
      self->core_.routes.dispatch(request, response);
    } catch (const std::exception& e) {
      if (self->core_.on_failure) self->core_.on_failure(request, e.what());
      response = Response{};
      send_error(response, 500, "internal server error");
    } catch (...) {
      if (self->core_.on_failure) self->core_.on_failure(request, "unknown exception");
      response = Response{};
      send_error(response, 500, "internal server error");
    }
    net::post(self->stream_.get_executor(),
              [self, request = std::move(request), response = std::move(response)]() mutable {
                self->answer(std::move(request), std::move(response));
              });
  });
}

void Connection::answer(Request request, Response response) {
  request_ = std::move(request);
  if (closed_) return;
  if (response.stream) return start_stream(std::move(response));
  write_plain(std::move(response));
}

void Connection::refuse(int status, const std::string& message) {
  if (closed_) return;
  busy_ = true;
  keep_alive_ = false;
  linger_ = true;
  started_ = std::chrono::steady_clock::now();
  request_ = Request{};
  if (parser_ && parser_->is_header_done()) {
    request_.method = std::string(parser_->get().method_string());
    request_.path = parse_target(std::string_view(parser_->get().target().data(), parser_->get().target().size())).path;
  }
  Response response;
  send_error(response, status, message);
  write_plain(std::move(response));
}

void Connection::write_plain(Response response) {
  auto message = std::make_shared<http::response<http::string_body>>();
  message->version(11);
  message->result(static_cast<unsigned>(response.status));
  apply_headers(message->base(), response);
  message->body() = std::move(response.body);
  message->keep_alive(keep_alive_);
  message->prepare_payload();
  const int status = response.status;
  stream_.expires_after(core_.limits.write_timeout);
  http::async_write(stream_, *message, [self = shared_from_this(), message, status](beast::error_code ec, std::size_t) {
    self->finish_request(status);
    if (!ec && self->linger_) return self->drain();
    if (ec || !self->keep_alive_) return self->close();
    self->read_head();
  });
}

void Connection::start_stream(Response response) {
  auto header = std::make_shared<http::response<http::empty_body>>();
  header->version(11);
  header->result(static_cast<unsigned>(response.status));
  apply_headers(header->base(), response);
  header->keep_alive(keep_alive_);
  header->chunked(true);
  auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*header);
  std::weak_ptr<Connection> weak = weak_from_this();
  auto executor = stream_.get_executor();
  queue_ = std::make_shared<StreamQueue>(kStreamHighWater, [weak, executor] {
    net::post(executor, [weak] {
      if (auto self = weak.lock()) self->pump();
    });
  });
  writing_ = true;
  stream_.expires_after(core_.limits.write_timeout);
  http::async_write_header(stream_, *serializer,
                           [self = shared_from_this(), header, serializer](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             if (ec) return self->close();
                             self->pump();
                           });
  // The producer's task keeps this connection alive while it runs (between two pieces nothing
  // else may hold it), and hands it on to the last wake-up, which writes the end of the stream.
  net::post(core_.workers, [self = shared_from_this(), queue = queue_, producer = std::move(response.stream)] {
    bool clean = false;
    try {
      clean = producer(*queue);
    } catch (const std::exception& e) {
      if (self->core_.on_failure) self->core_.on_failure(self->request_, e.what());
    } catch (...) {
      if (self->core_.on_failure) self->core_.on_failure(self->request_, "unknown exception");
    }
    queue->finish(clean);
    net::post(self->stream_.get_executor(), [self] { self->pump(); });
  });
}

// Sends the next queued piece, waits out a pause, or ends the stream; one step at a time.
void Connection::pump() {
  if (writing_ || closed_ || !queue_) return;
  current_ = queue_->take();
  if (!current_) return;
  writing_ = true;
  auto self = shared_from_this();
  switch (current_->kind) {
    case StreamQueue::Item::Kind::piece:
      stream_.expires_after(core_.limits.write_timeout);
      net::async_write(stream_, http::make_chunk(net::buffer(current_->bytes)),
                       [self](beast::error_code ec, std::size_t) {
                         self->writing_ = false;
                         if (ec) return self->close();
                         self->pump();
                       });
      return;
    case StreamQueue::Item::Kind::pause:
      pause_timer_.expires_after(std::chrono::milliseconds(current_->pause_ms));
      pause_timer_.async_wait([self](beast::error_code ec) {
        self->writing_ = false;
        if (ec) return self->close();
        self->pump();
      });
      return;
    case StreamQueue::Item::Kind::end:
      end_stream(current_->clean);
      return;
  }
}

void Connection::end_stream(bool clean) {
  queue_.reset();
  if (!clean) {
    // A cut stream: the client sees the connection drop before the body ended.
    finish_request(200);
    return close();
  }
  stream_.expires_after(core_.limits.write_timeout);
  net::async_write(stream_, http::make_chunk_last(), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    self->finish_request(200);
    if (ec || !self->keep_alive_) return self->close();
    self->read_head();
  });
}

// After refusing a request whose body is still arriving: stop sending, then read and drop what
// the client still sends for a moment, so that closing does not reset the connection before the
// client has read the refusal.
void Connection::drain() {
  beast::error_code ignored;
  stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  stream_.expires_after(std::chrono::milliseconds(500));
  drain_more(0);
}

void Connection::drain_more(std::size_t drained) {
  constexpr std::size_t kMaxDrained = 4 << 20;
  auto scratch = std::make_shared<std::array<char, 16 * 1024>>();
  stream_.async_read_some(net::buffer(*scratch),
                          [self = shared_from_this(), scratch, drained](beast::error_code ec, std::size_t n) {
                            if (ec || drained + n > kMaxDrained) return self->close();
                            self->drain_more(drained + n);
                          });
}

void Connection::finish_request(int status) {
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
  if (core_.on_request && !request_.method.empty()) core_.on_request(request_, status, elapsed);
  busy_ = false;
}

}  // namespace sagewell
