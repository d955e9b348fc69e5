#include <gtest/gtest.h>

#include <random>

#include "http/json_response.h"

namespace sagewell {
namespace {

TEST(JsonDepth, CountsNestingOutsideStringsOnly) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 0},
      {"42", 0},
      {"{}", 1},
      {R"({"a": [1, {"b": []}]})", 4},
      {R"({"a": "[[[[{{{{"})", 1},
      {R"({"a": "quote \" then [[["})", 1},
      {R"({"a": "backslash \\", "b": [[]]})", 3},
      {"]]]]{", 1},  // malformed text is scanned all the same
  };
  for (const auto& [text, depth] : cases) EXPECT_EQ(json_nesting_depth(text), depth) << text;
  EXPECT_EQ(json_nesting_depth(std::string(1'000'000, '[')), 1'000'000u);
}

// Random JSON-ish text: the scan agrees with nlohmann on every text the parser accepts.
TEST(JsonDepth, AgreesWithTheParserOnRandomTexts) {
  std::mt19937 rng(7);
  const char alphabet[] = "[]{}\"\\,:1 a";
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    const auto length = rng() % 24;
    for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) continue;
    std::size_t deepest = 0;
    nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
      if (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) {
        deepest = std::max(deepest, static_cast<std::size_t>(depth + 1));
      }
      return true;
    });
    EXPECT_EQ(json_nesting_depth(text), deepest) << text;
  }
}

}  // namespace
}  // namespace sagewell
