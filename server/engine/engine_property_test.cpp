// Properties of whole runs over generated briefs: every amount the final record states is one
// the run's model computed or the brief wrote; no option the model shows losing money in most
// paths is a GO; and the sections that state an option's figures agree with each other.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>

#include "engine/brief.h"
#include "engine/catalogue_source.h"
#include "engine/engine.h"
#include "engine/test_store.h"
#include "engine/text.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// A brief made of the pieces a newcomer writes, in one of several currencies, each piece
// present or not.
std::string generated_brief(Rng& rng, std::string& currency) {
  static const char* const kCurrencies[] = {"$", "€", "£", "CHF ", "¥"};
  static const char* const kBusinesses[] = {"bakery", "bike shop", "dental clinic", "print shop", "café"};
  currency = kCurrencies[rng.below(5)];
  const double scale = currency == "¥" ? 100 : 1;
  auto amount = [&](double lo, double hi) {
    const auto v = static_cast<long long>(std::lround(rng.uniform(lo, hi) * scale / 1000)) * 1000;
    std::string digits = std::to_string(v), grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ",";
      grouped += digits[i];
    }
    return currency + grouped;
  };
  const std::string business = kBusinesses[rng.below(5)];
  std::string brief;
  if (rng.below(2)) brief += "Our " + business + " has annual revenue of " + amount(300'000, 4'000'000) + ". ";
  if (rng.below(2)) brief += "Our operating margin is " + std::to_string(5 + rng.below(20)) + "%. ";
  brief += "We are deciding whether to open a second " + business;
  brief += rng.below(2) ? " for " + amount(50'000, 900'000) + ". " : ". ";
  if (rng.below(2)) brief += "Rent would cost " + amount(3'000, 60'000) + " per month. ";
  if (rng.below(2)) brief += "Extra staff would cost " + amount(5'000, 40'000) + " per month. ";
  if (rng.below(2)) {
    brief += "We expect sales of about " + amount(10'000, 200'000) + " per month after a " +
             std::to_string(2 + rng.below(10)) + "-month ramp. ";
  }
  if (rng.below(2)) brief += "We hold " + amount(40'000, 900'000) + " in cash. ";
  if (rng.below(2)) brief += "Should we open now, wait a year, or start with a smaller site?";
  return brief;
}

// Money amounts in a text: a currency mark, then digits with an optional K, M or B.
std::vector<std::string> money_in(const std::string& text) {
  static const std::regex kMoney(R"(-?(?:\$|€|£|¥|₹|CHF )\d[\d,]*(?:\.\d+)?[KMB]?)");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kMoney); it != std::sregex_iterator(); ++it) {
    auto token = it->str();
    while (!token.empty() && token.back() == ',') token.pop_back();
    out.push_back(token);
  }
  return out;
}

