// Saved client data, per client id: bounded per entry and per account, listed piece by piece.
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "auth/guard.h"
#include "http/json_response.h"
#include "routes/client_data_listing.h"
#include "routes/routes.h"
#include "sources/upload_file.h"
#include "store/db.h"

namespace sagewell {
namespace {

// Lets a request through when its caller may act on the client id in the path. When it returns
// nothing the answer is already written, so callers must only return. It reads matches[1], so a
// route using it must capture the client id as its first group.
std::optional<Identity> client_owner(const Request& req, Response& res,
                                     const App& app) {
  auto who = authenticate(req, res, app);
  if (!who || !require_role(*who, "client", res)) return std::nullopt;
  // Operators skip the comparison of ids and may work on any client's data; other callers must
  // match the path exactly.
  if (who->role != "operator" && who->client_id != req.matches[1]) {
    send_error(res, 403, "access to another client's data is not allowed");
    return std::nullopt;
  }
  return who;
}

// The bound a new entry would break, answered as such (413); false when it fits.
bool refuse_oversized(const App& app, const std::string& client_id, const std::string& label,
                      const std::string& content, Response& res) {
  const auto& s = app.settings;
  // The two checks on the entry alone come first, as they need no query. Sizes are in bytes, so
  // accented letters count more than once. A value equal to its bound is accepted.
  if (label.size() > s.max_label_bytes) {
    send_limit(res, 413, "entry_label_bytes", s.max_label_bytes,
               "saved data label too long: " + std::to_string(label.size()) + " bytes, at most " +
                   std::to_string(s.max_label_bytes) + " are accepted");
    return true;
  }
  if (content.size() > s.max_entry_bytes) {
    send_limit(res, 413, "entry_content_bytes", s.max_entry_bytes,
               "saved data entry too large: its text has " + std::to_string(content.size()) + " bytes, at most " +
                   std::to_string(s.max_entry_bytes) + " are accepted per entry");
    return true;
  }
  // This reading holds only while no one else writes, so the caller must have the write lock and
  // keep it until the insert is done.
  const auto usage = client_data_usage(app.db, client_id);
  // With a maximum of 4, an account holding 3 passes (3 + 1 = 4) and one holding 4 is refused.
  if (usage.entries + 1 > s.max_account_entries) {
    send_limit(res, 413, "account_entries", s.max_account_entries,
               "this account holds " + std::to_string(usage.entries) + " saved data entries, the most it may keep (" +
                   std::to_string(s.max_account_entries) + "); delete some first");
    return true;
  }
  // Adds label and text exactly as insert_entry() stores them in size_bytes. If one of the two
  // changed alone, the account's total would no longer match what is checked here.
  if (usage.bytes + label.size() + content.size() > s.max_account_data_bytes) {
    send_limit(res, 413, "account_data_bytes", s.max_account_data_bytes,
               "this account's saved data would grow to " + std::to_string(usage.bytes + label.size() + content.size()) +
                   " bytes, more than the " + std::to_string(s.max_account_data_bytes) +
                   " it may keep; delete some entries first");
    return true;
  }
  return false;
}

// Adds an entry within the bounds and answers with it. The bounds are checked under the write
// lock, so two saves at once cannot both slip under the account's total.
void insert_entry(App& app, const std::string& client_id, const std::string& label,
                  const std::string& content, const nlohmann::json& metadata, Response& res) {
  std::lock_guard lock(app.db.write_mutex());
  if (refuse_oversized(app, client_id, label, content, res)) return;
  // size_bytes is stored with the row so that client_data_usage() can add up an account without
  // measuring its texts again.
  app.db
      .prepare(
          "INSERT INTO client_data (client_id, label, content, metadata, created_at, size_bytes) "
          "VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, client_id)
      .bind(2, label)
      .bind(3, content)
      .bind(4, metadata.dump())
      .bind(5, unix_now())
      .bind(6, static_cast<std::int64_t>(label.size() + content.size()))
      .run();
  // last_insert_rowid() tells of the connection's latest insert, so the row is read back while the
  // lock is still held. Answering through client_data_entry() gives the new entry the same shape
  // as in a listing.
  auto row = app.db.prepare(
      "SELECT id, client_id, label, content, metadata, created_at FROM client_data "
      "WHERE id = last_insert_rowid()");
  row.step();
  send_json(res, 201, client_data_entry(row));
}

std::uint64_t declared_length(const Request& req) {
  const auto text = req.header("Content-Length");
  std::uint64_t value = 0;
  // On a missing or unreadable header from_chars leaves value at 0, so an unknown length never
  // counts as over the limit.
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
  int write_error = 0;
  // The first callback sees each part's header, the second its bytes. Returning false from either
  // asks the reader to stop, and the flags keep the reason, which complete alone cannot tell.
  const bool complete = req.read_upload(
      [&](const UploadPart& part) {
        // The first part named file is taken; a second one finds file_part set and is read past
        // like any other part.
        in_file = part.name == "file" && !file_part;
        if (!in_file) return true;  // other parts are read past
        file_part = part;
        kind = sources::upload_kind(part.filename);
        // The type is judged by file name before any bytes arrive, so a refused file is not
        // written to disk.
        refused_type = !kind;
        return !refused_type;
      },
      [&](std::string_view data) {
        if (!in_file) return true;
        // Tested before writing, so the spool never grows past the limit. With a limit of 100 and
        // 90 bytes held, a piece of 10 is written and one of 11 is refused.
        if (spool.size() + data.size() > limit) {
          too_large = true;
          return false;
        }
        // Cleared first so that a value left by an earlier call is not taken for this write's
        // reason, and copied right after the failure before another call can change it.
        errno = 0;
        if (!spool.write(data)) {
          write_failed = true;
          write_error = errno;
        }
        return !write_failed;
      });
  // The known reasons are tested before the plain !complete below, because a reading stopped by a
  // callback would otherwise be answered as a malformed body.
  if (refused_type) {
    send_error(res, 415, "unsupported file type: " + file_part->filename +
                             " (accepted: " + sources::kAcceptedUploads + ")");
  } else if (too_large || (!complete && declared_length(req) > limit)) {
    // Also answers when the reading broke off without passing the limit here but the declared
    // length was over it. That length covers the whole body, multipart framing included.
    send_limit(res, 413, "upload_bytes", limit, "file too large: at most " + std::to_string(limit) + " bytes are accepted");
  } else if (write_failed && (write_error == ENOSPC || write_error == EDQUOT || write_error == EFBIG)) {
    send_storage_full(res);
  } else if (write_failed) {
    // Write errors other than a full disk, a used-up quota or the file size limit are not the
    // client's doing, so they leave as an exception instead of an answer.
    throw std::runtime_error("cannot write the uploaded file");
  } else if (!complete) {
    send_error(res, 400, "malformed multipart body");
  } else if (!file_part) {
    send_error(res, 422, "the upload needs one part named file");
  } else if (file_part->filename.empty()) {
    send_error(res, 422, "the file part needs a file name");
  } else {
    // kind holds a value here: it is set together with file_part, and a file without a known kind
    // was answered above.
    auto saved = sources::saved_upload(file_part->filename, file_part->content_type, *kind, spool);
    if (!saved.refusal.empty()) {
      send_error(res, 422, saved.refusal);
      return;
    }
    // The file name becomes the label and the extracted text the content. An upload within
    // max_upload_bytes can therefore still be refused for a long name, a long text or a full
    // account.
    insert_entry(app, req.matches[1], file_part->filename, saved.content, saved.metadata, res);
  }
}

}  // namespace

void register_client_data_routes(Routes& routes, App& app) {
  // The first group is the client id, and the longer paths built from this one keep it at
  // matches[1], where client_owner() expects it.
  const std::string data_path = R"(/clients/([^/]+)/data)";

  // The whole list as before, made piece by piece; or one page of it when `limit` is given.
  routes.get(data_path, [&app](const Request& req, Response& res) {
    if (!client_owner(req, res, app)) return;
    auto paging = parse_client_data_paging(req.find_param("limit"), req.find_param("cursor"));
    if (auto* problem = std::get_if<std::string>(&paging)) {
      send_error(res, 422, *problem);
      return;
    }
    // An empty optional falls through to the whole list below; a given limit or cursor answers one
    // page and returns.
    if (const auto& page = std::get<std::optional<ClientDataPaging>>(paging)) {
      send_json(res, 200, client_data_page(app.db, req.matches[1], *page));
      return;
    }
    res.set_pieces("application/json", client_data_pieces(app.db, req.matches[1]));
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
    auto who = client_owner(req, res, app);
    if (!who) return;
    // One account's uploads take a few of the server's upload slots, never all of them.
    auto share = app.shares->uploads.acquire(who->username);
    if (!share) {
      const auto most = app.shares->uploads.limit();
      send_limit(res, 429, "uploads_per_account", most,
                 "this account has " + std::to_string(most) + " uploads under way, the most it may have at once; "
                 "try again when one has finished");
      res.set_header("Retry-After", "2");
      return;
    }
    // share stays in scope until the upload has been read and saved, so the account's place is
    // taken for the whole of that work.
    upload_entry(app, req, res);
  });

  // At most 18 digits always fit a signed 64-bit number, so stoll below cannot go out of range. A
  // longer id does not match the route at all.
  routes.del(data_path + R"(/([0-9]{1,18}))", [&app](const Request& req,
                                                 Response& res) {
    if (!client_owner(req, res, app)) return;
    // Held until changes() has been read, since another write in between could replace the count
    // it reports.
    std::lock_guard lock(app.db.write_mutex());
    app.db.prepare("DELETE FROM client_data WHERE client_id = ? AND id = ?")
        .bind(1, req.matches[1])
        .bind(2, static_cast<std::int64_t>(std::stoll(req.matches[2])))
        .run();
    // An entry of another client is not deleted and gets the same 404 as an id that does not
    // exist.
    if (app.db.changes() == 0) {
      send_error(res, 404, "saved data entry not found");
      return;
    }
    send_json(res, 200, {{"deleted", true}});
  });
}

}  // namespace sagewell
