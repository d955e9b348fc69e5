#include "sources/address_policy.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace sagewell::sources {
namespace {

struct V4Range {
  std::uint32_t network;
  int prefix;
  const char* reason;
};

constexpr std::uint32_t ip4(int a, int b, int c, int d) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
}

constexpr std::array<V4Range, 14> kRefusedV4 = {{
    {ip4(0, 0, 0, 0), 8, "unspecified address"},
    {ip4(10, 0, 0, 0), 8, "private address"},
    {ip4(100, 64, 0, 0), 10, "shared address"},
    {ip4(127, 0, 0, 0), 8, "loopback address"},
    {ip4(169, 254, 0, 0), 16, "link-local or metadata address"},
    {ip4(172, 16, 0, 0), 12, "private address"},
    {ip4(192, 0, 0, 0), 24, "reserved address"},
    {ip4(192, 0, 2, 0), 24, "documentation address"},
    {ip4(192, 168, 0, 0), 16, "private address"},
    {ip4(198, 18, 0, 0), 15, "benchmark address"},
    {ip4(198, 51, 100, 0), 24, "documentation address"},
    {ip4(203, 0, 113, 0), 24, "documentation address"},
    {ip4(224, 0, 0, 0), 4, "multicast address"},
    {ip4(240, 0, 0, 0), 4, "reserved address"},
}};

std::string v4_refusal(std::uint32_t address) {
  for (const auto& range : kRefusedV4) {
    const std::uint32_t mask = range.prefix == 0 ? 0 : ~0u << (32 - range.prefix);
    if ((address & mask) == range.network) return range.reason;
  }
  return "";
}

std::string v6_refusal(const in6_addr& a) {
  const auto* b = a.s6_addr;
  static const in6_addr kAny = IN6ADDR_ANY_INIT;
  if (std::memcmp(&a, &kAny, sizeof a) == 0) return "unspecified address";
  if (IN6_IS_ADDR_LOOPBACK(&a)) return "loopback address";
  // IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d) forms are judged as IPv4.
  if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a)) {
    return v4_refusal(ip4(b[12], b[13], b[14], b[15]));
  }
  // NAT64 (64:ff9b::/96) carries an IPv4 address in its last four bytes.
  static const std::uint8_t kNat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(b, kNat64, sizeof kNat64) == 0) return v4_refusal(ip4(b[12], b[13], b[14], b[15]));
  if (IN6_IS_ADDR_LINKLOCAL(&a)) return "link-local address";
  if (IN6_IS_ADDR_SITELOCAL(&a)) return "site-local address";
  if ((b[0] & 0xfe) == 0xfc) return "private address";  // fc00::/7, unique local (metadata too)
  if (IN6_IS_ADDR_MULTICAST(&a)) return "multicast address";
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return "documentation address";
  // Only global unicast (2000::/3) is public.
  if ((b[0] & 0xe0) != 0x20) return "reserved address";
  return "";
}

}  // namespace

std::string address_refusal(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return v4_refusal(ntohl(v4->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    return v6_refusal(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  }
  return "unsupported address family";
}

std::string address_text_refusal(const std::string& text) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return address_refusal(reinterpret_cast<const sockaddr*>(&v4));
  }
  if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return address_refusal(reinterpret_cast<const sockaddr*>(&v6));
  }
  return "not an IP address";
}

ResolvedHost resolve_public(const std::string& host, int port) {
  ResolvedHost out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const auto service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    out.refusal = std::string("cannot resolve host: ") + gai_strerror(rc);
    return out;
  }
  for (addrinfo* it = found; it; it = it->ai_next) {
    if (auto reason = address_refusal(it->ai_addr); !reason.empty()) {
      out.refusal = "refused: " + host + " resolves to a " + reason;
      out.addresses.clear();
      break;
    }
    sockaddr_storage stored{};
    std::memcpy(&stored, it->ai_addr, it->ai_addrlen);
    out.addresses.push_back(stored);
  }
  freeaddrinfo(found);
  if (out.refusal.empty() && out.addresses.empty()) out.refusal = "cannot resolve host: no address";
  return out;
}

}  // namespace sagewell::sources
