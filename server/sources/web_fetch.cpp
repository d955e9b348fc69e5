/*
 * Fetches a page as a chain of single requests. fetch_page parses the address and loops; for each
 * hop fetch_hop resolves the host, pins the addresses it may use, and runs one libcurl transfer
 * whose socket callback accepts only those. Pinned and Body live on fetch_hop's stack and carry
 * state between it and the callbacks, so they must outlive the transfer. One deadline covers the
 * chain, and a failure travels up as a non-empty error string.
 */
#include "sources/web_fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "sources/address_policy.h"

namespace sagewell::sources {
namespace {

using Clock = std::chrono::steady_clock;

// Covers the space, tab, CR and LF, so none of them can reach the host or the request line. Bytes
// from 0x80 up pass.
bool is_blank_or_control(unsigned char c) { return c <= 0x20 || c == 0x7f; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void ensure_curl_ready() {
  // A function-local static is initialized once even when several threads fetch at the same time.
  static const bool ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)ready;
}

// The addresses one hop may connect to, and why a connection was refused if one was.
struct Pinned {
  // Filled by pin_host and then read by open_checked_socket for each connection.
  std::vector<sockaddr_storage> addresses;
  // Set either by the lookup, before any transfer, or by the socket callback during it; fetch_hop
  // tests it after both.
  std::string refusal;
};

// Compares family, port and address one by one, since the remaining bytes of the two structures
// need not match. Both ports are in network byte order, so they compare directly.
bool same_endpoint(const sockaddr* a, const sockaddr_storage& b) {
  if (a->sa_family != b.ss_family) return false;
  if (a->sa_family == AF_INET) {
    const auto* x = reinterpret_cast<const sockaddr_in*>(a);
    const auto* y = reinterpret_cast<const sockaddr_in*>(&b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  if (a->sa_family == AF_INET6) {
    const auto* x = reinterpret_cast<const sockaddr_in6*>(a);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(&b);
    return x->sin6_port == y->sin6_port &&
           std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
  }
  return false;
}

// libcurl asks here for every socket it opens: only the checked addresses get one.
curl_socket_t open_checked_socket(void* context, curlsocktype, curl_sockaddr* address) {
  auto* pinned = static_cast<Pinned*>(context);
  const bool checked = std::any_of(pinned->addresses.begin(), pinned->addresses.end(),
                                   [&](const auto& ok) { return same_endpoint(&address->addr, ok); });
  if (!checked) {
    // The callback can only hand back a bad socket, which libcurl reports as a general connection
    // failure; the reason is left here for fetch_hop.
    pinned->refusal = "refused: the connection went to an address that was not checked";
    return CURL_SOCKET_BAD;
  }
  // SOCK_CLOEXEC keeps the socket from leaking into programs the process may start.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// IPv6 text gets brackets because its colons would otherwise blur with the separators of the
// resolve entry.
std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    return text;
  }
  inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  return std::string("[") + text + "]";
}

// The addresses a hop may use: the host's, all public; or, in tests, an exempt loopback endpoint.
Pinned pin_host(const ParsedUrl& url, const FetchOptions& options, int timeout_ms) {
  Pinned out;
  const auto endpoint = (url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host) +
                        ":" + std::to_string(url.port);
  sockaddr_storage numeric{};
  if (std::find(options.test_reachable_endpoints.begin(), options.test_reachable_endpoints.end(),
                endpoint) != options.test_reachable_endpoints.end() &&
      numeric_address(url.host, url.port, numeric)) {
    out.addresses.push_back(numeric);
    return out;
  }
  auto resolved = resolve_public(url.host, url.port, timeout_ms);
  out.refusal = std::move(resolved.refusal);
  out.addresses = std::move(resolved.addresses);
  return out;
}

struct Body {
  std::string data;
  std::size_t limit = 0;
  bool too_large = false;
};

// Returning fewer bytes than were offered makes libcurl abort with a write error, so too_large
// records the real cause. A body of exactly limit bytes is still accepted.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
  auto* body = static_cast<Body*>(context);
  const std::size_t n = size * count;
  if (body->data.size() + n > body->limit) {
    body->too_large = true;
    return 0;  // stops the transfer
  }
  body->data.append(data, n);
  return n;
}

// An empty error means the transfer finished, whatever the HTTP status; judging the status is left
// to fetch_page.
struct Hop {
  long status = 0;
  std::string error;
  std::string location;  // for a redirect
  std::string content_type;
  std::string body;
};

// Never negative; less than a millisecond left counts as 0, meaning time is up.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Hop fetch_hop(const ParsedUrl& url, const FetchOptions& options, Clock::time_point deadline) {
  Hop hop;
  // The lookup gets its own limit or what is left of the whole fetch, whichever is shorter.
  auto pinned = pin_host(url, options, std::min(options.resolve_timeout_ms, remaining_ms(deadline)));
  if (!pinned.refusal.empty()) {
    hop.error = pinned.refusal;
    return hop;
  }
  // Measured again because the lookup used up time. Zero must not get through: libcurl takes a
  // timeout of 0 as no limit at all.
  const int left = remaining_ms(deadline);
  if (left <= 0) {
    hop.error = "fetch failed: no complete answer in time";
    return hop;
  }
  ensure_curl_ready();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    hop.error = "fetch failed: cannot start a transfer";
    return hop;
  }
  // A name resolves to the checked addresses only, whatever the system's resolver says now (a
  // numeric host needs no lookup). The socket check below holds either way.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr, curl_slist_free_all);
  sockaddr_storage numeric{};
  if (!numeric_address(url.host, url.port, numeric)) {
    // The entry has the form host:port:address,address, which fills libcurl's name cache for this
    // one handle.
    std::string entry = url.host + ":" + std::to_string(url.port) + ":";
    for (std::size_t i = 0; i < pinned.addresses.size(); ++i) {
      entry += (i ? "," : "") + address_text(pinned.addresses[i]);
    }
    resolve.reset(curl_slist_append(nullptr, entry.c_str()));
  }
  // libcurl keeps a pointer to this list and to the resolve list without copying them, so both
  // must stay alive until the transfer is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Accept: text/html, text/plain;q=0.9, */*;q=0.1"),
      curl_slist_free_all);
  Body body;
  body.limit = options.max_bytes;
  const auto target = url_text(url);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, target.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl must not follow redirects itself: fetch_page parses each new address and has it pinned
  // first.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // a proxy from the environment would bypass the check
  // Keeps libcurl from using signals for timeouts, which does not suit a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &pinned);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(left, 5000)));
  // Stops early when the server declares a larger size; collect catches bodies with no declared
  // size and those that grow when decoded.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "sagewell-server");
  // Compressed pages are decoded as they arrive; the size cap applies to the decoded text.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  if (!options.test_ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.test_ca_file.c_str());
  const CURLcode rc = curl_easy_perform(c);
  // The causes recorded by the callbacks are tested before the general result code, which would
  // only say that connecting or writing failed.
  if (!pinned.refusal.empty()) {
    hop.error = pinned.refusal;
    return hop;
  }
  if (body.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    hop.error = "fetch failed: the page is larger than " + std::to_string(options.max_bytes) + " bytes";
    return hop;
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    hop.error = "fetch failed: no complete answer in time";
    return hop;
  }
  if (rc != CURLE_OK) {
    hop.error = std::string("fetch failed: ") + curl_easy_strerror(rc);
    return hop;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &hop.status);
  char* text = nullptr;
  // The text belongs to the curl handle, so it is copied before the handle is cleaned up.
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text) hop.content_type = text;
  text = nullptr;
  // libcurl gives the redirect target as an absolute URL even when the server sent a relative one,
  // so "/page" arrives in a form parse_url accepts.
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text) hop.location = text;
  hop.body = std::move(body.data);
  return hop;
}

}  // namespace

