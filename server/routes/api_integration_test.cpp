// The server over real HTTP on a loopback port: sign-in, tokens, catalogue, refusals, CORS,
// malformed input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

// Runs one server for the whole suite and checks the status, headers and JSON bodies its routes
// send back. Tests get a token from login or straight from the server's token service, then send
// requests through get or a client of their own. The three accounts made at set-up, one per role,
// and anything stored on the server are shared, so data a test leaves behind is visible to the
// tests after it.
class ApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The limit is low so that the 8192-character username in BadRequestsGetJsonErrors exceeds it,
    // while the other bodies stay far below.
    server_ = new TestServer({.max_body_bytes = 4096});
    server_->add_user("ada", "client", "client-ada");
    server_->add_user("olu", "operator", "ops");
    // An auditor that still has a client id, so RoleRefusals can show that a matching id does not
    // make up for the wrong role.
    server_->add_user("ivy", "auditor", "client-ivy");
  }
  static void TearDownTestSuite() { delete server_; }

  static httplib::Result get(const std::string& path, const std::string& token = "") {
    auto client = server_->client();
    httplib::Headers headers;
    // An empty token sends no Authorization header at all, rather than an empty bearer value.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client.Get(path, headers);
  }
  // Needs a result that holds a response. A body that is not JSON makes parse throw, which fails
  // the calling test.
  static json body(const httplib::Result& res) { return json::parse(res->body); }

  static TestServer* server_;
};
TestServer* ApiTest::server_ = nullptr;

TEST_F(ApiTest, HealthNeedsNoToken) {
  auto res = get("/health");
  // Stops here if no response came back, because the lines below dereference the result.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(body(res)["status"], "ok");
  EXPECT_TRUE(body(res)["version"].is_string());
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_FALSE(res->has_header("Set-Cookie"));
}

TEST_F(ApiTest, LoginRefreshAndMe) {
  auto token = server_->login("ada");
  ASSERT_FALSE(token.empty());
  auto me = get("/auth/me", token);
  ASSERT_EQ(me->status, 200);
  // Compares the whole object, so an extra field fails as well as a missing one.
  EXPECT_EQ(body(me), (json{{"username", "ada"}, {"role", "client"}, {"client_id", "client-ada"}}));

  auto client = server_->client();
  // The old token in the header is the only input; the body and content type are empty.
  auto refreshed = client.Post("/auth/refresh", {{"Authorization", "Bearer " + token}}, "", "");
  ASSERT_EQ(refreshed->status, 200);
  auto fresh = body(refreshed)["access_token"].get<std::string>();
  // Uses the new token for a request instead of only checking that it is present.
  EXPECT_EQ(get("/auth/me", fresh)->status, 200);
  EXPECT_FALSE(refreshed->has_header("Set-Cookie"));
}

TEST_F(ApiTest, WrongPasswordAndUnknownUserGetTheSameRefusal) {
  auto client = server_->client();
  auto wrong = client.Post("/auth/login", R"({"username":"ada","password":"nope"})",
                           "application/json");
  auto unknown = client.Post("/auth/login", R"({"username":"zed","password":"nope"})",
                             "application/json");
  ASSERT_EQ(wrong->status, 401);
  ASSERT_EQ(unknown->status, 401);
  // Whole bodies are compared because any difference would tell a caller which usernames exist.
  EXPECT_EQ(wrong->body, unknown->body);
  EXPECT_NE(wrong->body.find("incorrect username or password"), std::string::npos);
}

TEST_F(ApiTest, TokenRefusalBodies) {
  // Issues well-formed tokens under a different secret, so only the signature check can reject
  // them.
  TokenService other(std::string(32, 'z'), 3600);
  // A token signed with this server's secret but already past its expiry.
  auto expired = server_->runtime().app().tokens.issue("ada", "client", unix_now() - 7200);
  struct Case {
    const char* name;
    std::string header;
    const char* text;
  };
  // The token for "gone" is current and signed with the server's secret, but no such account was
  // created, so its refusal has to come from an account lookup. It shares the "invalid token" text
  // with garbage and foreign tokens; expiry has its own.
  const Case cases[] = {
      {"no header", "", "missing authorization token"},
      {"not bearer", "Basic YWRhOnB3", "missing authorization token"},
      {"garbage", "Bearer abc.def.ghi", "invalid token"},
      {"foreign secret", "Bearer " + other.issue("ada", "client", unix_now()), "invalid token"},
      {"expired", "Bearer " + expired, "token has expired"},
      {"deleted account", "Bearer " + server_->runtime().app().tokens.issue("gone", "client",
                                                                            unix_now()),
       "invalid token"},
  };
  for (const auto& c : cases) {
    auto client = server_->client();
    httplib::Headers headers;
    if (!c.header.empty()) headers.emplace("Authorization", c.header);
    // Six cases over two paths give twelve requests, showing that the refusal does not depend on
    // the route.
    for (const char* path : {"/auth/me", "/agents?status=published"}) {
      auto res = client.Get(path, headers);
      ASSERT_TRUE(res) << c.name;
      EXPECT_EQ(res->status, 401) << c.name << " " << path;
      EXPECT_EQ(body(res)["detail"], c.text) << c.name << " " << path;
    }
  }
}

