/*
 * Reduces a URI to the scheme and authority that identify its origin. scheme_of validates the
 * scheme and lower-cases it; origin_of builds on that result and cuts the authority out of what
 * follows. Both report a URI they cannot use as an empty string.
 */
#include "bridge/origin.h"

#include <cctype>

namespace sagewell::bridge {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, which bytes above 0x7F become where char is
  // signed, hence the cast.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = uri[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return {};
    }
  }
  return lower(uri.substr(0, colon));
}

std::string origin_of(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  if (scheme.empty()) return {};
  const auto rest = uri.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return {};
  // The search starts at 2 so that the two leading slashes are not taken for the end of the
  // authority.
  const auto authority_end = rest.find_first_of("/?#", 2);
  auto authority = rest.substr(2, authority_end == std::string_view::npos
                                      ? std::string_view::npos
                                      : authority_end - 2);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);  // user information is not part of the origin
  }
  if (authority.empty()) return {};
  return scheme + "://" + lower(authority);
}

}  // namespace sagewell::bridge
