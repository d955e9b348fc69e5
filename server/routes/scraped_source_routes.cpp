// Web sources (operators only): list, add, read one with its chart, scrape, delete.
#include "auth/guard.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "sources/scraper.h"
#include "store/db.h"

namespace sagewell {
namespace {

// source_entry reads these columns by position, from 0 for id to 8 for scraped_at, so adding or
// moving one means changing the indexes there. The trailing space lets callers append WHERE or
// ORDER BY.
constexpr const char* kColumns =
    "SELECT id, url_or_query, source_type, status, created_at, detail, content, "
    "visualization_spec, scraped_at FROM scraped_sources ";

// The list shows the summary; one source also carries what its scrape found.
nlohmann::json source_entry(Statement& row, bool full) {
  nlohmann::json out = {{"id", std::to_string(row.integer(0))},
                        {"url_or_query", row.text(1)},
                        {"source_type", row.text(2)},
                        {"status", row.text(3)},
                        {"created_at", row.integer(4)},
                        {"detail", row.text(5)}};
  if (!full) return out;
  nlohmann::json spec = nullptr;
  if (auto text = row.optional_text(7)) {
    // With exceptions turned off, text that isn't JSON comes back as a discarded value. It is
    // turned into null, so a damaged chart doesn't stop the rest of the source from being shown.
    spec = nlohmann::json::parse(*text, nullptr, false);
    if (spec.is_discarded()) spec = nullptr;
  }
  out["content"] = row.text(6);
  out["visualization_spec"] = spec;
  // value() throws on anything but an object, hence the test first. An object without a version
  // counts as version 1, and no chart gives a null version.
  out["visualization_spec_version"] =
      spec.is_object() ? nlohmann::json(spec.value("spec_version", 1)) : nlohmann::json(nullptr);
  out["scraped_at"] = row.is_null(8) ? nlohmann::json(nullptr) : nlohmann::json(row.integer(8));
  return out;
}

// On false the refusal is left to authenticate or require_role, and the handler must return
// without writing to res.
bool operator_only(const Request& req, Response& res, const App& app) {
  auto who = authenticate(req, res, app);
  return who && require_role(*who, "operator", res);
}

// stoll throws on text without digits or on overflow. The route pattern rules out both: it takes 1
// to 18 digits, and eighteen nines are still below the 64-bit limit of about 9.2e18.
std::int64_t source_id(const Request& req) { return std::stoll(req.matches[1]); }

// Answers with one source, or 404.
void send_source(App& app, std::int64_t id, int status, Response& res) {
  // Reads the row again after a write, so the answer shows what was stored and not what was sent.
  auto row = app.db.prepare(std::string(kColumns) + "WHERE id = ?");
  row.bind(1, id);
  if (!row.step()) {
    send_error(res, 404, "web source not found");
    return;
  }
  send_json(res, status, source_entry(row, true));
}

}  // namespace

void register_scraped_source_routes(Routes& routes, App& app) {
  const std::string one = R"(/scraped-sources/([0-9]{1,18}))";

  routes.get("/scraped-sources", [&app](const Request& req, Response& res) {
    if (!operator_only(req, res, app)) return;
    auto rows = app.db.prepare(std::string(kColumns) + "ORDER BY id DESC");
    nlohmann::json out = nlohmann::json::array();
    while (rows.step()) out.push_back(source_entry(rows, false));
    send_json(res, 200, out);
  });

  routes.post("/scraped-sources", [&app](const Request& req, Response& res) {
    if (!operator_only(req, res, app)) return;
    auto body = parse_json_body(req, res);
    if (!body) return;
    // Fields are checked one at a time and the first failure ends the request, so a client hears
    // of one problem per attempt.
    auto target = required_string(*body, "url_or_query", res);
    if (!target) return;
    auto type = required_string(*body, "source_type", res);
    if (!type) return;
    if (*type != "url" && *type != "search_query") {
      send_error(res, 422, "source_type must be \"url\" or \"search_query\"");
      return;
    }
    if (target->find_first_not_of(" \t\r\n") == std::string::npos || target->size() > 2048) {
      send_error(res, 422, "url_or_query must be a non-blank text of at most 2048 characters");
      return;
    }
    std::int64_t id = 0;
    {
      // last_insert_rowid gives the latest insert on the connection. The lock spans both
      // statements, as another insert between them would return the wrong source's id.
      std::lock_guard lock(app.db.write_mutex());
      app.db
          .prepare(
              "INSERT INTO scraped_sources (url_or_query, source_type, status, created_at) "
              "VALUES (?, ?, 'pending', ?)")
          .bind(1, *target)
          .bind(2, *type)
          .bind(3, unix_now())
          .run();
      auto last = app.db.prepare("SELECT last_insert_rowid()");
      last.step();
      id = last.integer(0);
    }
    send_source(app, id, 201, res);
  });

  routes.get(one, [&app](const Request& req, Response& res) {
    if (!operator_only(req, res, app)) return;
    send_source(app, source_id(req), 200, res);
  });

  routes.post(one + "/scrape", [&app](const Request& req, Response& res) {
    if (!operator_only(req, res, app)) return;
    const auto id = source_id(req);
    std::string target, type;
    {
      // The texts are copied out and the statement ends with this block, so it isn't left open
      // during the scrape.
      auto row = app.db.prepare("SELECT url_or_query, source_type FROM scraped_sources WHERE id = ?");
      row.bind(1, id);
      if (!row.step()) {
        send_error(res, 404, "web source not found");
        return;
      }
      target = row.text(0);
      type = row.text(1);
    }
    // The scrape runs outside the write lock: a fetch may take seconds.
    auto outcome = type == "search_query"
                       ? sources::scrape_query(app.db, std::to_string(id), target)
                       : sources::scrape_url(target, app.settings.source_fetch);
    {
      std::lock_guard lock(app.db.write_mutex());
      auto update = app.db.prepare(
          "UPDATE scraped_sources SET status = ?, detail = ?, content = ?, visualization_spec = ?, "
          "scraped_at = ? WHERE id = ?");
      update.bind(1, outcome.status).bind(2, outcome.detail).bind(3, outcome.content);
      // A missing chart is stored as SQL NULL; dump() would write the text "null" instead.
      if (outcome.visualization_spec.is_null()) {
        update.bind(4, nullptr);
      } else {
        update.bind(4, outcome.visualization_spec.dump());
      }
      update.bind(5, unix_now()).bind(6, id).run();
    }
    // Answers 200 whatever the outcome, which the client reads from "status". If the source was
    // deleted during the scrape, the UPDATE changes nothing and this answers 404.
    send_source(app, id, 200, res);
  });

  routes.del(one, [&app](const Request& req, Response& res) {
    if (!operator_only(req, res, app)) return;
    // Held until changes() is read, because another write in between would replace the count that
    // tells a deleted source from a missing one.
    std::lock_guard lock(app.db.write_mutex());
    app.db.prepare("DELETE FROM scraped_sources WHERE id = ?").bind(1, source_id(req)).run();
    if (app.db.changes() == 0) {
      send_error(res, 404, "web source not found");
      return;
    }
    send_json(res, 200, {{"deleted", true}});
  });
}

}  // namespace sagewell
