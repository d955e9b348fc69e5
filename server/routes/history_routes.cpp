// The account's own history of finished analyses: list with search and filters, read, delete.
#include "auth/guard.h"
#include "http/json_response.h"
#include "routes/history_query.h"
#include "routes/routes.h"
#include "store/history.h"
#include "store/history_purger.h"

namespace sagewell {
namespace {

nlohmann::json retention(const App& app) {
  return {{"purge_after_days", app.settings.history_retention_days}};
}

}  // namespace

// The handlers keep a reference to app, so it must outlive the routes table. Each one returns
// silently when authenticate or require_role fails, relying on them to have written the refusal
// into res.
void register_history_routes(Routes& routes, App& app) {
  routes.get("/history", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "client", res)) return;
    auto parsed = parse_history_query([&req](const char* key) -> std::optional<std::string> {
      auto found = req.query.find(key);
      if (found == req.query.end()) return std::nullopt;
      return found->second;
    });
    if (auto* problem = std::get_if<std::string>(&parsed)) {
      send_error(res, 422, *problem);
      return;
    }
    const auto& query = std::get<HistoryQuery>(parsed);
    // The account comes from the authenticated user and not from the query, which is what keeps
    // one account's list apart from another's.
    auto page = History(app.db).list(who->username, query);
    send_json(res, 200,
              {{"items", std::move(page.items)},
               {"total", page.total},
               {"page", query.page},
               {"page_size", query.page_size},
               {"available_filters", {{"analysis_types", page.analysis_types}}},
               {"retention_policy", retention(app)}});
  });

  // Captures one path segment without a slash as matches[1]; reading and deleting share the
  // pattern.
  const std::string entry_path = R"(/history/([^/]+))";

  routes.get(entry_path, [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "client", res)) return;
    // Looks up by owner and id together, so another account's entry gives the same 404 as an
    // unknown id.
    auto entry = History(app.db).get(who->username, req.matches[1]);
    if (!entry) {
      send_error(res, 404, "history entry not found");
      return;
    }
    (*entry)["retention_policy"] = retention(app);
    send_json(res, 200, *entry);
  });

  routes.del(entry_path, [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "client", res)) return;
    const auto id = req.matches[1];
    // False covers an entry that is already deleted as well as one that isn't the caller's, so
    // repeating a delete answers 404.
    if (!History(app.db).soft_delete(who->username, id, system_now_ms())) {
      send_error(res, 404, "history entry not found");
      return;
    }
    send_json(res, 200, {{"id", id}, {"deleted", true}, {"retention_policy", retention(app)}});
  });
}

}  // namespace sagewell
