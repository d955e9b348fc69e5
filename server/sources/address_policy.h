#pragma once
// Which network addresses a web source may be fetched from. The server must not become a way
// to reach the machine it runs on or its private network: loopback, private, link-local (cloud
// metadata included), shared, unspecified, multicast and reserved addresses are refused.
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace sagewell::sources {

// Empty when the address is public; otherwise why it is refused ("loopback address", ...).
std::string address_refusal(const sockaddr* address);
// The same for a numeric address text (IPv4 or IPv6); "not an IP address" for anything else.
std::string address_text_refusal(const std::string& text);

struct ResolvedHost {
  std::vector<sockaddr_storage> addresses;  // every address the name resolved to, all public
  std::string refusal;                       // set when resolution failed or any address is refused
};

// Resolves the host within the timeout and checks every address it yields; one refused address
// refuses the host, so a name cannot mix a public address with a private one. A lookup that
// outlives its timeout is abandoned (it finishes in the background; at most a few such lookups
// are pending at once, more are refused at once).
ResolvedHost resolve_public(const std::string& host, int port, int timeout_ms = 5000);

// The address a text form gives ("1.2.3.4" or "::1"), with the port; false for anything else.
bool numeric_address(const std::string& text, int port, sockaddr_storage& out);

}  // namespace sagewell::sources
