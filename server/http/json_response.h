#pragma once
// JSON answers and request-body parsing shared by every route.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace sagewell {

void send_json(httplib::Response& res, int status, const nlohmann::json& body);
// Error body: {"detail": message}.
void send_error(httplib::Response& res, int status, std::string_view message);
// Parses the body as a JSON object; on failure answers 400 itself and returns nothing.
std::optional<nlohmann::json> parse_json_body(const httplib::Request& req, httplib::Response& res);
// Reads a required string field; on failure answers 422 itself and returns nothing.
std::optional<std::string> required_string(const nlohmann::json& body, const char* field,
                                           httplib::Response& res);

}  // namespace sagewell
