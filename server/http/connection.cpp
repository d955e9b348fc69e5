#include "http/connection.h"

#include <algorithm>
#include <array>

#include "http/json_response.h"
#include "http/multipart.h"
#include "http/request_target.h"
#include "http/upload_channel.h"

namespace sagewell {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

// A slow reader may leave this much of a stream queued before its producer waits.
constexpr std::size_t kStreamHighWater = 1 << 20;
// Requests and answers at least this large are followed by handing memory back to the system.
constexpr std::size_t kLargeBytes = 1 << 20;
// How often a body's pace is checked once its grace period is over.
constexpr std::chrono::milliseconds kPaceCheck{250};

void apply_headers(http::response_header<>& header, const Response& response) {
  for (const auto& [name, value] : response.headers) header.set(name, value);
  header.set(http::field::access_control_allow_origin, "*");
}

}  // namespace

Connection::Connection(net::ip::tcp::socket socket, HttpServer::Core& core, std::string address,
                       ShareCounter::Lease share)
    : stream_(std::move(socket)), core_(core), address_(std::move(address)), address_share_(std::move(share)),
      pause_timer_(stream_.get_executor()), body_deadline_(stream_.get_executor()) {}

Connection::~Connection() { core_.connection_closed(this); }

void Connection::start() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_head(); });
}

void Connection::post_stop_when_idle() {
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->stop_when_idle(); });
}

void Connection::post_farewell() {
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->send_farewell(); });
}

void Connection::post_force_close() {
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->force_close(); });
}

void Connection::stop_when_idle() {
  keep_alive_ = false;
  if (!busy_) close();
}

// The producer's pieces not yet sent give way to the farewell, made on a worker (it may write to
// the store); a pause under way is cut short so that it goes out at once.
void Connection::send_farewell() {
  if (closed_ || !queue_ || !farewell_ || farewell_sent_) return;
  farewell_sent_ = true;
  net::post(core_.workers.context(), [self = shared_from_this(), queue = queue_, farewell = farewell_] {
    std::string last;
    try {
      last = farewell();
    } catch (const std::exception& e) {
      if (self->core_.on_failure) self->core_.on_failure(self->request_, e.what());
    }
    queue->interrupt(last);
    net::post(self->stream_.get_executor(), [self] {
      self->pause_timer_.cancel();
      self->pump();
    });
  });
}

void Connection::force_close() {
  if (queue_) queue_->close();
  close();
}

