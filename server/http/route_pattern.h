#pragma once
// A route's path pattern, matched in one pass over the path (no backtracking, whatever the
// path holds). A pattern is a sequence of '/'-separated segments, each either literal text or
// one of two captures written as in a regular expression so routes read naturally:
//   ([^/]+)        any non-empty segment
//   ([0-9]{1,18})  one to eighteen digits
// Anything else in a pattern is refused when the route is registered.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell {

class RoutePattern {
 public:
  // Throws std::invalid_argument for a pattern outside the forms above.
  explicit RoutePattern(std::string_view pattern);
  // A pattern that matches exactly this path (no captures).
  static RoutePattern literal(std::string_view path);

  // The captures ([0] the whole path, then one per capture segment) when the path matches.
  std::optional<std::vector<std::string>> match(std::string_view path) const;
  bool matches(std::string_view path) const { return match(path).has_value(); }

 private:
  RoutePattern() = default;
  enum class Kind { literal, any_segment, digits };
  struct Segment {
    Kind kind;
    std::string text;  // for literal segments
  };
  std::vector<Segment> segments_;
};

}  // namespace sagewell
