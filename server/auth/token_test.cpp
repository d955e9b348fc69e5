/*
 * Tests the token service and the parsing of the header that carries its tokens. Time is a
 * constant passed to issue and verify, so the limits can be probed to the second. Tokens come from
 * three sources: the service itself, libjwt with a chosen algorithm and key, and a hand-made HMAC
 * for headers and claims that need exact text. The tables name their rows, so a failure tells
 * which rule broke.
 */
#include "auth/token.h"

#include "auth/guard.h"

#include <gtest/gtest.h>
#include <jwt.h>
#include <sodium.h>

#include <cstdlib>

namespace sagewell {
namespace {

// 32 bytes is the shortest secret the service takes.
const std::string kSecret(32, 's');
constexpr std::int64_t kNow = 1'800'000'000;

std::string b64url(const std::string& text) {
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The buffer includes the closing NUL, which must not end up inside a token.
  out.resize(out.find('\0'));
  return out;
}

// Makes a token whose claims are fine and not expired, so that the algorithm or the key is the one
// thing left to refuse.
std::string signed_with(jwt_alg_t alg, const std::string& key) {
  jwt_t* jwt = nullptr;
  jwt_new(&jwt);
  jwt_add_grant(jwt, "sub", "ada");
  jwt_add_grant(jwt, "role", "client");
  jwt_add_grant_int(jwt, "exp", kNow + 600);
  jwt_set_alg(jwt, alg, reinterpret_cast<const unsigned char*>(key.data()),
              static_cast<int>(key.size()));
  char* text = jwt_encode_str(jwt);
  // If the library declines to encode, the token is empty, which verify reports as invalid as
  // well.
  std::string out = text ? text : "";
  std::free(text);
  jwt_free(jwt);
  return out;
}

TEST(Token, RoundTripCarriesClaims) {
  TokenService tokens(kSecret, 3600);
  auto check = tokens.verify(tokens.issue("ada", "operator", kNow), kNow + 10);
  ASSERT_EQ(check.status, TokenStatus::valid);
  EXPECT_EQ(check.claims.sub, "ada");
  EXPECT_EQ(check.claims.role, "operator");
  EXPECT_EQ(check.claims.iat, kNow);
  EXPECT_EQ(check.claims.exp, kNow + 3600);
}

TEST(Token, ExpiresAtExpClaim) {
  TokenService tokens(kSecret, 3600);
  auto token = tokens.issue("ada", "client", kNow);
  // The token expires at kNow + 3600 and must lie after the current time to count: one second
  // before is still valid, the exact second is not.
  EXPECT_EQ(tokens.verify(token, kNow + 3599).status, TokenStatus::valid);
  EXPECT_EQ(tokens.verify(token, kNow + 3600).status, TokenStatus::expired);
}

TEST(Token, RefusesOtherSecretsAlgorithmsAndMalformedTokens) {
  TokenService tokens(kSecret, 3600);
  const std::string good = tokens.issue("ada", "client", kNow);
  const auto first_dot = good.find('.');
  const auto last_dot = good.rfind('.');
  std::string tampered_signature = good;
  // Picks a letter that differs from the present one, so the signature text is sure to change.
  tampered_signature.back() = tampered_signature.back() == 'A' ? 'B' : 'A';
  // Keeps the genuine header and signature around new claims. Their exp is later than kNow, so the
  // refusal cannot be put down to age.
  std::string tampered_claims = good.substr(0, first_dot + 1) +
                                b64url(R"({"sub":"root","role":"operator","exp":1900000000})") +
                                good.substr(last_dot);
  // Ends in a dot with nothing after it: three parts, the signature empty.
  const std::string none_alg = b64url(R"({"alg":"none","typ":"JWT"})") + "." +
                               b64url(R"({"sub":"ada","role":"client","exp":1900000000})") + ".";
  struct Case {
    const char* name;
    std::string token;
  };
  // The rows fail at different stages. "abc" has no dot and "a.b.c" has a header that does not
  // decode, so both stop at the header check, as do "none" and HS512. The tampered tokens and the
  // one with another key have a good header and fail on the signature. The oversized one exceeds
  // the 8192 character limit before anything is parsed.
  const Case cases[] = {
      {"empty", ""},
      {"one part", "abc"},
      {"two parts", good.substr(0, last_dot)},
      {"garbage parts", "a.b.c"},
      {"header not base64", "%%%." + good.substr(first_dot + 1)},
      {"tampered signature", tampered_signature},
      {"tampered claims", tampered_claims},
      {"alg none", none_alg},
      {"HS512 with the same key", signed_with(JWT_ALG_HS512, kSecret)},
      {"HS256 with another key", signed_with(JWT_ALG_HS256, std::string(32, 'x'))},
      {"oversized", std::string(9000, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens.verify(c.token, kNow).status, TokenStatus::invalid) << c.name;
  }
}

TEST(Token, RequiresNumericExpAndIdentityClaims) {
  jwt_t* jwt = nullptr;
  jwt_new(&jwt);
  jwt_add_grant(jwt, "sub", "ada");
  jwt_add_grant(jwt, "role", "client");
  // Added as text, not as a number. The token is properly signed, so the type of exp is what gets
  // it refused, and the status must be invalid rather than expired.
  jwt_add_grant(jwt, "exp", "tomorrow");
  jwt_set_alg(jwt, JWT_ALG_HS256, reinterpret_cast<const unsigned char*>(kSecret.data()), 32);
  char* text = jwt_encode_str(jwt);
  std::string token = text;
  std::free(text);
  jwt_free(jwt);
  EXPECT_EQ(TokenService(kSecret, 3600).verify(token, kNow).status, TokenStatus::invalid);
}

// A token with any header and claims, signed like the server's own (HS256 with its secret).
std::string hs256(const std::string& header, const std::string& claims, const std::string& key = kSecret) {
  // The MAC is computed directly over the given text, so odd headers such as a crit that is no
  // list reach verify unchanged.
  const std::string input = b64url(header) + "." + b64url(claims);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return input + "." + b64url(std::string(reinterpret_cast<const char*>(mac), sizeof mac));
}

TEST(Token, HeaderAndTimeRules) {
  TokenService tokens(kSecret, 3600);
  const std::string plain = R"({"alg":"HS256","typ":"JWT"})";
  // The extra text follows the exp number directly, so it must bring its own comma: ",\"nbf\":1.5"
  // gives an object ending in "exp":1800000600,"nbf":1.5}.
  auto claims = [](const std::string& extra) {
    return R"({"sub":"ada","role":"client","exp":)" + std::to_string(kNow + 600) + extra + "}";
  };
  struct Case {
    const char* name;
    std::string header;
    std::string claims;
    TokenStatus expected;
  };
  // The mere presence of crit is refused, whatever its value, while other unknown fields such as
  // kid are ignored. An nbf equal to the current time passes and one second more does not.
  // Fractions, text and null are refused because nbf, once present, must be a whole number. The
  // last row shows that a token past its nbf goes on to the expiry check and is reported as
  // expired.
  const Case cases[] = {
      {"plain header", plain, claims(""), TokenStatus::valid},
      {"unknown header fields without crit", R"({"alg":"HS256","typ":"JWT","kid":"k1"})", claims(""),
       TokenStatus::valid},
      {"crit naming an unknown extension", R"({"alg":"HS256","crit":["x-bound"],"x-bound":1})", claims(""),
       TokenStatus::invalid},
      {"crit naming a registered field", R"({"alg":"HS256","crit":["exp"]})", claims(""), TokenStatus::invalid},
      {"empty crit list", R"({"alg":"HS256","crit":[]})", claims(""), TokenStatus::invalid},
      {"crit that is not a list", R"({"alg":"HS256","crit":"b64"})", claims(""), TokenStatus::invalid},
      {"nbf in the past", plain, claims(",\"nbf\":" + std::to_string(kNow - 60)), TokenStatus::valid},
      {"nbf now", plain, claims(",\"nbf\":" + std::to_string(kNow)), TokenStatus::valid},
      {"nbf one second ahead", plain, claims(",\"nbf\":" + std::to_string(kNow + 1)), TokenStatus::invalid},
      {"nbf far ahead", plain, claims(",\"nbf\":" + std::to_string(kNow + 86'400)), TokenStatus::invalid},
      {"nbf as text", plain, claims(R"(,"nbf":"yesterday")"), TokenStatus::invalid},
      {"nbf as a fraction", plain, claims(",\"nbf\":1.5"), TokenStatus::invalid},
      {"nbf null", plain, claims(R"(,"nbf":null)"), TokenStatus::invalid},
      {"expired, nbf passed", plain,
       R"({"sub":"ada","role":"client","exp":)" + std::to_string(kNow - 1) + R"(,"nbf":1})", TokenStatus::expired},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens.verify(hs256(c.header, c.claims), kNow).status, c.expected) << c.name;
  }
}

TEST(Token, BearerSchemeNameInAnyCase) {
  struct Case {
    const char* header;
    std::optional<std::string> token;
  };
  // Extra blanks around the token are dropped, but a blank within it, a missing one after the
  // scheme or a missing token gives nothing. The token itself is not examined here, so
  // "abc.def.ghi" will do.
  const Case cases[] = {
      {"Bearer abc.def.ghi", "abc.def.ghi"},
      {"bearer abc.def.ghi", "abc.def.ghi"},
      {"BEARER abc.def.ghi", "abc.def.ghi"},
      {"bEaReR   abc.def.ghi  ", "abc.def.ghi"},
      {"Bearer", std::nullopt},
      {"Bearer ", std::nullopt},
      {"Bearerabc.def.ghi", std::nullopt},
      {"Basic YWRhOnB3", std::nullopt},
      {"Bearer abc def", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bearer_token(c.header), c.token) << "'" << c.header << "'";
}

TEST(Token, RefusesShortSecrets) {
  // The constructor throws, so a service with a 5 byte secret never comes to exist.
  EXPECT_THROW(TokenService("short", 3600), std::invalid_argument);
}

}  // namespace
}  // namespace sagewell
