// A full store over real HTTP: the database is held to its current size (SQLite's page limit,
// which fails writes exactly as a full disk does), so writes that need room answer 507 with a
// clear body, a run whose result cannot be kept ends with an "error" event, and everything works
// again once room returns.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// No page may be added to the database from now on; returns the limit to restore.
std::int64_t fill_store(Db& db) {
  auto count = db.prepare("PRAGMA page_count");
  count.step();
  const auto pages = count.integer(0);
  db.exec("PRAGMA max_page_count = " + std::to_string(pages));
  return pages;
}

void free_store(Db& db) { db.exec("PRAGMA max_page_count = 1073741823"); }

// The last "data: " event of a stream body.
json last_event(const std::string& body) {
  const auto at = body.rfind("data: ");
  if (at == std::string::npos) return nullptr;
  const auto end = body.find("\n\n", at);
  return json::parse(body.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6), nullptr, false);
}

TEST(StorageFull, WritesAnswer507UntilRoomReturns) {
  TestServer server({.max_body_bytes = 1 << 20});
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  auto client = server.client();
  fill_store(server.runtime().db());
  const std::string large = json{{"label", "report"}, {"content", std::string(200'000, 'r')}}.dump();
  for (int attempt = 0; attempt < 2; ++attempt) {  // and again: the state holds until room returns
    auto res = client.Post("/clients/client-ada/data", bearer(token), large, "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 507) << res->body;
    const auto body = json::parse(res->body);
    EXPECT_EQ(body["error_code"], "storage_full");
    EXPECT_NE(body["detail"].get<std::string>().find("storage is full"), std::string::npos);
    EXPECT_FALSE(body["message"].get<std::string>().empty());
  }
  // Reads still work.
  auto list = client.Get("/clients/client-ada/data", bearer(token));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(list->body, "[]");

  free_store(server.runtime().db());
  auto saved = client.Post("/clients/client-ada/data", bearer(token), large, "application/json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 201);
}

TEST(StorageFull, ARunWhoseResultCannotBeKeptEndsWithAnErrorEvent) {
  TestServer server;
  server.add_user("ada", "client", "client-ada");
  const auto token = server.login("ada");
  auto client = server.client();
  client.set_read_timeout(60, 0);
  const std::string brief = json{{"problem_statement", "Should we open a second bakery in Lyon for $250,000?"},
                                 {"analysis_mode", "full"}}
                                .dump();
  fill_store(server.runtime().db());
  auto res = client.Post("/analysis/run/stream", bearer(token), brief, "application/json");
  ASSERT_TRUE(res);
  if (res->status == 507) {
    // The run could not even be recorded: refused before it started, with the same body.
    EXPECT_EQ(json::parse(res->body)["error_code"], "storage_full");
  } else {
    ASSERT_EQ(res->status, 200);
    const auto last = last_event(res->body);
    EXPECT_EQ(last["type"], "error") << res->body.substr(res->body.size() > 600 ? res->body.size() - 600 : 0);
    EXPECT_EQ(last["error_code"], "storage_full");
    EXPECT_EQ(last["status_code"], 507);
    EXPECT_EQ(res->body.find("\"type\":\"complete\""), std::string::npos);
  }
  free_store(server.runtime().db());
  auto again = client.Post("/analysis/run/stream", bearer(token), brief, "application/json");
  ASSERT_TRUE(again);
  ASSERT_EQ(again->status, 200);
  EXPECT_EQ(last_event(again->body)["type"], "complete");
}

}  // namespace
}  // namespace sagewell