// Walks the text from left to right and fills a local ParsedUrl, so out is left untouched when the
// answer is false.
bool parse_url(const std::string& text, ParsedUrl& out) {
  // scheme "://" host [":" port] [target] ["#" fragment]
  const auto colon = text.find("://");
  if (colon == std::string::npos || colon == 0 || !is_alpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '.' && c != '-') return false;
  }
  ParsedUrl url;
  url.scheme = lower(text.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") return false;
  std::size_t at = colon + 3;
  if (at < text.size() && text[at] == '[') {
    const auto close = text.find(']', at);
    if (close == std::string::npos || close == at + 1) return false;
    // Checks only which characters appear between the brackets; whether they form a real address
    // is not decided here.
    for (std::size_t i = at + 1; i < close; ++i) {
      if (!is_hex(text[i]) && text[i] != ':' && text[i] != '.') return false;
    }
    url.host = text.substr(at + 1, close - at - 1);
    at = close + 1;
  } else {
    const auto end = text.find_first_of("/?#:", at);
    const auto host_end = end == std::string::npos ? text.size() : end;
    for (std::size_t i = at; i < host_end; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (is_blank_or_control(c) || c == '@' || c == '[' || c == ']') return false;
    }
    if (host_end == at) return false;
    url.host = text.substr(at, host_end - at);
    at = host_end;
  }
  url.port = url.scheme == "https" ? 443 : 80;
  if (at < text.size() && text[at] == ':') {
    std::size_t digits = 0;
    int port = 0;
    for (++at; at < text.size() && is_digit(text[at]); ++at, ++digits) {
      // Accumulating stops after six digits, so port cannot overflow, while digits goes on
      // counting and a longer run is refused.
      if (digits < 6) port = port * 10 + (text[at] - '0');  // more digits are refused below
    }
    if (digits == 0 || digits > 5 || port <= 0 || port > 65535) return false;
    url.port = port;
  }
  const auto fragment = text.find('#', at);
  const auto target_end = fragment == std::string::npos ? text.size() : fragment;
  // Catches leftovers after a bracketed host or a port, such as the x in "[::1]x".
  if (at < target_end && text[at] != '/' && text[at] != '?') return false;
  // Runs to the end of the text and not just of the target, so a blank in the fragment is refused
  // too.
  for (std::size_t i = at; i < text.size(); ++i) {
    if (is_blank_or_control(static_cast<unsigned char>(text[i]))) return false;
  }
  url.target = text.substr(at, target_end - at);
  // The empty case goes first, which makes front() on the next line valid; "?q=1" then becomes
  // "/?q=1".
  if (url.target.empty()) url.target = "/";
  if (url.target.front() == '?') url.target = "/" + url.target;
  out = std::move(url);
  return true;
}

