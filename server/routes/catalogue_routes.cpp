#include "auth/guard.h"
#include "common/text.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/catalogue.h"

namespace sagewell {
void register_catalogue_routes(Routes& routes, App& app) {
  routes.get("/agents", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who) return;
    // Drafts are visible to operators only.
    std::string status = req.param("status");
    if (status.empty() && who->role != "operator") status = "published";
    if (status != "published" && who->role != "operator") {
      send_error(res, 403, "operator role required");
      return;
    }
    nlohmann::json out = nlohmann::json::array();
    for (const auto& agent : Catalogue(app.db).agents(status)) out.push_back(agent_to_json(agent));
    send_json(res, 200, out);
  });

  routes.get("/knowledge-bases/theory-summary",
             [&app](const Request& req, Response& res) {
               if (!authenticate(req, res, app)) return;
               send_json(res, 200, Catalogue(app.db).theory_summary());
             });

  routes.get("/knowledge-bases/density/bounds",
             [&app](const Request& req, Response& res) {
               if (!authenticate(req, res, app)) return;
               auto bounds =
                   Catalogue(app.db).density_bounds(split_list(req.param("kb_ids")));
               send_json(res, 200,
                         {{"min_doc_tokens", bounds.min_doc_tokens},
                          {"sum_all_doc_tokens", bounds.sum_all_doc_tokens}});
             });
}

}  // namespace sagewell
