#include "http/json_response.h"

namespace sagewell {

void send_json(Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Replace invalid UTF-8 rather than throwing halfway through an answer.
  res.set_body(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void send_error(Response& res, int status, std::string_view message) {
  send_json(res, status, {{"detail", std::string(message)}});
}

std::optional<nlohmann::json> parse_json_body(const Request& req, Response& res) {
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
