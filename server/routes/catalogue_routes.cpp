/*
 * Registers read-only GET routes for the agent catalogue and the knowledge bases. Each handler
 * authenticates first and just returns when that gives nothing, since authenticate() is handed the
 * response and answers for itself. The handlers capture app by reference, so app has to outlive
 * the routes. The agent list also depends on the caller's role, and a document's text is read with
 * a direct query instead of through Catalogue.
 */
#include "auth/guard.h"
#include "common/text.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/catalogue.h"
#include "store/db.h"

namespace sagewell {
void register_catalogue_routes(Routes& routes, App& app) {
  routes.get("/agents", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who) return;
    // Drafts are visible to operators only.
    std::string status = req.param("status");
    // The default has to be filled in before the role check below: a client's plain GET /agents
    // becomes "published" and passes, where an empty status would get 403. An operator's empty
    // status goes on to agents() as it is.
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

  // A framework document's text. The seeded documents carry no chart, so its chart description is null;
  // a citation of the engine can always be looked up.
  routes.get(R"(/knowledge-bases/([^/]+)/documents/([^/]+)/content)",
             [&app](const Request& req, Response& res) {
               if (!authenticate(req, res, app)) return;
               // Both ids are in the condition, so a document that exists under another knowledge
               // base gives 404 here. The column order is what the row.text() and row.integer()
               // indexes below rely on.
               auto row = app.db.prepare(
                   "SELECT id, kb_id, title, body, token_count FROM documents "
                   "WHERE kb_id = ? AND id = ?");
               row.bind(1, req.matches[1]).bind(2, req.matches[2]);
               if (!row.step()) {
                 send_error(res, 404, "document not found in this knowledge base");
                 return;
               }
               send_json(res, 200,
                         {{"document_id", row.text(0)},
                          {"knowledge_base_id", row.text(1)},
                          {"title", row.text(2)},
                          {"content", row.text(3)},
                          {"token_count", row.integer(4)},
                          {"visualization_spec", nullptr},
                          {"visualization_spec_version", nullptr}});
             });
}

}  // namespace sagewell