std::string url_text(const ParsedUrl& url) {
  const bool v6 = url.host.find(':') != std::string::npos;
  return url.scheme + "://" + (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port) +
         url.target;
}

FetchResult fetch_page(const std::string& url, const FetchOptions& options) {
  FetchResult result;
  ParsedUrl current;
  if (!parse_url(url, current)) {
    result.error = "not a valid http:// or https:// address";
    return result;
  }
  // Fixed once before the loop, so a chain of slow redirects cannot stretch the total time.
  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  // redirects counts the hops already followed. With a limit of 5, up to six requests are made,
  // and a redirect in the sixth answer is an error.
  for (int redirects = 0;; ++redirects) {
    auto hop = fetch_hop(current, options, deadline);
    const auto where = url_text(current);
    if (!hop.error.empty()) {
      result.error = redirects == 0 ? hop.error
                                    : "redirect " + std::to_string(redirects) + " to " + where + ": " + hop.error;
      return result;
    }
    // A 3xx answer without a location falls through to the status check and is reported as an HTTP
    // error.
    if (hop.status >= 300 && hop.status < 400 && !hop.location.empty()) {
      if (redirects == options.max_redirects) {
        result.error = "fetch failed: more than " + std::to_string(options.max_redirects) + " redirects";
        return result;
      }
      ParsedUrl next;
      if (!parse_url(hop.location, next)) {
        result.error = "fetch failed: a redirect to an address that is not http:// or https://";
        return result;
      }
      current = std::move(next);
      continue;
    }
    if (hop.status < 200 || hop.status >= 300) {
      result.error = "fetch failed: HTTP " + std::to_string(hop.status);
      return result;
    }
    result.ok = true;
    result.final_url = where;
    result.content_type = std::move(hop.content_type);
    result.body = std::move(hop.body);
    return result;
  }
}

}  // namespace sagewell::sources
