// Saved client data, per client id.
#include <charconv>
#include <cstdint>

#include "auth/guard.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "sources/upload_file.h"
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

// Adds an entry and answers with it.
void insert_entry(App& app, const std::string& client_id, const std::string& label,
                  const std::string& content, const nlohmann::json& metadata, Response& res) {
  std::lock_guard lock(app.db.write_mutex());
  app.db
      .prepare(
          "INSERT INTO client_data (client_id, label, content, metadata, created_at) "
          "VALUES (?, ?, ?, ?, ?)")
      .bind(1, client_id)
      .bind(2, label)
      .bind(3, content)
      .bind(4, metadata.dump())
      .bind(5, unix_now())
      .run();
  auto row = app.db.prepare(
      "SELECT id, client_id, label, content, metadata, created_at FROM client_data "
      "WHERE id = last_insert_rowid()");
  row.step();
  send_json(res, 201, data_entry(row));
}

std::uint64_t declared_length(const Request& req) {
  const auto text = req.header("Content-Length");
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// POST /clients/{id}/data/upload: one multipart part `file`, written to disk as it arrives.
void upload_entry(App& app, const Request& req, Response& res) {
  if (!req.read_upload) {
    send_error(res, 415, "expected a multipart/form-data body with one part named file");
    return;
  }
  const auto limit = app.settings.max_upload_bytes;
  sources::SpooledFile spool(app.settings.data_dir / "uploads");
  std::optional<UploadPart> file_part;
  std::optional<sources::UploadKind> kind;
  bool in_file = false, too_large = false, refused_type = false, write_failed = false;
  const bool complete = req.read_upload(
      [&](const UploadPart& part) {
        in_file = part.name == "file" && !file_part;
        if (!in_file) return true;  // other parts are read past
        file_part = part;
        kind = sources::upload_kind(part.filename);
        refused_type = !kind;
        return !refused_type;
      },
      [&](std::string_view data) {
        if (!in_file) return true;
        if (spool.size() + data.size() > limit) {
          too_large = true;
          return false;
        }
        if (!spool.write(data)) write_failed = true;
        return !write_failed;
      });
  if (refused_type) {
    send_error(res, 415, "unsupported file type: " + file_part->filename +
                             " (accepted: " + sources::kAcceptedUploads + ")");
  } else if (too_large || (!complete && declared_length(req) > limit)) {
    send_error(res, 413, "file too large: at most " + std::to_string(limit) + " bytes are accepted");
  } else if (write_failed) {
    throw std::runtime_error("cannot write the uploaded file");
  } else if (!complete) {
    send_error(res, 400, "malformed multipart body");
  } else if (!file_part) {
    send_error(res, 422, "the upload needs one part named file");
  } else if (file_part->filename.empty()) {
    send_error(res, 422, "the file part needs a file name");
  } else {
    auto saved = sources::saved_upload(file_part->filename, file_part->content_type, *kind, spool);
    if (!saved.refusal.empty()) {
      send_error(res, 422, saved.refusal);
      return;
    }
    insert_entry(app, req.matches[1], file_part->filename, saved.content, saved.metadata, res);
  }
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
    insert_entry(app, req.matches[1], *label, *content, nlohmann::json::object(), res);
  });

  routes.upload(data_path + "/upload", [&app](const Request& req, Response& res) {
    if (!client_owner(req, res, app)) return;
    upload_entry(app, req, res);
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
}

}  // namespace sagewell
