/*
 * Checks which patterns are accepted, which paths they match with which captures, and that
 * matching very long paths stays fast. The matching cases are a table run through a fresh
 * RoutePattern each, while the other tests cover literal(), refused patterns and timing.
 */
#include "http/route_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace sagewell {
namespace {

// One row of the matching table; captures leaves out the whole path, which the test puts in front
// itself.
struct Case {
  const char* pattern;
  std::string path;
  bool matches;
  std::vector<std::string> captures;  // after [0], when it matches
};

// The digit rows sit on both sides of the limit: 18 digits match and 19 do not. "/analysis/" fails
// because a capture needs at least one character, and "/analysis/a/b" because a capture cannot
// span a '/'.
TEST(RoutePattern, MatchesWholeSegmentsOnly) {
  const std::vector<Case> cases = {
      {"/health", "/health", true, {}},
      {"/health", "/health/", false, {}},
      {"/health", "/healthz", false, {}},
      {"/health", "health", false, {}},
      {"/health", "", false, {}},
      {"/analysis/([^/]+)", "/analysis/run-1", true, {"run-1"}},
      {"/analysis/([^/]+)", "/analysis/", false, {}},
      {"/analysis/([^/]+)", "/analysis/a/b", false, {}},
      {"/analysis/([^/]+)", "/analysis", false, {}},
      {"/clients/([^/]+)/data/([0-9]{1,18})", "/clients/c 1/data/42", true, {"c 1", "42"}},
      {"/clients/([^/]+)/data/([0-9]{1,18})", "/clients/c/data/4x", false, {}},
      {"/clients/([^/]+)/data/([0-9]{1,18})", "/clients/c/data/1234567890123456789", false, {}},
      {"/clients/([^/]+)/data/([0-9]{1,18})", "/clients/c/data/123456789012345678", true,
       {"c", "123456789012345678"}},
      {"/clients/([^/]+)/data/upload", "/clients/x/data/upload", true, {"x"}},
      {"/knowledge-bases/([^/]+)/documents/([^/]+)/content", "/knowledge-bases/k/documents/d/content",
       true, {"k", "d"}},
  };
  for (const auto& c : cases) {
    auto found = RoutePattern(c.pattern).match(c.path);
    // ASSERT ends the test at the first wrong verdict, so past this line an empty result means the
    // row expected no match.
    ASSERT_EQ(found.has_value(), c.matches) << c.pattern << " on " << c.path;
    if (!found) continue;
    std::vector<std::string> expected{c.path};
    expected.insert(expected.end(), c.captures.begin(), c.captures.end());
    EXPECT_EQ(*found, expected) << c.pattern;
  }
}

// "/axb(c)" would match if the '.' were read as a regex wildcard.
TEST(RoutePattern, LiteralPathsTakeRegexCharactersAsText) {
  auto exact = RoutePattern::literal("/a.b(c)");
  EXPECT_TRUE(exact.matches("/a.b(c)"));
  EXPECT_FALSE(exact.matches("/axb(c)"));
}

// "health" fails for its missing leading '/', the others for a regex character in their second
// segment.
TEST(RoutePattern, RefusesFormsItDoesNotMatchLiterally) {
  for (const char* bad : {"health", "/a/.*", "/a/(x|y)", "/a/[0-9]+", "/a/\\d"}) {
    EXPECT_THROW(RoutePattern{bad}, std::invalid_argument) << bad;
  }
}

TEST(RoutePattern, LongHostilePathsTakeLinearTime) {
  const RoutePattern pattern("/clients/([^/]+)/data/([0-9]{1,18})");
  // 1 << 20 is 1,048,576 characters in one segment, all of which must be scanned to find its end.
  const std::string long_segment = "/clients/" + std::string(1 << 20, 'a') + "/data/1";
  const std::string many_slashes = "/clients/" + std::string(1 << 20, '/');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pattern.matches(long_segment));
  // Fails at the first empty piece after "/clients/", without walking the remaining slashes.
  EXPECT_FALSE(pattern.matches(many_slashes));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace sagewell