void Connection::close() {
  if (closed_) return;
  closed_ = true;
  // A large answer cut off (a client that stopped reading) is let go of like one that ended.
  if (large_ || answer_bytes_ >= kLargeBytes) core_.trim_memory_soon();
  if (queue_) queue_->close();
  retire_queue();
  auto held = std::move(streaming_);  // released when this step is done
  pause_timer_.cancel();
  body_deadline_.cancel();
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
  parser_.reset();
  upload_.reset();
  upload_error_ = {};
  upload_share_.reset();
  body_late_ = false;
  large_ = false;
  answer_bytes_ = 0;
  request_ = Request{};
  head_.emplace();
  head_->header_limit(static_cast<std::uint32_t>(core_.limits.max_header_bytes));
  // The limit that fits the route is applied once the head names it.
  head_->body_limit(std::max(core_.limits.max_body_bytes, core_.limits.max_upload_body_bytes));
  stream_.expires_after(core_.limits.header_timeout);
  http::async_read_header(stream_, buffer_, *head_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
}

void Connection::on_head(beast::error_code ec) {
  if (ec) return on_read_error(ec);
  busy_ = true;
  started_ = std::chrono::steady_clock::now();
  const auto& head = head_->get();
  request_.method = std::string(head.method_string());
  auto target = parse_target(std::string_view(head.target().data(), head.target().size()));
  request_.path = std::move(target.path);
  request_.query = std::move(target.query);
  for (const auto& field : head) request_.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  beast::error_code ignored;
  request_.remote_address = stream_.socket().remote_endpoint(ignored).address().to_string();
  request_.address_share = address_;
  keep_alive_ = head.keep_alive() && !core_.stopping;

  const bool upload = core_.routes.is_upload(request_.method, request_.path);
  const auto limit = upload ? core_.limits.max_upload_body_bytes : core_.limits.max_body_bytes;
  if (const auto length = head_->content_length(); length && *length > limit) {
    return refuse(413, "request body too large: at most " + std::to_string(limit) + " bytes are accepted");
  }
  if (upload) {
    upload_share_ = core_.uploads_per_address.acquire(address_);
    if (!upload_share_) {
      const auto most = std::to_string(core_.limits.max_uploads_per_address);
      Response response;
      send_json(response, 429,
                {{"detail", "too many uploads at once from this address: at most " + most + ", try again shortly"},
                 {"limit", "uploads_per_address"},
                 {"max", core_.limits.max_uploads_per_address}});
      response.set_header("Retry-After", "2");
      return refuse(std::move(response));
    }
    if (core_.uploads.fetch_add(1) >= core_.limits.max_uploads) {
      --core_.uploads;
      upload_share_.reset();
      return refuse(503, "server busy: too many uploads at once, try again shortly");
    }
    upload_.emplace(std::move(*head_));
    upload_->body_limit(limit);
  } else {
    parser_.emplace(std::move(*head_));
    parser_->body_limit(limit);
  }
  head_.reset();
  const bool wants_continue =
      beast::iequals(upload ? upload_->get()[http::field::expect] : parser_->get()[http::field::expect], "100-continue");
  if (!wants_continue) return after_continue(upload);
  auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
  stream_.expires_after(core_.limits.write_timeout);
  http::async_write(stream_, *interim, [self = shared_from_this(), interim, upload](beast::error_code ec2, std::size_t) {
    if (ec2) {
      if (upload) {
        --self->core_.uploads;
        self->upload_share_.reset();
      }
      return self->close();
    }
    self->after_continue(upload);
  });
}

void Connection::after_continue(bool upload) {
  if (upload) return begin_upload();
  read_body();
}

// A body has its grace period; from then on it must have arrived at the minimum rate, counted
// from the grace's end. A stalled or trickling body is cut (408) without holding a fixed deadline
// over honest slow links.
void Connection::start_body_deadline() {
  stream_.expires_never();
  body_late_ = false;
  body_started_ = std::chrono::steady_clock::now();
  upload_received_ = 0;
  watch_body_pace();
}

void Connection::watch_body_pace() {
  const auto elapsed = std::chrono::steady_clock::now() - body_started_;
  const auto grace = core_.limits.body_grace;
  body_deadline_.expires_after(elapsed < grace ? std::chrono::duration_cast<std::chrono::milliseconds>(grace - elapsed) +
                                                     std::chrono::milliseconds(1)
                                               : kPaceCheck);
  body_deadline_.async_wait([weak = weak_from_this()](beast::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || self->closed_) return;
    if (!self->body_behind()) return self->watch_body_pace();
    self->body_late_ = true;
    beast::error_code ignored;
    self->stream_.socket().cancel(ignored);
  });
}

bool Connection::body_behind() const {
  if ((upload_ && upload_->is_done()) || (parser_ && parser_->is_done())) return false;
  const auto elapsed = std::chrono::steady_clock::now() - body_started_;
  if (elapsed <= core_.limits.body_grace) return false;
  const double seconds = std::chrono::duration<double>(elapsed - core_.limits.body_grace).count();
  const double owed = seconds * static_cast<double>(core_.limits.min_body_rate);
  const std::size_t received = upload_ ? upload_received_ : parser_ ? parser_->get().body().size() : 0;
  return static_cast<double>(received) < owed;
}

