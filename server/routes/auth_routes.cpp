/*
 * Registers the routes for signing in, renewing a token, reading one's own identity and listing
 * accounts. Sign-in goes from cheap checks to the costly one: body, throttle, gate, then password,
 * and each refusal ends the request. The other routes begin with authenticate and continue only if
 * it yields a caller. The handlers hold a reference to the App, so it must outlive the routes.
 */
#include <chrono>
#include <memory>

#include "auth/guard.h"
#include "auth/hash_gate.h"
#include "auth/login_throttle.h"
#include "auth/password.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/accounts.h"

namespace sagewell {
namespace {

// Shared by sign-in and refresh so that both answers have the same shape.
nlohmann::json token_answer(const App& app, const std::string& username, const std::string& role) {
  return {{"access_token", app.tokens.issue(username, role, unix_now())},
          {"token_type", "bearer"},
          {"expires_in", app.tokens.lifetime_seconds()}};
}

}  // namespace

void register_auth_routes(Routes& routes, App& app) {
  const auto& s = app.settings;
  // The handler's copy of the pointer keeps this one instance alive after registration, so
  // failures add up across requests.
  auto throttle = std::make_shared<LoginThrottle>(ThrottleLimits{
      s.login_attempts_per_account, s.login_attempts_per_address, std::chrono::seconds(s.login_window_seconds)});
  // Waiters beyond the running checks: a short queue, each waiting at most a few checks' time.
  auto gate = std::make_shared<HashGate>(s.hash_concurrency, s.hash_concurrency * 4, std::chrono::seconds(5));

  routes.post("/auth/login", [&app, throttle, gate](const Request& req, Response& res) {
    auto body = parse_json_body(req, res);
    if (!body) return;
    auto username = required_string(*body, "username", res);
    if (!username) return;
    auto password = required_string(*body, "password", res);
    if (!password) return;
    const auto now = LoginThrottle::Clock::now();
    // Comes before the gate, so a blocked caller takes no turn and costs no hash; even the right
    // password is refused until the wait ends.
    if (auto wait = throttle->blocked(*username, req.remote_address, now)) {
      res.set_header("Retry-After", std::to_string(wait->count()));
      send_json(res, 429,
                {{"detail", "too many failed sign-in attempts; try again in " + std::to_string(wait->count()) + " s"},
                 {"error_code", "login_throttled"},
                 {"retry_after", wait->count()}});
      return;
    }
    // The turn stays in scope until the handler returns, so it covers both password branches
    // below.
    auto turn = gate->enter();
    if (!turn) {
      res.set_header("Retry-After", "1");
      send_json(res, 503, {{"detail", "server busy: too many sign-ins at once; try again shortly"},
                           {"error_code", "login_busy"}});
      return;
    }
    auto account = Accounts(app.db).find(*username);
    // The same answer, after the same work, whether or not the user exists.
    bool ok = false;
    if (account) {
      ok = verify_password(account->password_hash, *password);
    } else {
      burn_password_check(*password);
    }
    if (!ok) {
      // Reads the clock again because the gate and the hash may have taken seconds. Unknown
      // usernames are counted too.
      throttle->failed(*username, req.remote_address, LoginThrottle::Clock::now());
      send_error(res, 401, "incorrect username or password");
      return;
    }
    throttle->succeeded(*username);
    // The account is present here, since ok can only become true when one was found.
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
    // The order matters: who is dereferenced only after it is known to hold a caller.
    if (!who || !require_role(*who, "operator", res)) return;
    // An explicit array makes an empty list come out as [] instead of null.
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
