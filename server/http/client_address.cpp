/*
 * Reduces an address to the text key that groups a client's connections.
 */
#include "http/client_address.h"

#include <cstdio>

namespace sagewell {

std::string share_key(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const auto v6 = address.to_v6();
  // Otherwise every mapped IPv4 client would share the key 0000:0000:0000:0000::/64, as its first
  // eight bytes are zero.
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  const auto bytes = v6.to_bytes();
  char text[48];
  // Zero-padded hex makes every key 24 characters, so it fits.
  std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5], bytes[6], bytes[7]);
  return text;
}

}  // namespace sagewell