void Connection::read_body() {
  start_body_deadline();
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

void Connection::on_read_error(beast::error_code ec) {
  if (ec == http::error::body_limit) return refuse(413, "request body too large");
  if (ec == http::error::header_limit) return refuse(431, "request header fields too large");
  if (body_late_) return refuse(408, "request body not received in time");
  if (&ec.category() == &http::make_error_code(http::error::bad_target).category() &&
      ec != http::error::end_of_stream && ec != http::error::partial_message) {
    return refuse(400, "bad request: " + ec.message());
  }
  close();  // closed by the client, idle too long, or the server is stopping
}

void Connection::on_body(beast::error_code ec) {
  body_deadline_.cancel();
  if (ec) return on_read_error(ec);
  Request request = request_;
  request.body = std::move(parser_->get().body());
  if (request.body.size() >= kLargeBytes) large_ = true;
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
  if (const auto* instant = core_.routes.instant(request.method, request.path)) {
    Response response = run_handler(request, [&](Response& res) { (*instant)(request, res); });
    return answer(std::move(request), std::move(response));
  }
  dispatch(std::move(request), false);
}

// The handler of an upload route runs at once; its reads of the body come back here one piece at
// a time. The body must keep the pace of the body deadline.
void Connection::begin_upload() {
  start_body_deadline();
  Request request = request_;
  if (const auto boundary = multipart_boundary(request.header("Content-Type"))) {
    auto channel = std::make_shared<UploadChannel>();
    std::weak_ptr<Connection> weak = weak_from_this();
    // The connection always answers a read (with a failure when the pace check cuts the body);
    // this only guards against waiting forever.
    const auto patience = core_.limits.body_grace + core_.limits.write_timeout;
    request.read_upload = [weak, channel, boundary = *boundary, patience](
                              const std::function<bool(const UploadPart&)>& on_part,
                              const std::function<bool(std::string_view)>& on_data) {
      auto ask = [&] {
        auto self = weak.lock();
        if (!self) return channel->deliver({{}, false, true});
        net::post(self->stream_.get_executor(), [self, channel] { self->read_upload_piece(channel); });
      };
      MultipartParser parser(boundary);
      for (;;) {
        auto piece = channel->pull(ask, patience);
        if (piece.failed) return false;
        if (!parser.finished() && !parser.feed(piece.bytes, on_part, on_data)) return false;
        // Past the closing boundary the rest is read only so that the connection may be reused.
        if (piece.done) return parser.finished();
      }
    };
  }
  dispatch(std::move(request), true);
}

void Connection::read_upload_piece(const std::shared_ptr<UploadChannel>& channel) {
  if (closed_ || !upload_) return channel->deliver({{}, false, true});
  if (upload_->is_done()) return channel->deliver({{}, true, false});
  if (body_late_) {
    upload_error_ = beast::error::timeout;
    return channel->deliver({{}, false, true});
  }
  constexpr std::size_t kPiece = 64 * 1024;
  upload_buffer_.resize(kPiece);
  auto& body = upload_->get().body();
  body.data = upload_buffer_.data();
  body.size = upload_buffer_.size();
  body.more = true;
  http::async_read_some(stream_, buffer_, *upload_,
                        [self = shared_from_this(), channel](beast::error_code ec, std::size_t) {
                          if (ec == http::error::need_buffer) ec = {};
                          if (ec) {
                            self->upload_error_ = self->body_late_ ? beast::error::timeout : ec;
                            return channel->deliver({{}, false, true});
                          }
                          const auto got = self->upload_buffer_.size() - self->upload_->get().body().size;
                          self->upload_received_ += got;
                          channel->deliver({std::string(self->upload_buffer_.data(), got), self->upload_->is_done(), false});
                        });
}

// A handler's exception answers 500 and is logged; it never reaches the transport.
Response Connection::run_handler(const Request& request, const std::function<void(Response&)>& handle) {
  Response response;
  try {
    handle(response);
  } catch (const std::exception& e) {
    response = Response{};
    if (core_.failure_answer && core_.failure_answer(std::current_exception(), response)) return response;
    if (core_.on_failure) core_.on_failure(request, e.what());
    response = Response{};
    send_error(response, 500, "internal server error");
  } catch (...) {
    if (core_.on_failure) core_.on_failure(request, "unknown exception");
    response = Response{};
    send_error(response, 500, "internal server error");
  }
  return response;
}

// Handlers may block (database, password hashing, an upload arriving), so they run on the worker pool.
void Connection::dispatch(Request request, bool upload) {
  net::post(core_.workers.context(), [self = shared_from_this(), request = std::move(request), upload]() mutable {
    Response response =
        self->run_handler(request, [&](Response& res) { self->core_.routes.dispatch(request, res); });
    if (upload) --self->core_.uploads;
    request.read_upload = nullptr;
    // Started from here rather than from the I/O thread, which never touches the producers' queue.
    auto queue = response.stream ? self->launch_producer(request, std::move(response.stream)) : nullptr;
    net::post(self->stream_.get_executor(), [self, request = std::move(request), response = std::move(response),
                                             queue = std::move(queue)]() mutable {
      self->answer(std::move(request), std::move(response), std::move(queue));
    });
  });
}

void Connection::answer(Request request, Response response, std::shared_ptr<StreamQueue> queue) {
  request_ = std::move(request);
  if (closed_) {
    if (queue) queue->close();
    queue_ = std::move(queue);
    return retire_queue();
  }
  body_deadline_.cancel();
  if (upload_ && !upload_->is_done()) {
    // The handler stopped reading the upload: the rest is drained after the answer, then the
    // connection ends. A body the transport refused answers as such, whatever the handler said.
    keep_alive_ = false;
    linger_ = true;
    if (upload_error_ == http::error::body_limit) {
      response = Response{};
      send_error(response, 413, "request body too large");
    } else if (upload_error_ == beast::error::timeout) {
      response = Response{};
      send_error(response, 408, "request body not received in time");
    }
  }
  upload_share_.reset();
  if (response.stream && !queue) queue = launch_producer(request_, std::move(response.stream));
  if (queue) return start_stream(std::move(response), std::move(queue));
  if (response.pieces) return start_pieces(std::move(response));
  write_plain(std::move(response));
}

void Connection::refuse(int status, const std::string& message) {
  Response response;
  send_error(response, status, message);
  refuse(std::move(response));
}

void Connection::refuse(Response response) {
  if (closed_) return;
  busy_ = true;
  keep_alive_ = false;
  linger_ = true;
  started_ = std::chrono::steady_clock::now();
  write_plain(std::move(response));
}

void Connection::write_plain(Response response) {
  auto message = std::make_shared<http::response<http::string_body>>();
  message->version(11);
  message->result(static_cast<unsigned>(response.status));
  apply_headers(message->base(), response);
  message->body() = std::move(response.body);
  if (message->body().size() >= kLargeBytes) large_ = true;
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

// Runs the producer on the producers' pool. Touches nothing of the connection but its weak
// reference, so any thread may call it.
std::shared_ptr<StreamQueue> Connection::launch_producer(const Request& request, StreamProducer producer) {
  // The producer wakes this connection through the doorbell, never by posting to the I/O
  // context itself (see doorbell.h).
  std::weak_ptr<Connection> weak = weak_from_this();
  auto queue = std::make_shared<StreamQueue>(kStreamHighWater, [weak, &doorbell = core_.doorbell] {
    doorbell.ring([weak] {
      if (auto self = weak.lock()) net::dispatch(self->stream_.get_executor(), [self] { self->pump(); });
    });
  });
  Request origin;  // for the failure log line
  origin.method = request.method;
  origin.path = request.path;
  net::post(core_.producers.context(),
            [&core = core_, origin = std::move(origin), queue, producer = std::move(producer)] {
              bool clean = false;
              try {
                clean = producer(*queue);
              } catch (const std::exception& e) {
                if (core.on_failure) core.on_failure(origin, e.what());
              } catch (...) {
                if (core.on_failure) core.on_failure(origin, "unknown exception");
              }
              queue->finish(clean);
            });
  return queue;
}

void Connection::start_stream(Response response, std::shared_ptr<StreamQueue> queue) {
  auto header = std::make_shared<http::response<http::empty_body>>();
  header->version(11);
  header->result(static_cast<unsigned>(response.status));
  apply_headers(header->base(), response);
  header->keep_alive(keep_alive_);
  header->chunked(true);
  auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*header);
  queue_ = std::move(queue);
  farewell_ = std::move(response.farewell);
  farewell_sent_ = false;
  // While the stream waits for its producer no operation of this connection is pending, so it
  // holds itself until the stream ends or the connection closes, both on its own executor.
  streaming_ = shared_from_this();
  writing_ = true;
  stream_.expires_after(core_.limits.write_timeout);
  http::async_write_header(stream_, *serializer,
                           [self = shared_from_this(), header, serializer](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             if (ec) return self->close();
                             self->pump();
                           });
}

// Sends the next queued piece, waits out a pause, or ends the stream; one step at a time.
void Connection::pump() {
  if (writing_ || closed_ || !queue_) return;
  current_ = queue_->take(piece_);
  if (!current_) return;
  writing_ = true;
  auto self = shared_from_this();
  switch (current_->kind) {
    case StreamQueue::Item::Kind::piece:
      stream_.expires_after(core_.limits.write_timeout);
      net::async_write(stream_, http::make_chunk(net::buffer(piece_)),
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
        // A farewell cuts the pause short; anything else that cancels it ends the connection.
        if (ec && !self->farewell_sent_) return self->close();
        self->pump();
      });
      return;
    case StreamQueue::Item::Kind::end:
      end_stream(current_->clean);
      return;
  }
}

