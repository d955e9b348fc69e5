/*
 * Decides whether an address is public and turns host names into addresses that passed that check.
 * resolve_public takes a numeric host as it is, or looks a name up on a separate thread with a
 * deadline, and then puts each result through address_refusal. One refused address rejects the
 * whole host. Throughout, an empty string means accepted and any other text is the reason for
 * refusal. The accepted addresses are returned with their port, so a caller can connect without a
 * second lookup that might answer differently.
 */
#include "sources/address_policy.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstring>

namespace sagewell::sources {
namespace {

// The network is in host byte order, and its bits below the prefix must be zero or the comparison
// in v4_refusal can never match.
struct V4Range {
  std::uint32_t network;
  int prefix;
  const char* reason;
};

constexpr std::uint32_t ip4(int a, int b, int c, int d) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
}

// The size must equal the number of rows. A missing row would be zero-filled, and its prefix of 0
// would match every address. The ranges do not overlap, so their order is free.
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

// Forms that carry an IPv4 address are judged first, by that address. Mapped and NAT64 addresses
// lie outside 2000::/3, so the last test would otherwise refuse even those that carry a public
// address.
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
  // 6to4 (2002::/16) reaches the IPv4 address in bytes 2 to 5 through a relay.
  if (b[0] == 0x20 && b[1] == 0x02) return v4_refusal(ip4(b[2], b[3], b[4], b[5]));
  // Teredo (2001:0::/32 exactly) reaches its client's IPv4 address, stored inverted in the last
  // four bytes.
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0) {
    return v4_refusal(ip4(b[12] ^ 0xff, b[13] ^ 0xff, b[14] ^ 0xff, b[15] ^ 0xff));
  }
  // The final range test would also refuse link-local, site-local, unique local and multicast
  // addresses; testing them here gives a more exact reason.
  if (IN6_IS_ADDR_LINKLOCAL(&a)) return "link-local address";
  if (IN6_IS_ADDR_SITELOCAL(&a)) return "site-local address";
  if ((b[0] & 0xfe) == 0xfc) return "private address";  // fc00::/7, unique local (metadata too)
  if (IN6_IS_ADDR_MULTICAST(&a)) return "multicast address";
  // This block lies inside 2000::/3, so without its own test it would pass as public.
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return "documentation address";
  // Only global unicast (2000::/3) is public.
  if ((b[0] & 0xe0) != 0x20) return "reserved address";
  return "";
}

}  // namespace

std::string address_refusal(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    // The socket address holds network byte order, while the table is in host order.
    return v4_refusal(ntohl(v4->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    return v6_refusal(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  }
  return "unsupported address family";
}

// Text that is not a numeric address, such as a host name, gets a reason too, so an empty result
// means a public IP address. The family is set before the call because address_refusal chooses its
// branch by it.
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

namespace {

// A lookup can outlive the caller that started it, so this cap keeps slow name servers from piling
// up threads.
constexpr int kMaxPendingLookups = 8;
std::atomic<int> pending_lookups{0};

// Shared by the lookup thread and the waiting caller, and freed by whichever lets go last. The
// mutex guards done, rc and addresses.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  int rc = 0;
  std::vector<sockaddr_storage> addresses;
};

// Runs getaddrinfo on its own thread; the caller waits for it only until its deadline.
void start_lookup(std::shared_ptr<Lookup> lookup, std::string host, int port) {
  ++pending_lookups;
  std::thread([lookup = std::move(lookup), host = std::move(host), port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::vector<sockaddr_storage> addresses;
    for (addrinfo* it = rc == 0 ? found : nullptr; it; it = it->ai_next) {
      sockaddr_storage stored{};
      // The result list is freed below, so each address is copied out, with the length capped at
      // the size of the storage.
      std::memcpy(&stored, it->ai_addr, std::min<std::size_t>(it->ai_addrlen, sizeof stored));
      addresses.push_back(stored);
    }
    if (found) freeaddrinfo(found);
    {
      std::lock_guard lock(lookup->mutex);
      lookup->rc = rc;
      lookup->addresses = std::move(addresses);
      // Set under the lock together with the results, so a waiter that sees done also sees them
      // complete.
      lookup->done = true;
    }
    lookup->done_signal.notify_all();
    // Counted down when the lookup really ends, even if its caller gave up long before.
    --pending_lookups;
  }).detach();
}

}  // namespace

// Both attempts write into the same storage, so out may be used only when this returns true.
bool numeric_address(const std::string& text, int port, sockaddr_storage& out) {
  out = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    return true;
  }
  return false;
}

ResolvedHost resolve_public(const std::string& host, int port, int timeout_ms) {
  ResolvedHost out;
  std::vector<sockaddr_storage> addresses;
  sockaddr_storage numeric{};
  if (numeric_address(host, port, numeric)) {
    addresses.push_back(numeric);
  } else {
    // Numeric hosts never reach this limit, as they need no lookup.
    if (pending_lookups.load() >= kMaxPendingLookups) {
      out.refusal = "cannot resolve host: too many name lookups under way";
      return out;
    }
    auto lookup = std::make_shared<Lookup>();
    start_lookup(lookup, host, port);
    std::unique_lock lock(lookup->mutex);
    // The predicate covers a lookup that finished before the wait began, as well as spurious
    // wake-ups. On a timeout the thread runs on with its own share of the Lookup.
    if (!lookup->done_signal.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                      [&] { return lookup->done; })) {
      out.refusal = "cannot resolve host: no answer within " + std::to_string(timeout_ms) + " ms";
      return out;
    }
    if (lookup->rc != 0) {
      out.refusal = std::string("cannot resolve host: ") + gai_strerror(lookup->rc);
      return out;
    }
    addresses = std::move(lookup->addresses);
  }
  for (const auto& address : addresses) {
    if (auto reason = address_refusal(reinterpret_cast<const sockaddr*>(&address)); !reason.empty()) {
      // Addresses accepted earlier in the loop remain in out.addresses, so a caller has to check
      // refusal before using them.
      out.refusal = "refused: " + host + " resolves to a " + reason;
      return out;
    }
    out.addresses.push_back(address);
  }
  // An empty list needs a reason of its own, because an empty refusal would read as success.
  if (out.addresses.empty()) out.refusal = "cannot resolve host: no address";
  return out;
}

}  // namespace sagewell::sources
