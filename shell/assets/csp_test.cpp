/*
 * Pins the policy text, the rules for adding sources, and the format of nonces and script hashes.
 * The policy tests compare whole strings or endings, so directive order and spacing count too.
 * Several start from the configured policy, and a change to that configuration therefore shows up
 * here.
 */
#include "assets/csp.h"

#include <gtest/gtest.h>

#include <set>

#include "app/config.h"

namespace sagewell::assets {
namespace {

TEST(ContentSecurityPolicy, ConfiguredTextHasFourDirectivesInOrder) {
  const ContentSecurityPolicy policy(app::kContentSecurityPolicy);
  EXPECT_EQ(policy.text(),
            "default-src 'self'; connect-src 'self' http: https: ws: wss:; "
            "img-src 'self' asset: data:; "
            "style-src 'self' 'unsafe-inline'");
}

TEST(ContentSecurityPolicy, AddsToExistingDirectiveOnce) {
  ContentSecurityPolicy policy(app::kContentSecurityPolicy);
  // The second identical call must leave the text unchanged.
  policy.add_source("style-src", "'nonce-abc'");
  policy.add_source("style-src", "'nonce-abc'");
  EXPECT_EQ(policy.text(),
            "default-src 'self'; connect-src 'self' http: https: ws: wss:; "
            "img-src 'self' asset: data:; "
            "style-src 'self' 'unsafe-inline' 'nonce-abc'");
}

TEST(ContentSecurityPolicy, MissingDirectiveStartsFromDefaultSrc) {
  ContentSecurityPolicy policy(app::kContentSecurityPolicy);
  policy.add_source("script-src", "'sha256-xyz'");
  // The new directive comes last and begins with 'self', copied from default-src.
  EXPECT_TRUE(policy.text().ends_with("; script-src 'self' 'sha256-xyz'")) << policy.text();

  // With no default-src to copy from, the new directive holds just the added source.
  const CspDirectiveText without_default[] = {{"img-src", "data:"}};
  ContentSecurityPolicy bare(without_default);
  bare.add_source("script-src", "'sha256-xyz'");
  EXPECT_EQ(bare.text(), "img-src data:; script-src 'sha256-xyz'");
}

TEST(ContentSecurityPolicy, ExtraBlanksInSourcesCollapse) {
  const CspDirectiveText directives[] = {{"default-src", "  'self'   data: "}};
  EXPECT_EQ(ContentSecurityPolicy(directives).text(), "default-src 'self' data:");
}

TEST(Nonce, IsFreshBase64OfSixteenBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string nonce = make_nonce();
    // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes make 6 groups, so 24.
    EXPECT_EQ(nonce.size(), 24u);
    EXPECT_EQ(nonce.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    seen.insert(nonce);
  }
  // A set drops duplicates, so 64 entries mean that no nonce was repeated.
  EXPECT_EQ(seen.size(), 64u);
}

TEST(ScriptHash, IsTheSha256SourceExpression) {
  // Known SHA-256 of "alert(1)" (as used by browsers' CSP hash sources).
  EXPECT_EQ(sha256_source("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  // Empty input still gives a full digest: 32 bytes, 44 base64 characters.
  EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace sagewell::assets
