#pragma once

#include <string>
#include <string_view>

namespace sagewell::bridge {

// "scheme://host[:port]" of an absolute URI, scheme and host in lower case;
// "" when the URI has no authority (about:blank, data:, mailto:) or is malformed.
std::string origin_of(std::string_view uri);

// Lower-case scheme of an absolute URI, "" when it has none.
std::string scheme_of(std::string_view uri);

}  // namespace sagewell::bridge
