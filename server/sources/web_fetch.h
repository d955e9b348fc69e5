#pragma once
// Fetches one web page for a web source, over http:// or https://, from public addresses only.
// Every host is resolved here and each of its addresses checked; the connection may only go to
// one of those checked addresses, so a name cannot be re-resolved to a private one in between.
// Redirects are followed one hop at a time, each new address checked the same way.
#include <cstddef>
#include <string>
#include <vector>

namespace sagewell::sources {

struct ParsedUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets for IPv6
  int port = 0;
  std::string target;  // path and query, at least "/"
};

// Parses an absolute http(s) URL in one pass; false for anything else (user info is refused
// too, and so are blanks and control characters).
bool parse_url(const std::string& text, ParsedUrl& out);
// The URL again from its parts, as the fetch asks for it.
std::string url_text(const ParsedUrl& url);

struct FetchOptions {
  int timeout_ms = 15'000;           // the whole fetch, redirects included
  int resolve_timeout_ms = 5'000;    // each name lookup
  std::size_t max_bytes = 2 << 20;   // the body of the final page
  int max_redirects = 5;
  // For tests only, never set from the command line: a CA file trusted instead of the system's,
  // and numeric loopback endpoints ("127.0.0.1:8443") exempt from the address policy.
  std::string test_ca_file;
  std::vector<std::string> test_reachable_endpoints;
};

struct FetchResult {
  bool ok = false;
  std::string error;  // why it failed, in plain words
  std::string final_url;  // where the page was found, after redirects
  std::string content_type;
  std::string body;
};

FetchResult fetch_page(const std::string& url, const FetchOptions& options = {});

}  // namespace sagewell::sources
