/*
 * Issues signed tokens and checks them later with the same secret. Callers pass the time in, so
 * expiry can be tested with a fixed clock.
 */
#pragma once
// Access tokens: JSON Web Tokens signed with HMAC-SHA256; only HS256 is accepted.
#include <cstdint>
#include <string>

namespace sagewell {

struct TokenClaims {
  std::string sub;
  std::string role;
  std::int64_t exp = 0;
  // Stays 0 when a token carries no whole-number iat.
  std::int64_t iat = 0;
};

enum class TokenStatus { valid, expired, invalid };

struct TokenCheck {
  // Starts as invalid, so an early return from verify is a refusal with empty claims.
  TokenStatus status = TokenStatus::invalid;
  TokenClaims claims;
};

class TokenService {
 public:
  TokenService(std::string secret, int lifetime_seconds);
  std::string issue(const std::string& username, const std::string& role,
                    std::int64_t now_seconds) const;
  TokenCheck verify(const std::string& token, std::int64_t now_seconds) const;
  int lifetime_seconds() const { return lifetime_; }

 private:
  std::string secret_;
  int lifetime_;
};

std::int64_t unix_now();

}  // namespace sagewell