void Connection::end_stream(bool clean) {
  retire_queue();
  farewell_ = nullptr;
  std::string().swap(piece_);  // a keep-alive connection does not hold a stream's largest piece
  auto held = std::move(streaming_);  // released when this step is done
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

// An answer made piece by piece: each piece is made on a worker once the one before has been
// written, so a client that does not read holds one piece and no thread until the write deadline.
void Connection::start_pieces(Response response) {
  auto header = std::make_shared<http::response<http::empty_body>>();
  header->version(11);
  header->result(static_cast<unsigned>(response.status));
  apply_headers(header->base(), response);
  header->keep_alive(keep_alive_);
  header->chunked(true);
  auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*header);
  pieces_ = std::move(response.pieces);
  answer_bytes_ = 0;
  stream_.expires_after(core_.limits.write_timeout);
  http::async_write_header(stream_, *serializer,
                           [self = shared_from_this(), header, serializer](beast::error_code ec, std::size_t) {
                             if (ec) return self->close();
                             self->next_piece();
                           });
}

void Connection::next_piece() {
  if (closed_) return;
  net::post(core_.workers.context(), [self = shared_from_this()] {
    std::optional<std::string> piece;
    bool failed = false;
    try {
      piece = self->pieces_();
    } catch (const std::exception& e) {
      failed = true;
      if (self->core_.on_failure) self->core_.on_failure(self->request_, e.what());
    }
    net::post(self->stream_.get_executor(), [self, piece = std::move(piece), failed]() mutable {
      self->send_piece(std::move(piece), failed);
    });
  });
}

