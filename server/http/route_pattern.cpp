/*
 * Compiles a route pattern into a list of segments once, then matches paths by walking that list
 * and the path side by side. The constructor sorts each piece into literal text or one of two
 * captures and throws on anything else, so matching needs no regex engine and has no error case.
 * Both sides keep the empty piece before the leading '/', which is how a path without that slash
 * fails.
 */
#include "http/route_pattern.h"

#include <stdexcept>

namespace sagewell {
namespace {

constexpr std::string_view kAnySegment = "([^/]+)";
// The bound is written here and in kMaxDigits, and the two must change together. Eighteen digits
// always fit a signed 64-bit integer.
constexpr std::string_view kDigits = "([0-9]{1,18})";
constexpr std::size_t kMaxDigits = 18;

// Splits at '/', keeping empty pieces ("/a/" gives "", "a", "").
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      out.push_back(path.substr(start));
      return out;
    }
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// Splits a pattern at '/' like a path, except inside a capture ("([^/]+)" holds a '/').
std::vector<std::string_view> split_pattern(std::string_view pattern) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final piece is pushed too; "/a"
  // gives "" and "a".
  for (std::size_t at = 0; at <= pattern.size();) {
    if (at == pattern.size() || pattern[at] == '/') {
      out.push_back(pattern.substr(start, at - start));
      start = ++at;
    } else if (pattern.substr(at, kAnySegment.size()) == kAnySegment) {
      // Jumping over the whole capture keeps the '/' in "[^/]" from being taken as a separator.
      at += kAnySegment.size();
    } else {
      ++at;
    }
  }
  return out;
}

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

RoutePattern::RoutePattern(std::string_view pattern) {
  if (pattern.empty() || pattern.front() != '/') {
    throw std::invalid_argument("a route pattern starts with '/': " + std::string(pattern));
  }
  for (auto piece : split_pattern(pattern)) {
    if (piece == kAnySegment) {
      segments_.push_back({Kind::any_segment, {}});
    } else if (piece == kDigits) {
      segments_.push_back({Kind::digits, {}});
    } else if (piece.find_first_of("()[]{}*+?|\\^$.") != std::string_view::npos) {
      // The captures were compared before this test, so their own brackets never reach it; a
      // misspelt capture such as "([0-9]+)" is refused here instead of becoming literal text.
      throw std::invalid_argument("unsupported route pattern segment: " + std::string(piece));
    } else {
      segments_.push_back({Kind::literal, std::string(piece)});
    }
  }
}

// Skips the constructor's checks, so characters such as '.' or '(' are compared as plain text.
RoutePattern RoutePattern::literal(std::string_view path) {
  RoutePattern out;
  for (auto piece : split_path(path)) out.segments_.push_back({Kind::literal, std::string(piece)});
  return out;
}

std::optional<std::vector<std::string>> RoutePattern::match(std::string_view path) const {
  std::vector<std::string> captures{std::string(path)};
  std::size_t start = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (start > path.size()) return std::nullopt;  // the path has fewer segments
    const auto slash = path.find('/', start);
    // Comparing this flag with "no further '/'" rejects both wrong counts: a path that ends early
    // has no '/' before the last segment, and a longer one still has a '/' in it. That is why
    // "/health/" does not match "/health".
    const bool last = i + 1 == segments_.size();
    // The last segment runs to the end of the path; any other ends at the next '/'.
    if (last != (slash == std::string_view::npos)) return std::nullopt;
    const auto piece = path.substr(start, last ? std::string_view::npos : slash - start);
    const auto& segment = segments_[i];
    switch (segment.kind) {
      case Kind::literal:
        if (piece != segment.text) return std::nullopt;
        break;
      case Kind::any_segment:
        if (piece.empty()) return std::nullopt;
        captures.emplace_back(piece);
        break;
      case Kind::digits:
        if (!all_digits(piece)) return std::nullopt;
        captures.emplace_back(piece);
        break;
    }
    start = last ? path.size() : slash + 1;
  }
  return captures;
}

}  // namespace sagewell
