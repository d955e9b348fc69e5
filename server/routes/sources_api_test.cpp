// Web sources, current events, framework documents and request limits over real HTTP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

class SourcesApiTest : public ::testing::Test {
 protected:
  // The suite shares one server, so sources added by one test are still there in the next and no
  // test may assume an empty store.
  static void SetUpTestSuite() {
    // 16 << 20 is 16,777,216 bytes, ample room for the analysis body with its 500 texts.
    server_ = new TestServer({.max_body_bytes = 16 << 20});
    server_->add_user("ada", "client", "client-ada");
    server_->add_user("olu", "operator", "ops");
    ada_ = server_->login("ada");
    olu_ = server_->login("olu");
  }
  static void TearDownTestSuite() { delete server_; }

  static httplib::Headers auth(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
  }
  // Checks the status and returns the parsed reply. It can't use ASSERT because it returns a
  // value, so a failed connection is recorded and gives a null json.
  static json post(const std::string& path, const json& body, const std::string& token,
                   int expected) {
    // A null body goes out as an empty string; dumping it would send the four letters "null"
    // instead.
    auto res = server_->client().Post(path, auth(token), body.is_null() ? "" : body.dump(),
                                      "application/json");
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->status, expected) << path << ": " << res->body;
    // With exceptions turned off, a reply that isn't JSON becomes a discarded value rather than a
    // throw.
    return json::parse(res->body, nullptr, false);
  }
  static json get(const std::string& path, const std::string& token, int expected) {
    // An empty token sends no Authorization header at all, which is how the tests make an
    // anonymous call.
    auto res = token.empty() ? server_->client().Get(path) : server_->client().Get(path, auth(token));
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->status, expected) << path << ": " << res->body;
    return json::parse(res->body, nullptr, false);
  }

  static inline TestServer* server_ = nullptr;
  static inline std::string ada_, olu_;
};

TEST_F(SourcesApiTest, SearchQueryScrapesTheKnowledgeBasesAndCharts) {
  auto added = post("/scraped-sources", {{"url_or_query", "pricing power entry barriers"},
                                         {"source_type", "search_query"}},
                    olu_, 201);
  EXPECT_EQ(added["status"], "pending");
  const auto id = added["id"].get<std::string>();
  // Adding a source only records it as pending; this second call does the work and answers with
  // the final state.
  auto scraped = post("/scraped-sources/" + id + "/scrape", nullptr, olu_, 200);
  EXPECT_EQ(scraped["status"], "completed");
  // Reading the source again shows that the result was stored and not merely returned by the
  // scrape call.
  auto one = get("/scraped-sources/" + id, olu_, 200);
  EXPECT_EQ(one["status"], "completed");
  EXPECT_EQ(one["visualization_spec_version"], 1);
  const auto& spec = one["visualization_spec"];
  EXPECT_EQ(spec["artifact_id"], id);
  EXPECT_EQ(spec["graph"]["kind"], "bar");
  EXPECT_FALSE(spec["graph"]["series"][0]["data"].empty());
  EXPECT_NE(one["content"].get<std::string>().find("## "), std::string::npos);
  // The list stays light.
  auto list = get("/scraped-sources", olu_, 200);
  // The source added at the start of this test gives the list an entry to look at.
  EXPECT_FALSE(list[0].contains("content"));
}

TEST_F(SourcesApiTest, LocalAddressesAreRefusedWithTheReason) {
  // The test server itself listens on loopback: it must not be reachable through a source.
  for (const std::string url : {"http://127.0.0.1:" + std::to_string(server_->port()) + "/health",
                                std::string("http://localhost/"),
                                std::string("http://169.254.169.254/latest/meta-data/"),
                                std::string("http://[::ffff:10.0.0.1]/")}) {
    // The address isn't judged when the source is added, so this is a 201 even for loopback. The
    // refusal shows in the scrape, which itself answers 200 with a failed status.
    auto added = post("/scraped-sources", {{"url_or_query", url}, {"source_type", "url"}}, olu_, 201);
    auto scraped = post("/scraped-sources/" + added["id"].get<std::string>() + "/scrape", nullptr,
                        olu_, 200);
    EXPECT_EQ(scraped["status"], "failed") << url;
    // resolve_public starts its message with "refused" for a non-public address but with "cannot
    // resolve host" when a lookup fails, so a plain lookup failure would not pass here.
    EXPECT_NE(scraped["detail"].get<std::string>().find("refused"), std::string::npos)
        << url << ": " << scraped["detail"];
    EXPECT_TRUE(scraped["visualization_spec"].is_null());
  }
}