TEST_F(ApiTest, RoleRefusals) {
  auto client_token = server_->login("ada");
  auto operator_token = server_->login("olu");
  auto auditor_token = server_->login("ivy");
  // The token is valid but the role is wrong, so the answer is 403 and not the 401 used for bad
  // tokens.
  auto refused = get("/admin/users", client_token);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(body(refused)["detail"], "operator role required");
  EXPECT_EQ(get("/admin/users", operator_token)->status, 200);
  EXPECT_EQ(get("/scraped-sources", client_token)->status, 403);

  // The id in the path is ivy's own, which leaves the role as the only ground for refusal.
  auto no_client = get("/clients/client-ivy/data", auditor_token);
  EXPECT_EQ(no_client->status, 403);
  EXPECT_EQ(body(no_client)["detail"], "client role required");
  EXPECT_EQ(get("/clients/client-ada/data", client_token)->status, 200);
  // The reverse case: the right role with another client's id.
  EXPECT_EQ(get("/clients/client-ivy/data", client_token)->status, 403);
}

TEST_F(ApiTest, CatalogueAnswers) {
  auto token = server_->login("ada");
  auto agents = body(get("/agents?status=published", token));
  ASSERT_TRUE(agents.is_array());
  int theory = 0, practicality = 0;
  std::set<std::string> categories;
  std::vector<std::string> kb_ids;
  for (const auto& agent : agents) {
    EXPECT_EQ(agent["status"], "published");
    EXPECT_TRUE(agent["id"].is_string() && agent["name"].is_string());
    EXPECT_TRUE(agent["knowledge_base_ids"].is_array());
    if (agent["network_type"] == "theory") {
      ++theory;
      categories.insert(agent["category_id"].get<std::string>());
      // The density queries below use the first two ids, so the theory agents must list at least
      // two between them.
      for (const auto& id : agent["knowledge_base_ids"]) kb_ids.push_back(id);
    } else {
      ++practicality;
      EXPECT_EQ(agent["network_type"], "practicality");
      EXPECT_TRUE(agent["scoring_criteria"].is_string());
      EXPECT_TRUE(agent["framework"].is_string());
      EXPECT_TRUE(agent["description"].is_string());
    }
  }
  // Lower bounds let the catalogue grow without breaking the test.
  EXPECT_GE(theory, 6);
  EXPECT_GE(categories.size(), 4u);
  EXPECT_GE(practicality, 4);

  auto summary = body(get("/knowledge-bases/theory-summary", token));
  EXPECT_GT(summary["total_tokens"].get<int>(), 0);
  // Strictly more chunks than documents means at least one document was split into several.
  EXPECT_GT(summary["total_chunks"].get<int>(), summary["total_documents"].get<int>());
  EXPECT_GE(summary["total_categories"].get<int>(), 4);
  int documents = 0;
  for (const auto& c : summary["categories"]) documents += c["document_count"].get<int>();
  // The category counts must add up to the total, so a document missing from the categories or
  // counted twice shows up here.
  EXPECT_EQ(documents, summary["total_documents"].get<int>());

  auto one = body(get("/knowledge-bases/density/bounds?kb_ids=" + kb_ids[0], token));
  // Adds a second base and an unknown id, which must not upset the result. A further base can only
  // raise the sum and lower the minimum: with smallest documents of 50 and 30 tokens, the minimum
  // goes from 50 to 30.
  auto both = body(get("/knowledge-bases/density/bounds?kb_ids=" + kb_ids[0] + "," + kb_ids[1] +
                           ",no-such-kb",
                       token));
  EXPECT_GT(one["min_doc_tokens"].get<int>(), 0);
  EXPECT_GE(both["sum_all_doc_tokens"].get<int>(), one["sum_all_doc_tokens"].get<int>());
  EXPECT_LE(both["min_doc_tokens"].get<int>(), one["min_doc_tokens"].get<int>());
  // With no ids there is nothing to take a minimum of, and the route answers zeros instead of an
  // error.
  auto none = body(get("/knowledge-bases/density/bounds?kb_ids=", token));
  EXPECT_EQ(none, (json{{"min_doc_tokens", 0}, {"sum_all_doc_tokens", 0}}));
}

