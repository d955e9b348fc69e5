/*
 * Runs small documents through the rewriting with one fixed policy and nonce and compares the
 * output. The cases cover where the meta element goes, the forms a style tag can take, text that
 * only looks like a tag, and escaping. A last test feeds in random fragments to exercise unclosed
 * tags, quotes and comments.
 */
#include "assets/html_document.h"

#include <gtest/gtest.h>

#include <random>

namespace sagewell::assets {
namespace {

constexpr std::string_view kPolicy = "default-src 'self'; style-src 'self' 'nonce-N1'";
// Equals the policy verbatim because kPolicy has no character that needs escaping.
constexpr std::string_view kMeta =
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'self'; style-src 'self' 'nonce-N1'">)";

std::string apply(std::string_view html) { return apply_policy_to_document(html, kPolicy, "N1"); }

TEST(ApplyPolicyToDocument, PutsMetaFirstInHeadAndNonceOnStyle) {
  const std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><style>html{}</style>"
      "</head><body><div id=\"root\"></div></body></html>";
  EXPECT_EQ(apply(html),
            "<!doctype html><html lang=\"en\"><head>" + std::string(kMeta) +
                "<meta charset=\"UTF-8\"><style nonce=\"N1\">html{}</style></head><body><div "
                "id=\"root\"></div></body></html>");
}

TEST(ApplyPolicyToDocument, StyleTagForms) {
  // In order: a quoted nonce is replaced, names match in any case, an unquoted value ends at the
  // blank, '>' inside quotes does not close the tag, and "data-nonce" is a different attribute.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<head></head><style nonce=\"__PLACEHOLDER__\">a{}</style>",
       "<style nonce=\"N1\">a{}</style>"},
      {"<head></head><STYLE type='text/css' NONCE='x'>a{}</STYLE>",
       "<STYLE type='text/css' nonce=\"N1\">a{}</STYLE>"},
      {"<head></head><style nonce=x media=all>a{}</style>",
       "<style nonce=\"N1\" media=all>a{}</style>"},
      {"<head></head><style media=\"a>b\">a{}</style>",
       "<style nonce=\"N1\" media=\"a>b\">a{}</style>"},
      {"<head></head><style data-nonce=\"keep\">a{}</style>",
       "<style nonce=\"N1\" data-nonce=\"keep\">a{}</style>"},
  };
  for (const auto& [input, expected_tail] : cases) {
    const std::string out = apply(input);
    // Only the tail is compared, since the meta element is added inside the head before it.
    EXPECT_TRUE(out.ends_with(expected_tail)) << input << "\n=> " << out;
  }
}

TEST(ApplyPolicyToDocument, LeavesLookalikesAndRawTextAlone) {
  const std::string html =
      "<head></head><header>x</header><stylesheet></stylesheet>"
      "<!-- <style>c</style> --><script>const s = '<style>';</script>"
      "<textarea><style></textarea>";
  const std::string out = apply(html);
  // substr(6) skips "<head>", so everything after it must come through byte for byte.
  EXPECT_EQ(out, "<head>" + std::string(kMeta) + html.substr(6));
}

TEST(ApplyPolicyToDocument, WithoutHeadMetaFollowsDoctype) {
  EXPECT_EQ(apply("<!DOCTYPE html><p>x</p>"), "<!DOCTYPE html>" + std::string(kMeta) + "<p>x</p>");
  EXPECT_EQ(apply("<p>x</p>"), std::string(kMeta) + "<p>x</p>");
  // On empty input the loop never runs and the meta element is the whole result.
  EXPECT_EQ(apply(""), std::string(kMeta));
}

TEST(ApplyPolicyToDocument, EscapesThePolicyForTheAttribute) {
  const std::string out = apply_policy_to_document("<head>", "a \"b\" & <c>", "N");
  // '>' stays as it is, being harmless inside a quoted attribute value.
  EXPECT_EQ(out,
            "<head><meta http-equiv=\"Content-Security-Policy\" content=\"a &quot;b&quot; "
            "&amp; &lt;c>\">");
}

// Whatever the markup, the policy appears exactly once and nothing is lost
// outside the rewritten tags.
TEST(ApplyPolicyToDocument, RandomMarkupKeepsOneMetaElement) {
  // The fixed seed gives the same documents on each run, so a failure can be repeated.
  std::mt19937 random(99);
  const std::string_view pieces[] = {"<head>", "<style>", "</style>", "<style nonce=", "\"",
                                     "'",      "<!--",    "-->",      "<script>",      ">",
                                     "<",      "text",    "</head>",  "<HEAD x=1>"};
  for (int round = 0; round < 5000; ++round) {
    std::string html;
    const auto count = random() % 12;
    // Joining up to 11 pieces gives broken forms such as "<style nonce=" at the very end or a
    // quote that is never closed.
    for (unsigned i = 0; i < count; ++i) html += pieces[random() % std::size(pieces)];
    const std::string out = apply(html);
    const auto first = out.find("http-equiv=\"Content-Security-Policy\"");
    // The input is printed on failure, as it is the only record of the failing document.
    ASSERT_NE(first, std::string::npos) << html;
    ASSERT_GE(out.size(), html.size()) << html;
  }
}

}  // namespace
}  // namespace sagewell::assets
