// Saved client data (per client id) and web sources (operators only).
#include "auth/guard.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/db.h"

namespace sagewell {
namespace {

std::optional<Identity> client_owner(const Request& req, Response& res,
                                     const App& app) {
  auto who = authenticate(req, res, app);
  if (!who || !require_role(*who, "client", res)) return std::nullopt;
  if (who->role != "operator" && who->client_id != req.matches[1]) {
    send_error(res, 403, "access to another client's data is not allowed");
    return std::nullopt;
  }
  return who;
}

nlohmann::json data_entry(Statement& row) {
  auto metadata = nlohmann::json::parse(row.text(4), nullptr, false);
  return {{"id", std::to_string(row.integer(0))},
          {"client_id", row.text(1)},
          {"label", row.text(2)},
          {"content", row.text(3)},
          {"metadata", metadata.is_discarded() ? nlohmann::json::object() : metadata},
          {"created_at", row.integer(5)}};
}

nlohmann::json source_entry(Statement& row) {
  return {{"id", std::to_string(row.integer(0))},
          {"url_or_query", row.text(1)},
          {"source_type", row.text(2)},
          {"status", row.text(3)},
          {"created_at", row.integer(4)}};
}

}  // namespace

void register_client_data_routes(Routes& routes, App& app) {
  const std::string data_path = R"(/clients/([^/]+)/data)";

  routes.get(data_path, [&app](const Request& req, Response& res) {
    if (!client_owner(req, res, app)) return;
    auto rows = app.db.prepare(
        "SELECT id, client_id, label, content, metadata, created_at FROM client_data "
        "WHERE client_id = ? ORDER BY created_at DESC, id DESC");
    rows.bind(1, req.matches[1]);
    nlohmann::json out = nlohmann::json::array();
    while (rows.step()) out.push_back(data_entry(rows));
    send_json(res, 200, out);
  });

  routes.post(data_path, [&app](const Request& req, Response& res) {
    if (!client_owner(req, res, app)) return;
    auto body = parse_json_body(req, res);
    if (!body) return;
    auto label = required_string(*body, "label", res);
    if (!label) return;
    auto content = required_string(*body, "content", res);
    if (!content) return;
    std::lock_guard lock(app.db.write_mutex());
    app.db
        .prepare(
            "INSERT INTO client_data (client_id, label, content, metadata, created_at) "
            "VALUES (?, ?, ?, '{}', ?)")
        .bind(1, req.matches[1])
        .bind(2, *label)
        .bind(3, *content)
        .bind(4, unix_now())
        .run();
    auto row = app.db.prepare(
        "SELECT id, client_id, label, content, metadata, created_at FROM client_data "
        "WHERE id = last_insert_rowid()");
    row.step();
    send_json(res, 201, data_entry(row));
  });

  routes.del(data_path + R"(/([0-9]{1,18}))", [&app](const Request& req,
                                                 Response& res) {
    if (!client_owner(req, res, app)) return;
    std::lock_guard lock(app.db.write_mutex());
    app.db.prepare("DELETE FROM client_data WHERE client_id = ? AND id = ?")
        .bind(1, req.matches[1])
        .bind(2, static_cast<std::int64_t>(std::stoll(req.matches[2])))
        .run();
    if (app.db.changes() == 0) {
      send_error(res, 404, "saved data entry not found");
      return;
    }
    send_json(res, 200, {{"deleted", true}});
  });

  routes.get("/scraped-sources", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "operator", res)) return;
    auto rows = app.db.prepare(
        "SELECT id, url_or_query, source_type, status, created_at FROM scraped_sources "
        "ORDER BY id DESC");
    nlohmann::json out = nlohmann::json::array();
    while (rows.step()) out.push_back(source_entry(rows));
    send_json(res, 200, out);
  });

  routes.post("/scraped-sources", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "operator", res)) return;
    auto body = parse_json_body(req, res);
    if (!body) return;
    auto target = required_string(*body, "url_or_query", res);
    if (!target) return;
    auto type = required_string(*body, "source_type", res);
    if (!type) return;
    std::lock_guard lock(app.db.write_mutex());
    app.db
        .prepare(
            "INSERT INTO scraped_sources (url_or_query, source_type, status, created_at) "
            "VALUES (?, ?, 'pending', ?)")
        .bind(1, *target)
        .bind(2, *type)
        .bind(3, unix_now())
        .run();
    auto row = app.db.prepare(
        "SELECT id, url_or_query, source_type, status, created_at FROM scraped_sources "
        "WHERE id = last_insert_rowid()");
    row.step();
    send_json(res, 201, source_entry(row));
  });

  routes.del(R"(/scraped-sources/([0-9]{1,18}))", [&app](const Request& req,
                                                    Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "operator", res)) return;
    std::lock_guard lock(app.db.write_mutex());
    app.db.prepare("DELETE FROM scraped_sources WHERE id = ?")
        .bind(1, static_cast<std::int64_t>(std::stoll(req.matches[1])))
        .run();
    if (app.db.changes() == 0) {
      send_error(res, 404, "web source not found");
      return;
    }
    send_json(res, 200, {{"deleted", true}});
  });
}

}  // namespace sagewell
