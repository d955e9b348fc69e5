/*
 * Runs parse_target over a table of raw targets and compares the decoded path and the whole query
 * multimap.
 */
#include "http/request_target.h"

#include <gtest/gtest.h>

namespace sagewell {
namespace {

TEST(RequestTarget, QueryDecodesPlusAndEscapesThePathOnlyEscapes) {
  struct Case {
    const char* target;
    const char* path;
    std::multimap<std::string, std::string> query;
  };
  const Case cases[] = {
      {"/history", "/history", {}},
      {"/history?q=second+bakery&page=2", "/history", {{"q", "second bakery"}, {"page", "2"}}},
      {"/history?q=caf%C3%A9%20%2B%20bar", "/history", {{"q", "café + bar"}}},
      {"/a+b/c%20d?x", "/a+b/c d", {{"x", ""}}},                    // "+" is a blank only in the query
      {"/h?q=%zz%4&r=100%", "/h", {{"q", "%zz%4"}, {"r", "100%"}}},  // malformed escapes stay as written
      {"/h?a=1&&a=2&=v", "/h", {{"a", "1"}, {"a", "2"}, {"", "v"}}},
      {"/h?k%3Dy=v%26w", "/h", {{"k=y", "v&w"}}},
  };
  for (const auto& c : cases) {
    const auto target = parse_target(c.target);
    EXPECT_EQ(target.path, c.path) << c.target;
    // Equal keys keep their insertion order in a multimap and the comparison respects it, so
    // "a=1&&a=2" must yield 1 before 2 and nothing for the empty pair between them.
    EXPECT_EQ(target.query, c.query) << c.target;
  }
}

}  // namespace
}  // namespace sagewell
