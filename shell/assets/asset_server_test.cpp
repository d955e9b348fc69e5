/*
 * Exercises AssetServer in two settings. The first tests use small hand-made tables to check the
 * HTML path, the plain file path and both failure messages. The EmbeddedAssets tests use the table
 * compiled into the program: one compares it with the interface build output on disk, the other
 * follows the references in the served document and checks caching and nested paths. Those two
 * therefore depend on the interface having been built.
 */
#include "assets/asset_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "app/config.h"
#include "assets/brotli.h"
#include "assets/cache_policy.h"
#include "assets/test_table.h"

namespace sagewell::assets {
namespace {

constexpr std::string_view kDocument =
    "<!doctype html><html><head><style>body{background:#020202}</style></head>"
    "<body><div id=\"root\"></div></body></html>";

// Adds a single script hash, which is why the header pattern below expects exactly one sha256
// source.
ContentSecurityPolicy policy_with_script_hash() {
  ContentSecurityPolicy policy(app::kContentSecurityPolicy);
  policy.add_source("script-src", sha256_source("bridge()"));
  return policy;
}

// Unwraps a success; a failure is recorded and yields an empty response, so the calling test
// carries on. The reference points into `result`, so callers passing a temporary must copy the
// response within the same statement, as the tests here do.
const AssetResponse& ok(const ServeResult& result) {
  EXPECT_TRUE(std::holds_alternative<AssetResponse>(result));
  static const AssetResponse empty;
  const auto* response = std::get_if<AssetResponse>(&result);
  return response ? *response : empty;
}

TEST(AssetServer, HtmlGetsPolicyWithFreshNonceMatchingItsStyleElement) {
  const testing::TestTable table{{"/index.html", std::string(kDocument)}};
  const AssetServer server(table.table(), policy_with_script_hash());

  // The table holds one document, so both paths return it and the policies can differ only in the
  // nonce.
  const AssetResponse first = ok(server.serve("/"));
  const AssetResponse second = ok(server.serve("/login"));
  EXPECT_EQ(first.content_type, "text/html");

  // Base64 turns every 3 bytes into 4 characters, padding the last group: a 32-byte SHA-256 digest
  // takes 11 groups, hence 44 characters. The 24 characters of the nonce are 8 groups.
  const std::regex header(
      "^default-src 'self'; connect-src 'self' http: https: ws: wss:; "
      "img-src 'self' asset: data:; "
      "style-src 'self' 'unsafe-inline' 'nonce-([A-Za-z0-9+/=]{24})'; "
      "script-src 'self' 'sha256-[A-Za-z0-9+/=]{44}'$");
  std::smatch first_match, second_match;
  ASSERT_TRUE(std::regex_match(first.policy, first_match, header)) << first.policy;
  ASSERT_TRUE(std::regex_match(second.policy, second_match, header)) << second.policy;
  EXPECT_NE(first_match[1].str(), second_match[1].str());

  EXPECT_NE(first.body.find("<style nonce=\"" + first_match[1].str() + "\">"), std::string::npos);
  EXPECT_NE(first.body.find("content=\"" + first.policy + "\""), std::string::npos);
}

TEST(AssetServer, OtherFilesComeBackByteForByteWithoutPolicy) {
  // The 8-byte signature is followed by a hundred zero bytes, so code that treated the body as a C
  // string would return it short.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
  const testing::TestTable table{{"/index.html", "<html>"}, {"/logo.png", png},
                                 {"/assets/app.js", "export{}"}};
  const AssetServer server(table.table(), policy_with_script_hash());

  const AssetResponse image = ok(server.serve("/logo.png"));
  EXPECT_EQ(image.body, png);
  EXPECT_EQ(image.content_type, "image/png");
  EXPECT_TRUE(image.policy.empty());

  // The trailing slash is deliberate: the path must still resolve to the file, not to the
  // document.
  const AssetResponse script = ok(server.serve("/assets/app.js/"));
  EXPECT_EQ(script.body, "export{}");
  EXPECT_EQ(script.content_type, "text/javascript");
}

TEST(AssetServer, MissingDocumentIsAssetNotFound) {
  const testing::TestTable table{{"/app.js", "x"}};
  const AssetServer server(table.table(), policy_with_script_hash());
  // With no /index.html in the table the fallback to the document fails as well. The message shows
  // the key without its outer slashes, "/screen/" becoming "screen".
  const ServeResult result = server.serve("/screen/");
  ASSERT_TRUE(std::holds_alternative<AssetFailure>(result));
  EXPECT_EQ(std::get<AssetFailure>(result).message, "asset not found: screen");
}

TEST(AssetServer, CorruptEntryIsAFailureNotGarbage) {
  // This entry is found, so the failure has to come from the decoder; 40 is the claimed
  // decompressed size.
  const Asset broken[] = {{"/index.html", "not brotli at all", 40}};
  const AssetServer server(broken, policy_with_script_hash());
  const ServeResult result = server.serve("/");
  ASSERT_TRUE(std::holds_alternative<AssetFailure>(result));
  EXPECT_EQ(std::get<AssetFailure>(result).message, "asset could not be decoded: /index.html");
}

// The table compiled into the program holds exactly the interface build output.
TEST(EmbeddedAssets, MatchTheInterfaceBuildOutput) {
  const std::filesystem::path dist = SAGEWELL_UI_DIST;
  std::vector<std::string> on_disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    const auto relative = entry.path().lexically_relative(dist).generic_string();
    // Only the first character of the whole relative path is tested, so a dot file inside a
    // subdirectory still counts.
    if (entry.is_regular_file() && !relative.starts_with('.')) on_disk.push_back("/" + relative);
  }
  // Directory iteration has no fixed order. The table is not sorted here, so the comparison below
  // also requires it to be in path order.
  std::sort(on_disk.begin(), on_disk.end());

