// The Authorization header over real HTTP: the scheme name in any case is accepted, a token of
// the server's own signature is still refused when it names critical extensions or is not yet valid.
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "auth/secret.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;

// URL-safe base64 without padding, the form JWT parts use. The length libsodium reports counts the
// closing NUL, so three bytes of text need a buffer of 5, and the resize cuts it back to the 4
// characters that belong in the token.
std::string b64url(const std::string& text) {
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

// Builds a token by hand, so that a test can sign headers and claims the server's own issue would
// not produce. The MAC covers the encoded header and claims with the dot between them, just as
// they stand in the token.
std::string signed_token(const std::string& secret, const json& header, const json& claims) {
  const std::string input = b64url(header.dump()) + "." + b64url(claims.dump());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return input + "." + b64url(std::string(reinterpret_cast<const char*>(mac), sizeof mac));
}

TEST(BearerApi, SchemeCaseAndTokenHeaderRules) {
  testing::TestServer server;
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  // The secret comes from the server's data directory, so the hand-made tokens carry a signature
  // the server accepts. The last row, answered 200, shows that the crit and nbf refusals do not
  // come from a bad signature.
  const auto secret = load_or_create_secret(server.data_dir() / "jwt-secret");
  // The expiry lies 600 seconds ahead, so that no row is refused for its age.
  const json claims = {{"sub", "ada"}, {"role", "client"}, {"exp", unix_now() + 600}};
  // Works on a copy, so that one row's nbf does not leak into the next.
  auto claims_with = [&](const char* key, json value) {
    json c = claims;
    c[key] = std::move(value);
    return c;
  };
  struct Case {
    const char* name;
    std::string header;
    int status;
    const char* detail;  // for refusals
  };
  const Case cases[] = {
      {"Bearer", "Bearer " + token, 200, ""},
      {"lower case", "bearer " + token, 200, ""},
      {"upper case", "BEARER " + token, 200, ""},
      {"another scheme", "Basic " + token, 401, "missing authorization token"},
      {"crit header", "Bearer " + signed_token(secret, {{"alg", "HS256"}, {"crit", {"exp"}}}, claims), 401,
       "invalid token"},
      {"not yet valid", "Bearer " + signed_token(secret, {{"alg", "HS256"}}, claims_with("nbf", unix_now() + 300)), 401,
       "invalid token"},
      {"valid since a minute", "Bearer " + signed_token(secret, {{"alg", "HS256"}}, claims_with("nbf", unix_now() - 60)),
       200, ""},
  };
  auto client = server.client();
  for (const auto& c : cases) {
    auto res = client.Get("/clients/client-ada/data", {{"Authorization", c.header}});
    // Without a response there is nothing to dereference below, so the test stops here.
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
    if (c.status == 401) EXPECT_EQ(json::parse(res->body)["detail"], c.detail) << c.name;
  }
}

}  // namespace
}  // namespace sagewell
