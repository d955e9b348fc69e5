/*
 * Checks the parser and the ordering through version text. Each ordering case runs in both
 * directions, the rejection list holds text that must give null, and the last test shows what
 * survives a round trip through to_string.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace sagewell::updater {
namespace {

// Both texts must be valid versions, because the parse results are dereferenced unchecked. The
// ordering is reduced to -1, 0 or 1 so a case can state it as an int.
int sign_of(std::string_view a, std::string_view b) {
  const auto order = compare(*parse_semver(a), *parse_semver(b));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

TEST(Semver, OrdersByPrecedence) {
  struct Case {
    std::string_view a, b;
    int expected;
  } cases[] = {
      {"0.1.86", "0.1.86", 0},
      {"0.1.9", "0.1.10", -1},
      {"1.0.0", "1.0.0-rc.1", 1},
      {"1.0.0-rc.2", "1.0.0-rc.10", -1},
      {"1.0.0-alpha", "1.0.0-1", 1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"2.0.0", "10.0.0", -1},
      {"1.2.3", "1.3.0", -1},
      {"18446744073709551615.0.0", "18446744073709551614.9.9", 1},
      {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign_of(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, which catches a rule applied to one side only.
    EXPECT_EQ(sign_of(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(Semver, RejectsWhatIsNotASemanticVersion) {
  for (const std::string_view text :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.02.0", "v1.0.0", "1.0.0-", "1.0.0-01",
        "1.0.0-a..b", "1.0.0+", "1.0.0+a..b", "1.0.0-a_b", " 1.0.0", "1.0.0 ", "1.-1.0",
        "18446744073709551616.0.0", "1.0.x", "1.0.0-\xc3\xa9", "1..0"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << '"' << text << '"';
  }
}

TEST(Semver, ReadsPrereleaseAndDropsBuild) {
  const auto version = parse_semver("1.2.3-rc.1-x.7+sha.abc");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->patch, 3u);
  // "1-x" stays one identifier: only dots split the prerelease.
  EXPECT_EQ(version->prerelease, (std::vector<std::string>{"rc", "1-x", "7"}));
  EXPECT_EQ(to_string(*version), "1.2.3-rc.1-x.7");
}

}  // namespace
}  // namespace sagewell::updater