  std::vector<std::string> embedded;
  for (const Asset& asset : embedded_assets()) {
    embedded.emplace_back(asset.path);
    // Without substr(1) the path would be absolute, and joining it would replace dist.
    std::ifstream file(dist / asset.path.substr(1), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const auto decoded = brotli_decompress(asset.compressed, asset.size);
    ASSERT_TRUE(decoded.has_value()) << asset.path;
    EXPECT_EQ(*decoded, bytes) << asset.path;
  }
  EXPECT_EQ(embedded, on_disk);
  EXPECT_NE(find_asset(embedded_assets(), "/index.html"), nullptr);
}

// The real build: bundle and style sheet under content-hashed names the
// document names from the root, kept for good; the document itself is served
// fresh and is the same at any screen path, nested ones included.
TEST(EmbeddedAssets, HashedFilesFromTheRootAndOneDocumentAtEveryPath) {
  const AssetServer server(embedded_assets(), policy_with_script_hash());
  const AssetResponse root = ok(server.serve("/"));
  // The "re" delimiter is needed because the pattern itself contains a parenthesis followed by a
  // quote. Group 2 is the path.
  const std::regex reference(R"re((src|href)="(/assets/index-[A-Za-z0-9_-]{8,}\.(js|css))")re");
  std::vector<std::string> referenced;
  for (std::sregex_iterator it(root.body.begin(), root.body.end(), reference), end; it != end; ++it) {
    referenced.push_back((*it)[2]);
  }
  ASSERT_EQ(referenced.size(), 2u) << root.body;
  for (const auto& path : referenced) {
    const AssetResponse file = ok(server.serve(path));
    EXPECT_FALSE(file.body.empty()) << path;
    EXPECT_EQ(file.cache_control, kCacheForever) << path;
  }
  EXPECT_EQ(root.cache_control, kCacheNever);
  const auto without_nonce = [](const std::string& html) {
    // The nonce occurs as nonce-... in the policy and as nonce="... on the style element; both are
    // masked, since they differ with each response.
    return std::regex_replace(html, std::regex("nonce(-|=\")[A-Za-z0-9+/=]{24}"), "NONCE");
  };
  for (const std::string_view path : {"/history/123", "/history/123/", "/settings/server/a%2Fb"}) {
    const AssetResponse nested = ok(server.serve(path));
    EXPECT_EQ(nested.content_type, "text/html") << path;
    EXPECT_EQ(nested.cache_control, kCacheNever) << path;
    EXPECT_EQ(without_nonce(nested.body), without_nonce(root.body)) << path;
  }
}

}  // namespace
}  // namespace sagewell::assets
