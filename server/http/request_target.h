#pragma once
// Splits a request target ("/path?a=1&b=x%20y") into its decoded path and query parameters.
#include <map>
#include <string>
#include <string_view>

namespace sagewell {

struct RequestTarget {
  std::string path;
  std::multimap<std::string, std::string> query;
};

// Percent escapes are decoded (and "+" in the query means a blank); a malformed escape is kept
// as it stands.
RequestTarget parse_target(std::string_view target);
std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace sagewell