void Connection::send_piece(std::optional<std::string> piece, bool failed) {
  if (closed_) return;
  if (failed || !piece) {
    pieces_ = nullptr;
    std::string().swap(piece_);
    if (answer_bytes_ >= kLargeBytes) large_ = true;
    if (failed) {
      // A cut body: the client sees the connection drop before the body ended.
      finish_request(200);
      return close();
    }
    stream_.expires_after(core_.limits.write_timeout);
    net::async_write(stream_, http::make_chunk_last(), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->finish_request(200);
      if (ec || !self->keep_alive_) return self->close();
      self->read_head();
    });
    return;
  }
  if (piece->empty()) return next_piece();
  piece_ = std::move(*piece);
  answer_bytes_ += piece_.size();
  stream_.expires_after(core_.limits.write_timeout);
  net::async_write(stream_, http::make_chunk(net::buffer(piece_)), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->close();
    self->next_piece();
  });
}

// The queue is let go of on a worker: its buffers come from the producer's allocator arena, and
// freeing them may wait for that arena's lock, which a preempted producer may hold.
void Connection::retire_queue() {
  if (queue_) net::post(core_.workers.context(), [queue = std::exchange(queue_, nullptr)] {});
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
  if (large_) {
    large_ = false;
    core_.trim_memory_soon();
  }
}

}  // namespace sagewell
