#include "sources/web_fetch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>

#include "sources/address_policy.h"

namespace sagewell::sources {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Connects without blocking past the deadline; -1 on failure.
int connect_to(const sockaddr_storage& address, Clock::time_point deadline) {
  const auto length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, remaining_ms(deadline)) == 1) {
      int error = 0;
      socklen_t size = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
    }
  }
  ::close(fd);
  return -1;
}

bool send_all(int fd, const std::string& data, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, remaining_ms(deadline)) != 1) return false;
    auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool parse_url(const std::string& text, ParsedUrl& out) {
  static const std::regex pattern(R"(^([A-Za-z][A-Za-z0-9+.-]*)://(\[[0-9A-Fa-f:.]+\]|[^/?#:@\[\]\s]+)(?::([0-9]{1,5}))?([/?][^\s#]*)?(#.*)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return false;
  out.scheme = m[1].str();
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (out.scheme != "http" && out.scheme != "https") return false;
  out.host = m[2].str();
  if (out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
  out.port = m[3].matched ? std::stoi(m[3].str()) : (out.scheme == "https" ? 443 : 80);
  if (out.port <= 0 || out.port > 65535) return false;
  out.target = m[4].matched ? m[4].str() : "/";
  if (out.target.front() == '?') out.target = "/" + out.target;
  return true;
}

FetchResult fetch_page(const std::string& url, int timeout_ms, std::size_t max_bytes) {
  FetchResult result;
  ParsedUrl parsed;
  if (!parse_url(url, parsed)) {
    result.error = "not a valid http:// or https:// address";
    return result;
  }
  // The address is checked before anything else, https included, so every refusal is the same.
  auto resolved = resolve_public(parsed.host, parsed.port);
  if (!resolved.refusal.empty()) {
    result.error = resolved.refusal;
    return result;
  }
  if (parsed.scheme != "http") {
    result.error = "only http:// pages can be fetched by this server";
    return result;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int fd = -1;
  for (const auto& address : resolved.addresses) {
    fd = connect_to(address, deadline);
    if (fd >= 0) break;
  }
  if (fd < 0) {
    result.error = "fetch failed: cannot connect to " + parsed.host;
    return result;
  }
  const std::string request = "GET " + parsed.target + " HTTP/1.0\r\nHost: " + parsed.host +
                              "\r\nUser-Agent: sagewell-server\r\nAccept: text/html, text/plain\r\n"
                              "Connection: close\r\n\r\n";
  std::string raw;
  bool complete = send_all(fd, request, deadline);
  while (complete) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, remaining_ms(deadline)) != 1) {
      complete = false;
      break;
    }
    char buffer[16384];
    auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) complete = false;
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
    if (raw.size() > max_bytes) {
      ::close(fd);
      result.error = "fetch failed: the page is larger than " + std::to_string(max_bytes) + " bytes";
      return result;
    }
  }
  ::close(fd);
  if (!complete) {
    result.error = "fetch failed: no complete answer in time";
    return result;
  }
  const auto head_end = raw.find("\r\n\r\n");
  static const std::regex status_line(R"(^HTTP/1\.[01] ([0-9]{3}))");
  std::smatch m;
  if (head_end == std::string::npos || !std::regex_search(raw, m, status_line)) {
    result.error = "fetch failed: not an HTTP answer";
    return result;
  }
  const int status = std::stoi(m[1].str());
  const auto head = raw.substr(0, head_end);
  if (status >= 300 && status < 400) {
    result.error = "fetch failed: redirects are not followed (HTTP " + std::to_string(status) + ")";
    return result;
  }
  if (status < 200 || status >= 300) {
    result.error = "fetch failed: HTTP " + std::to_string(status);
    return result;
  }
  static const std::regex type_header(R"((?:^|\r\n)[Cc]ontent-[Tt]ype:[ \t]*([^\r\n]*))");
  if (std::regex_search(head, m, type_header)) result.content_type = m[1].str();
  result.body = raw.substr(head_end + 4);
  result.ok = true;
  return result;
}

}  // namespace sagewell::sources
