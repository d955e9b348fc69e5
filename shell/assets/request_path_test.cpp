/*
 * Pins down how a raw request path becomes an entry of the asset table. Two tests check the steps
 * on their own, percent decoding and then the trimming around it, and the others run whole lookups
 * through resolve_request. Most lookups share one table that holds /index.html, so a path that
 * matches nothing falls back to that document. A separate table without it shows the not-found
 * result, and a random run looks for paths that break the fallback.
 */
#include "assets/request_path.h"

#include <gtest/gtest.h>

#include <random>

#include "assets/test_table.h"

namespace sagewell::assets {
namespace {

// Built on the first call and kept until the program ends, so results that point into the table
// stay valid across tests.
const testing::TestTable& fixture() {
  static const testing::TestTable table{
      {"/index.html", "<html>app</html>"},
      {"/assets/index-DAuylIpB.js", "js"},
      {"/assets/index-Jo4sCgL5.css", "css"},
      {"/sagewell-icon.png", "png"},
      {"/docs.html", "docs"},
      {"/guide/index.html", "guide"},
      {"/a b.txt", "spaced"},
  };
  return table;
}

struct Case {
  std::string_view request;
  std::string_view expected_key;
};

TEST(ResolveRequest, MapsRequestPathsToTableEntries) {
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"//", "/index.html"},
      {"/index.html", "/index.html"},
      {"/login", "/index.html"},          // a screen path yields the document
      {"/history/42", "/index.html"},
      {"/assets/index-DAuylIpB.js", "/assets/index-DAuylIpB.js"},
      {"/assets/index-DAuylIpB.js/", "/assets/index-DAuylIpB.js"},  // one trailing slash
      {"/assets/index-DAuylIpB.js//", "/index.html"},               // only one is removed
      {"assets/index-Jo4sCgL5.css", "/assets/index-Jo4sCgL5.css"},  // no leading slash
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/a%20b.txt", "/a b.txt"},
      {"/%61ssets/index-DAuylIpB.js", "/assets/index-DAuylIpB.js"},
      {"/sagewell%2Dicon.png", "/sagewell-icon.png"},
      {"/%2Fsagewell-icon.png", "/index.html"},  // decoded "//…" keeps one slash too many
      {"/../index.html", "/index.html"},
      {"/assets/../sagewell-icon.png", "/index.html"},  // no path arithmetic: exact keys only
      {"/../../etc/passwd", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/INDEX.HTML", "/index.html"},  // case matters; falls back to the document
  };
  for (const auto& c : cases) {
    const ResolvedAsset resolved = resolve_request(fixture().table(), c.request);
    // Stops the test on a null asset, because the next line dereferences it.
    ASSERT_NE(resolved.asset, nullptr) << c.request;
    EXPECT_EQ(resolved.asset->path, c.expected_key) << c.request;
    EXPECT_EQ(resolved.key, c.expected_key) << c.request;
  }
}

// A miss leaves asset null and reports the normalised path as key, without its leading slash:
// "/screen" gives "screen". A hit reports the table's own path, slash included.
TEST(ResolveRequest, WithoutTheDocumentUnknownPathsAreNotFound) {
  const testing::TestTable table{{"/app.js", "js"}};
  const ResolvedAsset hit = resolve_request(table.table(), "/app.js");
  ASSERT_NE(hit.asset, nullptr);
  const ResolvedAsset miss = resolve_request(table.table(), "/screen");
  EXPECT_EQ(miss.asset, nullptr);
  EXPECT_EQ(miss.key, "screen");
}

TEST(PercentDecode, DecodesValidSequencesAndKeepsMalformedOnes) {
  // A percent sign without two hex digits after it stays as text and scanning goes on with the
  // next character: in "%%41" the first sign is kept and "%41" becomes "A".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a%20b", "a b"},   {"%41%62", "Ab"}, {"%", "%"},       {"%4", "%4"},
      {"%zz", "%zz"},     {"100%", "100%"}, {"%%41", "%A"},   {"%2f", "/"},
      {"plain", "plain"}, {"", ""},         {"%e2%82%ac", "\xe2\x82\xac"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percent_decode(input), expected) << input;
  // The expected value is built by length, since a plain "\0" literal would convert to an empty
  // string.
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

// One trailing slash goes first, then the path is decoded, then one leading slash goes, and an
// empty result becomes index.html. "/x%2F" has no trailing slash to lose, decodes to "/x/" and
// ends as "x/".
TEST(NormaliseRequestPath, FollowsTheStepOrder) {
  EXPECT_EQ(normalise_request_path("/"), "index.html");
  EXPECT_EQ(normalise_request_path(""), "index.html");
  EXPECT_EQ(normalise_request_path("/x/"), "x");
  EXPECT_EQ(normalise_request_path("/x%2F"), "x/");  // decoding after the slash is removed
  EXPECT_EQ(normalise_request_path("%2Fx"), "x");    // the decoded leading slash goes
}

// Any request yields an entry of the table (the document when nothing else
// matches) and never throws, whatever bytes it holds.
TEST(ResolveRequest, RandomPathsAlwaysLandInTheTable) {
  // The fixed seed gives the same paths on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  const std::string alphabet = "/.%2eEfF0aA b\\\x00\xff?#~";
  for (int round = 0; round < 20000; ++round) {
    std::string path;
    const auto length = random() % 24;
    for (unsigned i = 0; i < length; ++i) path += alphabet[random() % alphabet.size()];
    const ResolvedAsset resolved = resolve_request(fixture().table(), path);
    ASSERT_NE(resolved.asset, nullptr) << path;
    ASSERT_NE(find_asset(fixture().table(), resolved.asset->path), nullptr);
  }
}

}  // namespace
}  // namespace sagewell::assets
