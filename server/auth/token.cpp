#include "auth/token.h"

#include <jwt.h>
#include <sodium.h>

#include <cstdlib>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sagewell {
namespace {

struct JwtFree {
  void operator()(jwt_t* jwt) const { jwt_free(jwt); }
};
using JwtPtr = std::unique_ptr<jwt_t, JwtFree>;

const unsigned char* key_bytes(const std::string& secret) {
  return reinterpret_cast<const unsigned char*>(secret.data());
}

// The header is checked before the library sees the token, so that "none" or an asymmetric
// algorithm can never be accepted whatever the library version does with them. A token that
// names critical extensions ("crit") is refused: this server understands none of them, and a
// token that says it must not be used without them cannot be used here.
bool header_is_acceptable(const std::string& token) {
  auto dot = token.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string decoded(dot, '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        token.data(), dot, nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return false;
  }
  decoded.resize(len);
  auto header = nlohmann::json::parse(decoded, nullptr, false);
  return header.is_object() && header.contains("alg") && header["alg"] == "HS256" && !header.contains("crit");
}

}  // namespace

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TokenService::TokenService(std::string secret, int lifetime_seconds)
    : secret_(std::move(secret)), lifetime_(lifetime_seconds) {
  if (secret_.size() < 32) throw std::invalid_argument("token secret must be at least 32 bytes");
}

std::string TokenService::issue(const std::string& username, const std::string& role,
                                std::int64_t now) const {
  jwt_t* raw = nullptr;
  if (jwt_new(&raw) != 0) throw std::runtime_error("cannot create token");
  JwtPtr jwt(raw);
  if (jwt_add_grant(raw, "sub", username.c_str()) != 0 ||
      jwt_add_grant(raw, "role", role.c_str()) != 0 || jwt_add_grant_int(raw, "iat", now) != 0 ||
      jwt_add_grant_int(raw, "exp", now + lifetime_) != 0 ||
      jwt_set_alg(raw, JWT_ALG_HS256, key_bytes(secret_), static_cast<int>(secret_.size())) != 0) {
    throw std::runtime_error("cannot build token");
  }
  char* encoded = jwt_encode_str(raw);
  if (!encoded) throw std::runtime_error("cannot encode token");
  std::string out(encoded);
  std::free(encoded);
  return out;
}

TokenCheck TokenService::verify(const std::string& token, std::int64_t now) const {
  TokenCheck check;
  if (token.empty() || token.size() > 8192 || !header_is_acceptable(token)) return check;
  jwt_t* raw = nullptr;
  if (jwt_decode(&raw, token.c_str(), key_bytes(secret_), static_cast<int>(secret_.size())) != 0) {
    return check;
  }
  JwtPtr jwt(raw);
  if (jwt_get_alg(raw) != JWT_ALG_HS256) return check;
  // Claims are read from the JSON itself so that a mistyped claim is refused, not read as 0.
  char* grants_text = jwt_get_grants_json(raw, nullptr);
  if (!grants_text) return check;
  auto claims = nlohmann::json::parse(grants_text, nullptr, false);
  std::free(grants_text);
  if (!claims.is_object() || !claims.contains("sub") || !claims["sub"].is_string() ||
      !claims.contains("role") || !claims["role"].is_string() || !claims.contains("exp") ||
      !claims["exp"].is_number_integer()) {
    return check;
  }
  // A token is not usable before its "not before" time; one whose nbf is not a number is refused
  // rather than read as no restriction.
  if (claims.contains("nbf")) {
    if (!claims["nbf"].is_number_integer() || claims["nbf"].get<std::int64_t>() > now) return check;
  }
  const std::int64_t exp = claims["exp"].get<std::int64_t>();
  const std::int64_t iat =
      claims.contains("iat") && claims["iat"].is_number_integer() ? claims["iat"].get<std::int64_t>() : 0;
  check.claims = TokenClaims{claims["sub"].get<std::string>(), claims["role"].get<std::string>(), exp, iat};
  check.status = exp > now ? TokenStatus::valid : TokenStatus::expired;
  return check;
}

}  // namespace sagewell
