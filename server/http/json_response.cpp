#include "http/json_response.h"

#include <algorithm>

namespace sagewell {

void send_json(Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Replace invalid UTF-8 rather than throwing halfway through an answer.
  res.set_body(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void send_error(Response& res, int status, std::string_view message) {
  send_json(res, status, {{"detail", std::string(message)}});
}

void send_limit(Response& res, int status, std::string_view limit, std::size_t max, std::string_view detail) {
  send_json(res, status, {{"detail", std::string(detail)}, {"limit", std::string(limit)}, {"max", max}});
}

nlohmann::json storage_full_error() {
  return {{"error_code", "storage_full"},
          {"detail", "the server's storage is full: nothing can be saved until space is freed"},
          {"message", "The server cannot save anything right now because its storage is full. Try again later."},
          {"stage", "storage"},
          {"status_code", 507}};
}

void send_storage_full(Response& res) {
  send_json(res, 507, storage_full_error());
  res.set_header("Retry-After", "60");
}

std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{': deepest = std::max(deepest, ++depth); break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

std::optional<nlohmann::json> parse_json_body(const Request& req, Response& res) {
  if (json_nesting_depth(req.body) > kMaxJsonDepth) {
    send_error(res, 400, "request body nested too deeply (at most " + std::to_string(kMaxJsonDepth) + " levels)");
    return std::nullopt;
  }
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    send_error(res, 400, "malformed JSON body");
    return std::nullopt;
  }
  if (!body.is_object()) {
    send_error(res, 400, "request body must be a JSON object");
    return std::nullopt;
  }
  return body;
}

std::optional<std::string> required_string(const nlohmann::json& body, const char* field, Response& res) {
  auto it = body.find(field);
  if (it == body.end() || !it->is_string()) {
    send_error(res, 422, std::string("field '") + field + "' is required and must be a string");
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace sagewell