// The text without quotations (cited documents speak of their own amounts) and without the
// brief restated.
std::string own_words(std::string text) {
  static const std::regex kQuoted(R"("[^"\n]*")");
  return std::regex_replace(text, kQuoted, "\"\"");
}

// Cells of the pipe-table row whose first cell starts with `label`; empty when there is none.
std::vector<std::string> row(const std::string& text, const std::string& label) {
  std::size_t at = text.find("| " + label);
  if (at == std::string::npos) return {};
  const auto end = text.find('\n', at);
  const auto line = text.substr(at, end - at);
  std::vector<std::string> cells;
  std::size_t start = 1;
  for (auto bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
    cells.push_back(trim(line.substr(start, bar - start)));
    start = bar + 1;
  }
  return cells;
}

class EngineProperties : public ::testing::Test {
 protected:
  json run(const std::string& brief, const std::string& mode) {
    json body = {{"problem_statement", brief},  {"analysis_mode", mode}, {"effort_level", "medium"},
                 {"feasibility_threshold", 65}, {"max_veto_restarts", 1}, {"max_repair_iterations", 1}};
    auto parsed = parse_analysis_request(body);
    EngineRun run;
    run.analysis_id = "an-prop";
    run.seed = seed_for_request(body);
    run.params = std::get<AnalysisParams>(parsed);
    run.agents = published_agents(store_.db());
    run.created_at = 1'700'000'000;
    EngineHooks hooks;
    hooks.search = document_search(store_.db());
    hooks.emit = [](const json&) { return true; };
    hooks.pause = [](int) {};
    hooks.clock_ms = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    auto outcome = run_analysis(run, hooks);
    EXPECT_FALSE(outcome.error) << outcome.error->dump();
    return outcome.result;
  }
  testing::SeededStore store_;
};

TEST_F(EngineProperties, GeneratedBriefsKeepOneConsistentSetOfFigures) {
  Rng rng(2026);
  for (int n = 0; n < 36; ++n) {
    std::string currency;
    const auto brief = generated_brief(rng, currency);
    // A brief without amounts is read in dollars.
    if (brief.find(currency) == std::string::npos) currency = "$";
    SCOPED_TRACE(brief);
    const auto r = run(brief, n % 6 == 5 ? "full" : "simple");
    ASSERT_TRUE(r.is_object());
    const auto& model = r["financial_model"];
    EXPECT_EQ(model["currency"], currency);

    // Every amount stated is a model figure or the brief's own.
    std::set<std::string> known;
    for (const auto& v : model["money_figures"]) known.insert(format_money(v.get<double>(), currency));
    for (const auto& f : profile_brief(brief, {}).figures) {
      if (!f.amount.empty()) known.insert(f.amount);
    }
    std::string stated = own_words(r["final_output"].get<std::string>());
    for (const auto& key : {"recommendations", "vetoed_solutions"}) {
      for (const auto& item : r[key]) stated += "\n" + own_words(item["content"]) + "\n" + own_words(item["reasoning"]);
    }
    for (const auto& token : money_in(stated)) EXPECT_TRUE(known.count(token)) << token << " is no figure of the model";
    for (const auto& block : r["response_visuals"]) {
      const auto unit = block["fields"][0].value("unit", "");
      if (unit.empty()) continue;
      for (const auto& d : block["data"]) {
        EXPECT_TRUE(known.count(format_money(d["value"].get<double>(), currency))) << block["id"] << " " << d.dump();
      }
    }

    // No GO where the model shows a loss in most paths or a plan the cash cannot carry.
    std::map<std::string, json> options;
    for (const auto& o : model["options"]) options[o["title"]] = o;
    for (const auto& item : r["recommendations"]) {
      const auto& o = options.at(item["option"].get<std::string>());
      if (item["verdict"] == "GO" || item["verdict"] == "Conditional GO") {
        EXPECT_LE(o["probability_loss"].get<double>(), 0.5) << item["title"];
        EXPECT_TRUE(o["fundable"].get<bool>()) << item["title"];
        EXPECT_EQ(item["status"], "approved");
      }
    }

    // The options table and each recommendation's outlook state the same figures.
    const auto text = r["final_output"].get<std::string>();
    for (const auto& key : {"recommendations", "vetoed_solutions"}) {
      for (const auto& item : r[key]) {
        const auto& content = item["content"].get<std::string>();
        const auto compared = row(text.substr(text.find("### Options compared")), item["option"].get<std::string>());
        ASSERT_EQ(compared.size(), 9u) << item["option"];
        EXPECT_EQ(row(content, "Peak cash need with sales on plan").at(1), compared[4]);
        EXPECT_EQ(row(content, "Sales a month at the full rate").at(1), compared[3]);
        EXPECT_EQ(row(content, "Expected net present value").at(1), compared[6]);
        EXPECT_EQ(row(content, "Chance of a negative net present value").at(1), compared[7]);
        const auto costs = row(content, "Recurring costs a month");
        EXPECT_EQ(costs.empty() ? format_money(0, currency) : costs.at(1), compared[2]);
      }
    }
    // The charts show the leading option as its own tables do.
    if (!r["recommendations"].empty()) {
      const auto& lead = r["recommendations"][0]["content"].get<std::string>();
      for (const auto& block : r["response_visuals"]) {
        if (block["id"] != "scenario-npv") continue;
        EXPECT_EQ(format_money(block["data"][1]["value"].get<double>(), currency), row(lead, "Base (P50)").at(1));
      }
    }
  }
}

}  // namespace
}  // namespace sagewell::engine
