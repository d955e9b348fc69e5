// GET /history, GET and DELETE /history/{id} over real HTTP: a finished run becomes an entry;
// paging, refusals of malformed queries, isolation between accounts and soft deletion.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/analysis_records.h"
#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

// One server and its three logins serve the whole suite. They are static because GoogleTest builds
// a new fixture object for each test, and entries stored by one test therefore stay visible to the
// tests after it.
class HistoryRoutesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    server_->add_user("ada", "client", "client-ada");
    server_->add_user("bob", "client", "client-bob");
    server_->add_user("olu", "operator", "ops");
    ada_ = server_->login("ada");
    bob_ = server_->login("bob");
    olu_ = server_->login("olu");
  }
  static void TearDownTestSuite() { delete server_; }

  // Sends DELETE for exactly that method name and GET for anything else. The result is empty when
  // no response arrived, so it needs checking before use wherever the connection itself is in
  // doubt.
  static httplib::Result call(const std::string& method, const std::string& path, const std::string& token) {
    auto client = server_->client();
    httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    return method == "DELETE" ? client.Delete(path, headers) : client.Get(path, headers);
  }

  static TestServer* server_;
  static std::string ada_, bob_, olu_;
};
TestServer* HistoryRoutesTest::server_ = nullptr;
std::string HistoryRoutesTest::ada_, HistoryRoutesTest::bob_, HistoryRoutesTest::olu_;

// Follows one entry through its life: ada's run creates it, search and filters find it, other
// accounts are turned away, and her delete hides it.
TEST_F(HistoryRoutesTest, AFinishedRunBecomesAnEntryOfItsOwnerOnly) {
  auto client = server_->client();
  const json request = {{"problem_statement", "Should we open a second bakery in Lyon for $250,000?"},
                        {"analysis_mode", "simple"},
                        {"effort_level", "low"}};
  // Post returns once the whole stream has been received, so the run is over before the history is
  // read.
  auto stream = client.Post("/analysis/run/stream", {{"Authorization", "Bearer " + ada_}}, request.dump(),
                            "application/json");
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->status, 200);
  ASSERT_NE(stream->body.find("\"complete\""), std::string::npos);

  // The two words are not adjacent in the prompt, and "Lyon" is capitalised there, yet the search
  // has to find the entry.
  auto listed = call("GET", "/history?q=bakery%20lyon", ada_);
  ASSERT_EQ(listed->status, 200);
  auto page = json::parse(listed->body);
  ASSERT_EQ(page["total"], 1);
  // Query strings as forms write them: "+" is a blank and %XX escapes are decoded.
  for (const char* query : {"q=%62akery+lyon", "analysis_type=Quick+analysis", "q=bakery+lyon&analysis_type=Quick+analysis",
                            "analysis_type=Quick%20analysis"}) {
    auto client = server_->client();
    client.set_url_encode(false);  // sent exactly as written
    auto found = client.Get(std::string("/history?") + query, {{"Authorization", "Bearer " + ada_}});
    ASSERT_TRUE(found);
    ASSERT_EQ(found->status, 200) << query;
    EXPECT_EQ(json::parse(found->body)["total"], 1) << query;
  }
  // The type filter compares the whole name: "Quick" alone must not match "Quick analysis".
  EXPECT_EQ(json::parse(call("GET", "/history?analysis_type=Quick", ada_)->body)["total"], 0);
  const auto& item = page["items"][0];
  EXPECT_EQ(item["prompt"], request["problem_statement"]);
  EXPECT_FALSE(item["final_output_snippet"].get<std::string>().empty());
  EXPECT_EQ(item["analysis_type"], "Quick analysis");
  EXPECT_EQ(page["page_size"], 30);
  EXPECT_EQ(page["retention_policy"]["purge_after_days"], 90);
  EXPECT_EQ(page["available_filters"]["analysis_types"], json::array({"Quick analysis"}));

  const std::string path = "/history/" + item["id"].get<std::string>();
  auto entry = call("GET", path, ada_);
  ASSERT_EQ(entry->status, 200);
  auto body = json::parse(entry->body);
  EXPECT_FALSE(body["final_output"].get<std::string>().empty());
  EXPECT_TRUE(body["response_visuals"].is_array());
  EXPECT_EQ(body["retention_policy"]["purge_after_days"], 90);

  // Other accounts, operators included, neither see, read nor delete it.
  for (const auto* token : {&bob_, &olu_}) {
    // The operator gets an empty list and not a refusal, since operators pass the "client" role
    // check but still see only their own entries. Bob's total is 0 because his 61 entries are
    // stored by the next test.
    EXPECT_EQ(json::parse(call("GET", "/history", *token)->body)["total"], 0);
    EXPECT_EQ(call("GET", path, *token)->status, 404);
    EXPECT_EQ(call("DELETE", path, *token)->status, 404);
  }

  auto deleted = call("DELETE", path, ada_);
  ASSERT_EQ(deleted->status, 200);
  EXPECT_EQ(json::parse(deleted->body)["retention_policy"]["purge_after_days"], 90);
  // After the soft delete the entry is gone from reading, from a second delete and from search,
  // for its owner too.
  EXPECT_EQ(call("GET", path, ada_)->status, 404);
  EXPECT_EQ(call("DELETE", path, ada_)->status, 404);
  EXPECT_EQ(json::parse(call("GET", "/history?q=bakery", ada_)->body)["total"], 0);
}

