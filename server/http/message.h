#pragma once
// The server's own request and response, independent of the HTTP library underneath: route
// handlers read a Request and fill a Response, nothing else.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sagewell {

// Header names compare without regard to case.
struct HeaderNameLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};
using HeaderMap = std::multimap<std::string, std::string, HeaderNameLess>;

// The start of one part of a multipart/form-data body.
struct UploadPart {
  std::string name;
  std::string filename;
  std::string content_type;
};

// Reads a multipart body part by part without holding it in memory: `on_part` at the start of
// each part, `on_data` with its bytes as they arrive. Either returning false stops the reading.
// Returns false when reading stopped early or the body was malformed or too large.
using UploadReader = std::function<bool(const std::function<bool(const UploadPart&)>& on_part,
                                        const std::function<bool(std::string_view)>& on_data)>;

struct Request {
  std::string method;  // upper case: GET, POST, DELETE, OPTIONS
  std::string path;    // decoded path without the query
  // What the route pattern captured: [0] the whole path, then one entry per group.
  std::vector<std::string> matches;
  HeaderMap headers;
  std::multimap<std::string, std::string> query;  // decoded query parameters
  std::string body;
  std::string remote_address;  // peer IP address, for throttling
  std::string address_share;   // the client's address as shares count it (IPv6: its /64)
  // Set only for routes registered as uploads; their `body` stays empty.
  UploadReader read_upload;

  bool has_header(std::string_view name) const;
  // The first value of the header, or empty.
  std::string header(std::string_view name) const;
  std::optional<std::string> find_header(std::string_view name) const;
  // The first value of the query parameter, or empty.
  std::string param(const std::string& name) const;
  std::optional<std::string> find_param(const std::string& name) const;
};

// Writes the pieces of a streamed answer body. Pieces written without a pause between them may
// reach the client together; a pause always separates what came before it from what follows.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  // Queues one piece; false once the client is gone.
  virtual bool write(std::string_view piece) = 0;
  // Delays the pieces written after this call by `ms` milliseconds on their way to the client.
  virtual void pause(int ms) = 0;
};

// Produces a streamed body; returns true when the stream ended normally, false to cut the
// connection without ending the body (the client sees a broken stream).
using StreamProducer = std::function<bool(StreamWriter&)>;

// Makes a body piece by piece on demand: the next piece, or nothing at the end. Called on a worker,
// one call at a time and only once the previous piece has gone out, so a client that does not
// read holds one piece and no thread. An exception cuts the body.
using PieceSource = std::function<std::optional<std::string>()>;

// Called on a worker when the server stops while a stream is still under way: the pieces not yet
// sent are dropped and the returned piece ends the stream instead.
using StreamFarewell = std::function<std::string()>;

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is streamed by this producer instead of `body` (chunked transfer).
  StreamProducer stream;
  // With `stream`: how the stream ends when the server stops before it has.
  StreamFarewell farewell;
  // When set (and `stream` is not), the body is made by this source instead of `body` (chunked).
  PieceSource pieces;

  void set_header(std::string name, std::string value);
  bool has_header(std::string_view name) const;
  std::string header(std::string_view name) const;
  void set_body(std::string content, std::string content_type);
  void set_stream(std::string content_type, StreamProducer producer);
  void set_pieces(std::string content_type, PieceSource source);
};

using Handler = std::function<void(const Request&, Response&)>;

}  // namespace sagewell
