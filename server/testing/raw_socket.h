#pragma once
// A bare TCP client for tests that misbehave on purpose: partial headers, slow or oversized
// bodies, connections left idle.
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sagewell::testing {

class RawSocket {
 public:
  struct Options {
    // The loopback address to connect from (e.g. "127.0.0.2"), to stand for another client.
    const char* from = nullptr;
    // A small receive buffer (bytes) makes a client that does not read stop the server's writes
    // sooner; 0 keeps the system's.
    int receive_buffer = 0;
  };
  explicit RawSocket(int port) : RawSocket(port, Options{}) {}
  RawSocket(int port, Options options);
  ~RawSocket();
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends everything; false once the peer closed or refused the bytes.
  bool send(std::string_view bytes);
  // Reads until the peer closes or `timeout` passes; what arrived.
  std::string read_all(std::chrono::milliseconds timeout);
  // True when the peer closed the connection within `timeout`.
  bool closed_by_peer(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

// The status line of a raw answer, and its body read as JSON (discarded when it is not JSON).
std::string status_line(const std::string& answer);
nlohmann::json answer_body(const std::string& answer);

}  // namespace sagewell::testing
