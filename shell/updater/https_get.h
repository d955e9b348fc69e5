// GET over HTTPS only (libcurl). Certificates and host names are always
// verified; redirects are followed only to other https addresses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sagewell::updater {

class TransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpsGet {
  std::string url;
  HeaderList headers;  // sent after Accept and User-Agent
  std::string accept;
  std::string user_agent;
  long timeout_ms = 15000;
  // Manifest checks bound the whole request; downloads bound the wait for the
  // answer and any stall of the body, so a large installer may take longer.
  bool timeout_bounds_whole_request = true;
  std::uint64_t max_body = 0;  // 0: no limit
  // Extra certificate authority file; set only by test builds.
  std::optional<std::string> ca_file;
  // Body streaming: `on_start` once with the announced length (after a
  // success status), then `on_chunk` per piece. The body is still collected.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  std::function<void(std::size_t chunk_length)> on_chunk;
  const std::atomic<bool>* cancelled = nullptr;
};

struct HttpsAnswer {
  long status = 0;
  std::string body;
};

// Throws TransferError for transport failures, time-outs, a body above the
// limit, a cancellation or a refused address (anything but https).
HttpsAnswer https_get(const HttpsGet& request);

// Refuses header names that are not HTTP tokens and values with control
// characters (no header injection through the page's arguments).
bool is_valid_header(const std::string& name, const std::string& value);

}  // namespace sagewell::updater