TEST_F(ApiTest, CorsPreflight) {
  auto client = server_->client();
  // Browsers send a preflight without the token, so it has to succeed with no Authorization
  // header.
  auto res = client.Options("/analysis/run/stream",
                            {{"Origin", "app://localhost"},
                             {"Access-Control-Request-Method", "POST"},
                             {"Access-Control-Request-Headers", "authorization,content-type"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
  for (auto method : {"GET", "POST", "DELETE"}) {
    // A substring search keeps the order and spacing of the method list free.
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find(method),
              std::string::npos);
  }
  auto headers = res->get_header_value("Access-Control-Allow-Headers");
  EXPECT_NE(headers.find("Authorization"), std::string::npos);
  EXPECT_NE(headers.find("Content-Type"), std::string::npos);
  // Browsers reject credentialed requests when the allowed origin is "*", so the two headers must
  // not be combined.
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Credentials"));
}

TEST_F(ApiTest, BadRequestsGetJsonErrors) {
  auto client = server_->client();
  struct Case {
    const char* name;
    httplib::Result res;
    int status;
  };
  const std::string big(8192, 'x');
  // The requests are all sent, in order, while this array is built; checking starts afterwards. A
  // body that is not a JSON object gives 400, an object with a missing or mistyped field 422, and
  // a known path with the wrong method 405 rather than 404.
  Case cases[] = {
      {"malformed JSON", client.Post("/auth/login", "{\"username\":", "application/json"), 400},
      {"not an object", client.Post("/auth/login", "[1,2]", "application/json"), 400},
      {"missing field", client.Post("/auth/login", R"({"username":"ada"})", "application/json"),
       422},
      {"wrong type", client.Post("/auth/login", R"({"username":1,"password":"x"})",
                                 "application/json"),
       422},
      {"oversized", client.Post("/auth/login", "{\"username\":\"" + big + "\"}",
                                "application/json"),
       413},
      {"unknown path", client.Get("/no/such/thing"), 404},
      {"wrong method", client.Delete("/health"), 405},
      {"wrong method on login", client.Get("/auth/login"), 405},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.res) << c.name;
    EXPECT_EQ(c.res->status, c.status) << c.name;
    // With exceptions turned off, bad JSON yields a discarded value, so the next assertion fails
    // with the case name and the raw body.
    auto parsed = json::parse(c.res->body, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << c.name << ": " << c.res->body;
    EXPECT_TRUE(parsed["detail"].is_string()) << c.name;
    // Without this header on errors too, a browser would hide the error body from the calling
    // page.
    EXPECT_EQ(c.res->get_header_value("Access-Control-Allow-Origin"), "*") << c.name;
  }
  // Still serving after all that.
  EXPECT_EQ(get("/health")->status, 200);
}

TEST_F(ApiTest, ClientDataRoundTrip) {
  auto token = server_->login("ada");
  auto client = server_->client();
  httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  auto added = client.Post("/clients/client-ada/data", auth,
                           R"({"label":"Q3 numbers","content":"Revenue 4.2M"})",
                           "application/json");
  ASSERT_EQ(added->status, 201);
  auto id = body(added)["id"].get<std::string>();
  auto list = body(get("/clients/client-ada/data", token));
  // Exactly one entry, which holds because no other test here stores data for client-ada.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["label"], "Q3 numbers");
  EXPECT_EQ(client.Delete(("/clients/client-ada/data/" + id).c_str(), auth)->status, 200);
  // The 404 on the repeat shows that the first delete really removed the entry.
  EXPECT_EQ(client.Delete(("/clients/client-ada/data/" + id).c_str(), auth)->status, 404);
}

}  // namespace
}  // namespace sagewell