// 61 entries at 30 a page make pages of 30, 30 and 1, which shows both a full page and a short
// last one.
TEST_F(HistoryRoutesTest, PagesOfSixtyOneEntries) {
  for (int i = 0; i < 61; ++i) {
    // Entries are one second apart from 2026-01-01T00:00:00Z, given in seconds and not
    // milliseconds. Newest come first, so bob-60 opens page 1 and bob-0 is alone on page 3.
    engine::save_analysis(server_->runtime().db(), "bob",
                          {{"id", "bob-" + std::to_string(i)},
                           {"problem_statement", "Question " + std::to_string(i)},
                           {"final_output", "Answer"},
                           {"analysis_type", i % 2 ? "Deep analysis" : "Quick analysis"},
                           {"created_at", 1767225600 + i}});
  }
  auto first = json::parse(call("GET", "/history?page=1&page_size=30", bob_)->body);
  EXPECT_EQ(first["total"], 61);
  EXPECT_EQ(first["items"].size(), 30u);
  EXPECT_EQ(first["items"][0]["id"], "bob-60");
  auto last = json::parse(call("GET", "/history?page=3&page_size=30", bob_)->body);
  ASSERT_EQ(last["items"].size(), 1u);
  EXPECT_EQ(last["items"][0]["id"], "bob-0");
  auto deep = json::parse(call("GET", "/history?analysis_type=Deep%20analysis&date_from=2026-01-01", bob_)->body);
  // Odd numbers from 1 to 59 are Deep, which makes 30; the other 31 are Quick.
  EXPECT_EQ(deep["total"], 30);
  auto later = json::parse(call("GET", "/history?date_from=2026-01-02", bob_)->body);
  // The last entry is stamped 00:01:00 on January 1, so a range starting on January 2 holds none.
  EXPECT_EQ(later["total"], 0);
}

TEST_F(HistoryRoutesTest, MalformedQueriesAreRefusedWithAClearError) {
  for (const char* query : {"page=abc", "page_size=1.5", "date_from=2026-02-30", "date_to=tomorrow"}) {
    auto res = call("GET", std::string("/history?") + query, ada_);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << query;
    EXPECT_TRUE(json::parse(res->body)["detail"].is_string()) << query;
  }
  // Numbers out of range are clamped and answered normally; only values that can't be read get a
  // 422.
  auto clamped = json::parse(call("GET", "/history?page=-3&page_size=100000", ada_)->body);
  EXPECT_EQ(clamped["page_size"], 100);
  EXPECT_EQ(call("GET", "/history", "not-a-token")->status, 401);
}

}  // namespace
}  // namespace sagewell
