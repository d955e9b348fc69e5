// A newcomer's brief through the real HTTP API: the report comes back with the brief's own
// figures in their roles (costs, ramp, cash, margin), the options it asks about, and text that
// reads whole, in Quick and in Deep mode.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "testing/test_server.h"

namespace sagewell {
namespace {

using nlohmann::json;
using testing::TestServer;

const char* kBakeryBrief =
    "Harbor Lane Bakery has one store in Portland with $3.2M annual revenue and a 14% operating margin. We are "
    "deciding whether to open a second location in Beaverton by March 2026. Rent and fit-out would cost $42,000 per "
    "month, extra staff $28,000 per month, and we expect sales of about $150,000 per month after a 6-month ramp. We "
    "hold $350,000 in cash. Should we open now, wait a year, or start with a delivery kitchen?";

std::vector<json> events_of(const std::string& body) {
  std::vector<json> out;
  std::size_t start = 0;
  for (auto at = body.find("\n\n"); at != std::string::npos; at = body.find("\n\n", start)) {
    const auto frame = body.substr(start, at - start);
    start = at + 2;
    if (frame.rfind("data: ", 0) == 0) out.push_back(json::parse(frame.substr(6)));
  }
  return out;
}

// The prose sentences of a text, tables, headings and list markers left out.
std::vector<std::string> sentences_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    auto line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    auto line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    if (line.empty() || line[0] == '|' || line[0] == '#') continue;
    static const std::regex kSentence(R"([^.!?]+(?:\.\d[^.!?]*)*[.!?])");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kSentence); it != std::sregex_iterator(); ++it) {
      auto s = it->str();
      s.erase(0, s.find_first_not_of(" -0123456789"));
      if (s.size() > 24) out.push_back(s);
    }
  }
  return out;
}

class BakeryReportTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    server_->add_user("ada", "client", "client-ada");
    token_ = server_->login("ada");
  }
  static void TearDownTestSuite() { delete server_; }
  static inline TestServer* server_ = nullptr;
  static inline std::string token_;
};

TEST_P(BakeryReportTest, TheBriefsFiguresComeBackInTheirRoles) {
  const std::string mode = GetParam();
  auto client = server_->client();
  client.set_read_timeout(120, 0);
  const json body = {{"problem_statement", kBakeryBrief}, {"analysis_mode", mode}, {"effort_level", "medium"},
                     {"feasibility_threshold", 70},       {"max_veto_restarts", 1}, {"max_repair_iterations", 2}};
  const httplib::Headers auth = {{"Authorization", "Bearer " + token_}};
  auto res = client.Post("/analysis/run/stream", auth, body.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const auto events = events_of(res->body);
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back()["type"], "complete") << events.back().dump().substr(0, 400);
  const auto& r = events.back()["output"];
  const auto text = r["final_output"].get<std::string>();

  // Each figure of the brief, as written, in its role and as the model uses it.
  for (const char* expected : {
           "| $42,000 per month | Recurring cost (rent and fit-out) | recurring cost: $42K a month from the start |",
           "| $28,000 per month | Recurring cost (extra staff) | recurring cost: $28K a month from the start |",
           "| $150,000 per month (approximate) | Expected revenue | sales at the full rate: $150K a month |",
           "| 6-month | Ramp-up | months to full sales: 6 |",
           "| $350,000 | Cash on hand |",
           "| 14% | Margin | operating margin at full sales: 14% |",
           "| $3.2M annual | Current revenue |",
           "| March 2026 | Deadline |",
           "The brief names no one-time outlay",
           "| Recurring costs a month | $70K |",
           "| Sales a month at the full rate (after 6 months) | $150K |",
           "| Cash on hand | $350K |",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Today's revenue is never the outlay, and nothing is sized beyond the cash held.
  EXPECT_EQ(text.find("outlay of $3.20M"), std::string::npos);
  EXPECT_EQ(text.find("$3.20M outlay"), std::string::npos);
  const auto& model = r["financial_model"];
  EXPECT_EQ(model["outlay"], 0);
  EXPECT_EQ(model["monthly_costs"], 70000);
  EXPECT_EQ(model["monthly_revenue"], 150000);
  EXPECT_EQ(model["ramp_months"], 6);
  EXPECT_EQ(model["cash_on_hand"], 350000);
  EXPECT_DOUBLE_EQ(model["margin"].get<double>(), 0.14);

  // The options compared are the brief's, and every recommendation argues for one of them.
  std::vector<std::string> titles;
  for (const auto& o : model["options"]) titles.push_back(o["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"Open now", "Wait a year", "Start with a delivery kitchen"}));
  for (const auto& title : titles) EXPECT_NE(text.find("| " + title + " | $0 |"), std::string::npos) << title;
  for (const auto& key : {"recommendations", "vetoed_solutions"}) {
    for (const auto& item : r[key]) {
      EXPECT_NE(std::find(titles.begin(), titles.end(), item["option"].get<std::string>()), titles.end());
    }
  }

  // Whole sentences, the brief's own words and case, charts named for the decision.
  EXPECT_EQ(text.find("..."), std::string::npos);
  EXPECT_EQ(text.find("harbor"), std::string::npos);
  EXPECT_EQ(r.dump().find("oyalty"), std::string::npos);
  std::map<std::string, std::string> thinking;  // by unit: the units' deltas interleave
  for (const auto& e : events) {
    if (e["type"] == "theory_unit_thinking_delta") thinking[e["unit_id"]] += e["delta"].get<std::string>();
  }
  ASSERT_FALSE(thinking.empty());
  for (const auto& [unit, said] : thinking) {
    EXPECT_NE(said.find("the plan to open a second location in Beaverton by March 2026"), std::string::npos) << unit;
    EXPECT_NE(said.find("rent and fit-out of $42,000 a month"), std::string::npos) << unit;
  }

  // No sentence is said in two recommendations.
  std::map<std::string, std::string> said_in;
  for (const auto& key : {"recommendations", "vetoed_solutions"}) {
    for (const auto& item : r[key]) {
      const auto title = item["title"].get<std::string>();
      for (const auto& s : sentences_of(item["content"].get<std::string>())) {
        const auto [at, fresh] = said_in.emplace(s, title);
        EXPECT_TRUE(fresh || at->second == title) << "\"" << s << "\" in " << at->second << " and " << title;
      }
    }
  }

  // The stored record is the one the stream delivered.
  auto stored = client.Get("/analysis/" + r["id"].get<std::string>(), auth);
  ASSERT_TRUE(stored);
  EXPECT_EQ(json::parse(stored->body)["final_output"], r["final_output"]);
}

INSTANTIATE_TEST_SUITE_P(QuickAndDeep, BakeryReportTest, ::testing::Values("simple", "full"));

}  // namespace
}  // namespace sagewell
