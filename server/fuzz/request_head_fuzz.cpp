// Request heads as a client may send them, read the way a connection reads them: the HTTP parser
// with the server's header limit, then the target's path and query, then the route table's
// patterns over the path. Nothing may read out of bounds, and what the patterns capture comes
// from the path.
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/request_target.h"
#include "http/route_pattern.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const sagewell::RoutePattern kPatterns[] = {
      sagewell::RoutePattern("/analysis/([^/]+)"),
      sagewell::RoutePattern("/clients/([^/]+)/data/([0-9]{1,18})"),
      sagewell::RoutePattern("/knowledge-bases/([^/]+)/documents/([^/]+)/content"),
      sagewell::RoutePattern("/scraped-sources/([0-9]{1,18})/scrape"),
      sagewell::RoutePattern::literal("/health"),
  };
  http::request_parser<http::empty_body> parser;
  parser.header_limit(16 * 1024);
  parser.eager(false);
  boost::beast::error_code ec;
  std::size_t used = 0;
  while (used < size && !parser.is_header_done()) {
    const auto n = parser.put(boost::asio::buffer(data + used, size - used), ec);
    if (ec || n == 0) break;
    used += n;
  }
  if (ec || !parser.is_header_done()) return 0;
  const auto& head = parser.get();
  const std::string_view target(head.target().data(), head.target().size());
  const auto parsed = sagewell::parse_target(target);
  if (parsed.path.size() > target.size()) std::abort();
  for (const auto& field : head) {
    if (field.name_string().size() + field.value().size() > size) std::abort();
  }
  for (const auto& pattern : kPatterns) {
    const auto captures = pattern.match(parsed.path);
    if (!captures) continue;
    if ((*captures)[0] != parsed.path) std::abort();
    for (std::size_t i = 1; i < captures->size(); ++i) {
      if ((*captures)[i].empty() || parsed.path.find((*captures)[i]) == std::string::npos) std::abort();
    }
  }
  return 0;
}
