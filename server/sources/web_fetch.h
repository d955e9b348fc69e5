#pragma once
// Fetches one web page for a web source. Only plain http:// pages on public addresses are
// fetched; the connection goes to an address that was checked, so a name cannot be re-resolved
// to a private one in between, and redirects are not followed.
#include <string>

namespace sagewell::sources {

struct ParsedUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets for IPv6
  int port = 0;
  std::string target;  // path and query, at least "/"
};

// Parses an absolute http(s) URL; nothing for anything else (user info is refused too).
bool parse_url(const std::string& text, ParsedUrl& out);

struct FetchResult {
  bool ok = false;
  std::string error;  // why it failed, in plain words
  std::string content_type;
  std::string body;
};

FetchResult fetch_page(const std::string& url, int timeout_ms = 8000,
                       std::size_t max_bytes = 2 << 20);

}  // namespace sagewell::sources
