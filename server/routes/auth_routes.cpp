#include "auth/guard.h"
#include "auth/password.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/accounts.h"

namespace sagewell {
namespace {

nlohmann::json token_answer(const App& app, const std::string& username, const std::string& role) {
  return {{"access_token", app.tokens.issue(username, role, unix_now())},
          {"token_type", "bearer"},
          {"expires_in", app.tokens.lifetime_seconds()}};
}

}  // namespace

void register_auth_routes(Routes& routes, App& app) {
  routes.post("/auth/login", [&app](const Request& req, Response& res) {
    auto body = parse_json_body(req, res);
    if (!body) return;
    auto username = required_string(*body, "username", res);
    if (!username) return;
    auto password = required_string(*body, "password", res);
    if (!password) return;
    auto account = Accounts(app.db).find(*username);
    // The same answer, after the same work, whether or not the user exists.
    bool ok = false;
    if (account) {
      ok = verify_password(account->password_hash, *password);
    } else {
      burn_password_check(*password);
    }
    if (!ok) {
      send_error(res, 401, "incorrect username or password");
      return;
    }
    send_json(res, 200, token_answer(app, account->username, account->role));
  });

  routes.post("/auth/refresh", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who) return;
    send_json(res, 200, token_answer(app, who->username, who->role));
  });

  routes.get("/auth/me", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who) return;
    send_json(res, 200,
              {{"username", who->username}, {"role", who->role}, {"client_id", who->client_id}});
  });

  routes.get("/admin/users", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "operator", res)) return;
    nlohmann::json users = nlohmann::json::array();
    for (const auto& account : Accounts(app.db).list()) {
      users.push_back({{"username", account.username},
                       {"role", account.role},
                       {"client_id", account.client_id}});
    }
    send_json(res, 200, users);
  });
}

}  // namespace sagewell
