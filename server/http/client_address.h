#pragma once
// Which share a client's connections count against: its IPv4 address, or the /64 network of an
// IPv6 address (one host commonly holds a whole /64, so single IPv6 addresses cost it nothing).
// Boost 1.74 Asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/address.hpp>
#include <string>

namespace sagewell {

std::string share_key(const boost::asio::ip::address& address);

}  // namespace sagewell
