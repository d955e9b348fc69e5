#pragma once
// JSON answers and request-body parsing shared by every route.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.h"

namespace sagewell {

void send_json(Response& res, int status, const nlohmann::json& body);
// Error body: {"detail": message}.
void send_error(Response& res, int status, std::string_view message);
// Parses the body as a JSON object; on failure answers 400 itself and returns nothing.
std::optional<nlohmann::json> parse_json_body(const Request& req, Response& res);
// Reads a required string field; on failure answers 422 itself and returns nothing.
std::optional<std::string> required_string(const nlohmann::json& body, const char* field, Response& res);

}  // namespace sagewell
