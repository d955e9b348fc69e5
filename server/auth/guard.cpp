#include "auth/guard.h"

#include "http/json_response.h"
#include "store/accounts.h"

namespace sagewell {

std::optional<Identity> authenticate(const Request& req, Response& res,
                                     const App& app) {
  const std::string header = req.header("Authorization");
  const std::string prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
    send_error(res, 401, "missing authorization token");
    return std::nullopt;
  }
  auto check = app.tokens.verify(header.substr(prefix.size()), unix_now());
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
  return Identity{account->username, account->role, account->client_id};
}

bool require_role(const Identity& who, const std::string& role, Response& res) {
  if (who.role == role || who.role == "operator") return true;
  send_error(res, 403, role + " role required");
  return false;
}

}  // namespace sagewell
