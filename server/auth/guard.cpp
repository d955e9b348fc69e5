/*
 * Turns an Authorization header into the identity of a stored account. The header is parsed first,
 * then the token is verified against the current time, and last the account named by its sub claim
 * is looked up. A failure at any of these steps answers 401 and yields nothing, so a caller must
 * return without writing its own answer.
 */
#include "auth/guard.h"

#include <cctype>

#include "http/json_response.h"
#include "store/accounts.h"

namespace sagewell {

std::optional<std::string> bearer_token(std::string_view header) {
  // The scheme name is case-insensitive; one or more blanks separate it from the token.
  constexpr std::string_view scheme = "bearer";
  if (header.size() <= scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return std::nullopt;
  }
  auto rest = header.substr(scheme.size());
  const auto start = rest.find_first_not_of(' ');
  // Zero means no blank follows the scheme, as in "Bearerabc"; npos means nothing but blanks does.
  if (start == 0 || start == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(start);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  // A blank inside the rest, as in "Bearer abc def", makes the header ambiguous, so it is refused.
  if (rest.empty() || rest.find(' ') != std::string_view::npos) return std::nullopt;
  return std::string(rest);
}

std::optional<Identity> authenticate(const Request& req, Response& res,
                                     const App& app) {
  const auto token = bearer_token(req.header("Authorization"));
  if (!token) {
    send_error(res, 401, "missing authorization token");
    return std::nullopt;
  }
  auto check = app.tokens.verify(*token, unix_now());
  if (check.status == TokenStatus::expired) {
    send_error(res, 401, "token has expired");
    return std::nullopt;
  }
  if (check.status != TokenStatus::valid) {
    send_error(res, 401, "invalid token");
    return std::nullopt;
  }
  auto account = Accounts(app.db).find(check.claims.sub);
  if (!account) {
    send_error(res, 401, "invalid token");
    return std::nullopt;
  }
  // Role and client come from the stored account, not from the token's claims, so an old token
  // does not keep a role the account has lost.
  return Identity{account->username, account->role, account->client_id};
}

bool require_role(const Identity& who, const std::string& role, Response& res) {
  if (who.role == role || who.role == "operator") return true;
  send_error(res, 403, role + " role required");
  return false;
}

}  // namespace sagewell
