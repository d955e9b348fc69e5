/*
 * Pins the build constants, the version parser and the navigation rules to literal expectations,
 * so changing one of them means changing it here too. The parser is checked twice: through a
 * constexpr wrapper in a static_assert, where a wrong answer stops the build, and at run time,
 * where parsed numbers are compared as well. The navigation rules are one table of address, kind
 * and expected decision, fed row by row to decide_navigation.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include "app/navigation_policy.h"

namespace sagewell::app {
namespace {

TEST(Config, IdentityMatchesTheBuild) {
  EXPECT_EQ(kProductName, "Sagewell Client");
  EXPECT_EQ(kVersion, SAGEWELL_PROJECT_VERSION);
  EXPECT_TRUE(kIdentifier.ends_with(".sagewell.client"));
  EXPECT_EQ(kPackageName, "sagewell-client");
  // These three numbers are literals, unlike the version string above, so a version bump has to
  // edit them by hand.
  EXPECT_EQ(kSemanticVersion.major, 0);
  EXPECT_EQ(kSemanticVersion.minor, 1);
  EXPECT_EQ(kSemanticVersion.patch, 86);
}

TEST(Config, TheOnlyWindow) {
  // ASSERT rather than EXPECT, because kWindows[0] is read next and an empty list has to end the
  // test first.
  ASSERT_EQ(kWindows.size(), 1u);
  const WindowConfig& w = kWindows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Sagewell Client");
  EXPECT_EQ(w.document, "/index.html");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorated);
  EXPECT_FALSE(w.maximized);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_EQ(w.background.red, 2);
  EXPECT_EQ(w.background.green, 2);
  EXPECT_EQ(w.background.blue, 2);
}

// Evaluated at compile time too, where reading past the parts array is a compile error.
constexpr bool parses(std::string_view text) {
  SemanticVersion v;
  return parse_semantic_version(text, v);
}
// All three have a dot after the third number, the point where a parser could step on to a fourth
// part.
static_assert(!parses("1.2.3.4") && !parses("1.2.3.") && !parses("1.2.3.4.5"));

TEST(SemanticVersion, ParsesOnlyStrictTriples) {
  SemanticVersion v;
  EXPECT_TRUE(parse_semantic_version("10.20.30", v));
  EXPECT_EQ(v.major, 10);
  EXPECT_EQ(v.patch, 30);
  // Nine digits fit a 32-bit int (at most 2147483647). The ten-digit 1234567890 below would fit
  // too and is still refused, so value alone does not decide.
  EXPECT_TRUE(parse_semantic_version("0.0.999999999", v));
  EXPECT_EQ(v.patch, 999999999);
  // Parts past the third, and numbers too long for an int, are refused rather than read into
  // memory past the three parts or overflowed.
  for (const std::string_view bad : {"", "1", "1.2", "1.2.3.4", "1.2.3.", "1.2.3.4.5", "1.2.3.4444",
                                     "01.2.3", "1..3", "1.2.", "1.2.x", "v1.2.3", "1.2.3-beta", ".1.2",
                                     "1.2.3 ", "1.2.1234567890", "99999999999.0.0"}) {
    // Only the return value is checked; what v holds after a refusal is left open.
    EXPECT_FALSE(parse_semantic_version(bad, v)) << bad;
  }
}

TEST(NavigationPolicy, TheViewKeepsToTheInternalOrigin) {
  using enum NavigationDecision;
  // The kind can change the answer for one address: the internal index page loads in the view but
  // is blocked as a new window, since the allow rules cover kInView only and its scheme is not
  // http, https or mailto. For blob addresses the origin after "blob:" decides.
  const std::tuple<std::string_view, NavigationKind, NavigationDecision> cases[] = {
      {"sagewell://localhost/index.html", NavigationKind::kInView, kAllow},
      {"sagewell://localhost/history", NavigationKind::kInView, kAllow},
      {"about:blank", NavigationKind::kInView, kAllow},
      {"blob:sagewell://localhost/5f0c", NavigationKind::kInView, kAllow},
      {"blob:https://evil.example/5f0c", NavigationKind::kInView, kBlock},
      {"https://example.com/docs", NavigationKind::kInView, kOpenExternally},
      {"http://127.0.0.1:8080/", NavigationKind::kInView, kOpenExternally},
      {"mailto:support@example.com", NavigationKind::kInView, kOpenExternally},
      {"https://example.com/", NavigationKind::kNewWindow, kOpenExternally},
      {"sagewell://localhost/index.html", NavigationKind::kNewWindow, kBlock},
      {"about:blank", NavigationKind::kNewWindow, kBlock},
      {"sagewell://other/index.html", NavigationKind::kInView, kBlock},
      {"file:///etc/passwd", NavigationKind::kInView, kBlock},
      {"file:///usr/bin/xterm", NavigationKind::kNewWindow, kBlock},
      {"data:text/plain,report", NavigationKind::kInView, kAllow},  // downloads
      {"data:text/html,<p>1</p>", NavigationKind::kNewWindow, kBlock},
      {"javascript:alert(1)", NavigationKind::kInView, kBlock},
      {"steam://run/1", NavigationKind::kNewWindow, kBlock},
      {"", NavigationKind::kInView, kBlock},
  };
  for (const auto& [uri, kind, expected] : cases) {
    EXPECT_EQ(decide_navigation(uri, kind), expected) << uri;
  }
}

}  // namespace
}  // namespace sagewell::app
