// What a run streams can be looked up afterwards over real HTTP: every simulation's chart (ids
// unique per run, for the owner or an operator only) and every cited framework document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

// The server and the three tokens are shared by the whole suite, while each test makes its own
// runs, so no test depends on events collected by another.
class RunLookupsApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    server_->add_user("ada", "client", "client-ada");
    server_->add_user("bo", "client", "client-bo");
    server_->add_user("olu", "operator", "ops");
    ada_ = server_->login("ada");
    bo_ = server_->login("bo");
    olu_ = server_->login("olu");
  }
  static void TearDownTestSuite() { delete server_; }

  // An empty token sends no Authorization header at all, which is how the "no token" case is made.
  static httplib::Headers auth(const std::string& token) {
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
  }

  // The events of one whole Deep high-effort run of ada's.
  static std::vector<json> run_events() {
    const json body = {{"problem_statement",
                        "Should we open a second bakery in Lyon for $250,000? Revenue is $600,000 "
                        "a year at an 18% margin."},
                       {"analysis_mode", "full"},
                       {"effort_level", "high"},
                       {"theory_network_density", 12000}};
    auto res = server_->client().Post("/analysis/run/stream", auth(ada_), body.dump(), "application/json");
    // ASSERT macros return void and can't be used in a function with a result. A failed request
    // therefore gives an empty list, and the callers' ASSERT_FALSE on emptiness stops the test.
    EXPECT_TRUE(res);
    std::vector<json> events;
    if (!res) return events;
    EXPECT_EQ(res->status, 200);
    std::size_t start = 0;
    while (start < res->body.size()) {
      auto end = res->body.find("\n\n", start);
      // A last frame without a closing blank line is still read up to the end of the body; start
      // then passes the size and the loop ends.
      if (end == std::string::npos) end = res->body.size();
      const auto frame = res->body.substr(start, end - start);
      // Frames that don't begin with "data: " are skipped; substr(6) drops that six-character
      // prefix and leaves the JSON.
      if (frame.rfind("data: ", 0) == 0) events.push_back(json::parse(frame.substr(6)));
      start = end + 2;
    }
    return events;
  }

  static std::vector<json> of_type(const std::vector<json>& events, const std::string& type) {
    std::vector<json> out;
    for (const auto& e : events) {
      if (e["type"] == type) out.push_back(e);
    }
    return out;
  }

  static httplib::Result get(const std::string& path, const std::string& token) {
    return server_->client().Get(path, auth(token));
  }

  static inline TestServer* server_ = nullptr;
  static inline std::string ada_, bo_, olu_;
};

// Runs the same request twice, because ids that are unique within one run could still repeat in
// the next.
TEST_F(RunLookupsApiTest, EverySimulationOfARunAnswersItsChartWithIdsUniquePerRun) {
  const auto first = of_type(run_events(), "theory_unit_simulation");
  const auto second = of_type(run_events(), "theory_unit_simulation");
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());  // same request, same simulations...
  // Shared by both runs: insert reports false in its second field as soon as an id was seen
  // before, in either run.
  std::set<std::string> ids;
  for (const auto* run : {&first, &second}) {
    for (const auto& sim : *run) {
      const auto id = sim["simulation_id"].get<std::string>();
      EXPECT_TRUE(ids.insert(id).second) << id << " repeats";  // ...under ids of their own
      auto res = get("/simulations/" + id + "/visualization-spec", ada_);
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200) << res->body;
      const auto answer = json::parse(res->body);
      EXPECT_EQ(answer["simulation_id"], id);
      EXPECT_EQ(answer["analysis_id"], sim["analysis_id"]);
      EXPECT_EQ(answer["visualization_spec"], sim["visualization_spec"]);
      // The chart carries the simulation's id inside itself as well, so the stored chart must hold
      // the id of its own run.
      EXPECT_EQ(answer["visualization_spec"]["artifact_id"], id);
      EXPECT_EQ(answer["visualization_spec_version"], 1);
    }
  }
}

TEST_F(RunLookupsApiTest, ASimulationIsReadByItsOwnerAndOperatorsOnly) {
  const auto sims = of_type(run_events(), "theory_unit_simulation");
  ASSERT_FALSE(sims.empty());
  const auto path = "/simulations/" + sims[0]["simulation_id"].get<std::string>() + "/visualization-spec";
  struct Case {
    const char* who;
    std::string token;
    int status;
  };
  // A stranger gets 404 and not 403, so the answer doesn't reveal that the simulation exists; only
  // a missing login gives 401.
  for (const auto& c : {Case{"owner", ada_, 200}, Case{"operator", olu_, 200}, Case{"other client", bo_, 404},
                        Case{"no token", "", 401}}) {
    auto res = get(path, c.token);
    ASSERT_TRUE(res) << c.who;
    EXPECT_EQ(res->status, c.status) << c.who << ": " << res->body;
    // Checks the body too: a success has to carry the chart and a refusal a "detail" text.
    EXPECT_NE(res->body.find(c.status == 200 ? "visualization_spec" : "detail"), std::string::npos) << c.who;
  }
  // Percent-decoded, the last two are a text with quotes in the style of an SQL condition and
  // "..". The operator asks, since operators may read any simulation, so the 404 can't come from a
  // missing permission.
  for (const auto* missing : {"sim-none", "sim-%27%20OR%20%271%27%3D%271", "%2E%2E"}) {
    auto res = get(std::string("/simulations/") + missing + "/visualization-spec", olu_);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << missing;
  }
}

TEST_F(RunLookupsApiTest, EveryCitedFrameworkDocumentCanBeRead) {
  const auto references = of_type(run_events(), "theory_unit_data_reference");
  // Without this check a run that cites nothing would pass, as the loop below would have no turns.
  ASSERT_FALSE(references.empty());
  for (const auto& ref : references) {
    const auto path = "/knowledge-bases/" + ref["knowledge_base_id"].get<std::string>() + "/documents/" +
                      ref["document_id"].get<std::string>() + "/content";
    // Read with a client's token: whoever receives the citations needs no operator role to open
    // the documents.
    auto res = get(path, ada_);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << path;
    const auto doc = json::parse(res->body);
    EXPECT_EQ(doc["document_id"], ref["document_id"]);
    // Only the key is required; its value may be null for a document without a chart.
    EXPECT_TRUE(doc.contains("visualization_spec")) << path;
  }
}

}  // namespace
}  // namespace sagewell
