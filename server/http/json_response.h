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
// A refusal by one of the server's bounds: {"detail", "limit" (the bound's name), "max"}.
void send_limit(Response& res, int status, std::string_view limit, std::size_t max, std::string_view detail);
// What a write that found the storage full answers (507), and the same fields for an error event:
// error_code, detail, message, stage.
nlohmann::json storage_full_error();
void send_storage_full(Response& res);
// Deepest nesting of arrays and objects accepted in a request body. Deeper bodies are refused
// before parsing, so nothing that walks a parsed body (dumps, copies) can recurse without bound.
constexpr std::size_t kMaxJsonDepth = 64;
// The deepest nesting of arrays and objects in a JSON text (brackets inside strings do not
// count); a linear scan without recursion, also for malformed text.
std::size_t json_nesting_depth(std::string_view text);

// Parses the body as a JSON object; on failure answers 400 itself and returns nothing.
std::optional<nlohmann::json> parse_json_body(const Request& req, Response& res);
// Reads a required string field; on failure answers 422 itself and returns nothing.
std::optional<std::string> required_string(const nlohmann::json& body, const char* field, Response& res);

}  // namespace sagewell