TEST_F(SourcesApiTest, SourcesAreForOperatorsAndValidated) {
  // The body is valid, so the 403 can only come from the role of the caller.
  post("/scraped-sources", {{"url_or_query", "x"}, {"source_type", "url"}}, ada_, 403);
  get("/scraped-sources/1", ada_, 403);
  post("/scraped-sources/1/scrape", nullptr, ada_, 403);
  // An unknown source type and a query of blanks are both 422: the request is well formed but its
  // values are not accepted.
  post("/scraped-sources", {{"url_or_query", "x"}, {"source_type", "rss"}}, olu_, 422);
  post("/scraped-sources", {{"url_or_query", "  "}, {"source_type", "url"}}, olu_, 422);
  get("/scraped-sources/999999", olu_, 404);
  post("/scraped-sources/999999/scrape", nullptr, olu_, 404);
}

TEST_F(SourcesApiTest, CommentariesArePublicAndTheLimitIsClamped) {
  // The empty token makes each call in this test anonymous.
  auto five = get("/current-events/commentaries?limit=5", "", 200);
  // This must be an ASSERT, since the loop below would prove nothing on an empty reply.
  ASSERT_EQ(five.size(), 5u);
  for (const auto& item : five) {
    for (auto key : {"id", "event_headline", "event_url", "commentary", "generated_at"}) {
      EXPECT_TRUE(item[key].is_string()) << key;
    }
    EXPECT_TRUE(item["citations"].is_array());
  }
  // Zero and negative limits are raised to 1 and do not give an empty list or an error.
  EXPECT_EQ(get("/current-events/commentaries?limit=0", "", 200).size(), 1u);
  EXPECT_EQ(get("/current-events/commentaries?limit=-4", "", 200).size(), 1u);
  const auto all = get("/current-events/commentaries?limit=100000", "", 200).size();
  EXPECT_GE(all, 5u);
  // Text that isn't a number falls back to the default of 10, as does a missing limit. With six
  // entries stored, both calls would give min(6, 10) = 6.
  EXPECT_EQ(get("/current-events/commentaries?limit=abc", "", 200).size(), std::min<std::size_t>(all, 10));
  EXPECT_EQ(get("/current-events/commentaries", "", 200).size(), std::min<std::size_t>(all, 10));
}

TEST_F(SourcesApiTest, FrameworkDocumentsAnswerWithoutAChart) {
  auto doc = get("/knowledge-bases/kb-industry-structure/documents/doc-five-forces-primer/content",
                 ada_, 200);
  EXPECT_EQ(doc["title"], "Reading an industry through the five forces");
  // The key is present with a null value, so a reader can tell that there is no chart.
  EXPECT_TRUE(doc["visualization_spec"].is_null());
  EXPECT_FALSE(doc["content"].get<std::string>().empty());
  get("/knowledge-bases/kb-customer-jobs/documents/doc-five-forces-primer/content", ada_, 404);
  get("/knowledge-bases/kb-industry-structure/documents/doc-five-forces-primer/content", "", 401);
}

TEST_F(SourcesApiTest, AnAnalysisMayCarryFiveHundredContextTexts) {
  json texts = json::array();
  for (int i = 0; i < 500; ++i) texts.push_back("Saved note " + std::to_string(i) + ": margins held.");
  json body = {{"problem_statement", "Should we raise prices by 5% next quarter?"},
               {"analysis_mode", "simple"},
               {"context_document_texts", texts}};
  // The post helper is not used because it would parse the whole reply as one JSON value, while
  // this test searches the raw stream text.
  auto res = server_->client().Post("/analysis/run/stream", auth(ada_), body.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body.substr(0, 300);
  // A 200 alone doesn't show that the run finished; the complete event does. The match is on exact
  // text, so a space after the colon would fail it.
  EXPECT_NE(res->body.find("\"type\":\"complete\""), std::string::npos);
}

}  // namespace
}  // namespace sagewell
