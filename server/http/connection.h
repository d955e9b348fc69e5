#pragma once
// One client connection of the HTTP transport: reads requests under deadlines and limits, hands
// them to the route table on a worker, and writes answers, streamed ones piece by piece. The body
// of an upload route is not read ahead: its handler pulls it piece by piece while it arrives.
// Boost 1.74 Asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/server_core.h"
#include "http/stream_queue.h"

namespace sagewell {

class UploadChannel;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `address` is the share of connections this one counts against, held by `share`.
  Connection(boost::asio::ip::tcp::socket socket, HttpServer::Core& core, std::string address,
             ShareCounter::Lease share);
  ~Connection();

  void start();
  // Server stopping: close now when no request is under way, else after its answer.
  void post_stop_when_idle();
  // Grace period over: a stream still under way ends with its farewell.
  void post_farewell();
  // Farewell window over: close whatever is under way.
  void post_force_close();

 private:
  using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
  using UploadParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

  void stop_when_idle();
  void force_close();
  void read_head();
  void on_head(boost::beast::error_code ec);
  void after_continue(bool upload);
  void read_body();
  void on_body(boost::beast::error_code ec);
  void begin_upload();
  void read_upload_piece(const std::shared_ptr<UploadChannel>& channel);
  void on_read_error(boost::beast::error_code ec);
  void start_body_deadline();
  void watch_body_pace();
  bool body_behind() const;
  void send_farewell();
  void start_pieces(Response response);
  void next_piece();
  void send_piece(std::optional<std::string> piece, bool failed);
  void refuse(int status, const std::string& message);
  void refuse(Response response);
  Response run_handler(const Request& request, const std::function<void(Response&)>& handle);
  void dispatch(Request request, bool upload);
  void answer(Request request, Response response, std::shared_ptr<StreamQueue> queue = nullptr);
  void write_plain(Response response);
  std::shared_ptr<StreamQueue> launch_producer(const Request& request, StreamProducer producer);
  void start_stream(Response response, std::shared_ptr<StreamQueue> queue);
  void pump();
  void end_stream(bool clean);
  void retire_queue();
  void drain();
  void drain_more(std::size_t drained);
  void finish_request(int status);
  void close();

  boost::beast::tcp_stream stream_;
  HttpServer::Core& core_;
  const std::string address_;
  ShareCounter::Lease address_share_;
  std::optional<ShareCounter::Lease> upload_share_;  // this address's upload slot, while one is read
  boost::beast::flat_buffer buffer_;
  std::optional<HeadParser> head_;
  std::optional<Parser> parser_;
  std::optional<UploadParser> upload_;
  boost::beast::error_code upload_error_;  // why an upload body could not be read to its end
  std::vector<char> upload_buffer_;
  boost::asio::steady_timer pause_timer_;
  // The body deadline cancels the read rather than closing the socket, so the client still
  // learns why (408).
  boost::asio::steady_timer body_deadline_;
  bool body_late_ = false;
  std::chrono::steady_clock::time_point body_started_;
  std::size_t upload_received_ = 0;  // upload bytes read so far, for the pace check
  std::shared_ptr<StreamQueue> queue_;
  StreamFarewell farewell_;   // of the stream under way
  bool farewell_sent_ = false;
  PieceSource pieces_;        // of the answer made piece by piece under way
  std::size_t answer_bytes_ = 0;
  bool large_ = false;        // the request or its answer was large: memory is trimmed after it
  std::shared_ptr<Connection> streaming_;  // holds itself while a stream runs (see start_stream)
  std::optional<StreamQueue::Item> current_;
  std::string piece_;  // the bytes being sent; its capacity is kept from one piece to the next
  Request request_;  // the request being answered: method and path from its head, for the log line
  std::chrono::steady_clock::time_point started_;
  bool keep_alive_ = false;
  bool busy_ = false;     // a request is being handled or answered
  bool writing_ = false;  // a stream piece or pause is under way
  bool closed_ = false;
  bool linger_ = false;   // refused mid-request: drain before closing
};

}  // namespace sagewell
