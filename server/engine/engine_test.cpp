/*
 * Runs the engine end to end against a seeded store and checks the events it streams and the
 * record it returns. The fixture turns a request body into an EngineRun, gives it hooks that
 * collect events and add up pauses without sleeping, and returns both with the outcome. Tests
 * start from the quick or deep body, change a field or two, and compare the stream with the
 * record, which must agree on counts, figures and scores. Later tests call the catalogue check on
 * its own and read the engine's prose for its verdict and for unwanted phrases.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>

#include "engine/catalogue_source.h"
#include "engine/test_store.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// Tests below rely on this wording: they look for "Lyon" in the thinking text and for the amounts
// and the margin in the financial model. Changing the brief also changes the seed, and with it
// every run built on it.
const char* kBakeryBrief =
    "Should we open a second bakery location in Lyon for $250,000? Our current shop has "
    "annual revenue of $600,000 at an 18% margin, and we expect 6% growth over 36 months.";

// The same decision with revenue enough that every standard course pays back.
const char* kProfitableBrief =
    "Should we open a second bakery location in Lyon for $250,000? Our current shop has annual revenue of $1.2M at "
    "an 18% margin, and we expect 6% growth over 36 months.";

// What one run left behind. Events keep the order of emission and include the one at which the
// listener left; paused_ms is the sum of the waits asked for, not time that passed.
struct Recorded {
  std::vector<json> events;
  EngineOutcome outcome;
  std::int64_t paused_ms = 0;

  // Returns copies in stream order, so index 0 is the earliest match. A caller that keeps a
  // reference into an element must first hold the returned vector in a variable. The const lookup
  // of "type" requires every event to have that key.
  std::vector<json> of_type(const std::string& type) const {
    std::vector<json> out;
    for (const auto& e : events) {
      if (e["type"] == type) out.push_back(e);
    }
    return out;
  }
  // A type that never occurs yields events.size(), so callers compare with that before trusting
  // the index.
  std::size_t first_index(const std::string& type) const {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i]["type"] == type) return i;
    }
    return events.size();
  }
  const json& result() const { return outcome.result; }
};

// GoogleTest builds a new fixture for each test, so no test sees what another did to the store.
class EngineTest : public ::testing::Test {
 protected:
  // listen_for is the number of events delivered before the listener is gone: with 5, the first
  // four calls return true and the fifth is recorded but returns false. The default never gets
  // there. An empty agents list means the store's published agents, so this helper cannot express
  // a run with no agents at all.
  Recorded run(json body, std::size_t listen_for = SIZE_MAX,
               std::vector<EngineAgent> agents = {}) {
    // The body has to be a valid request. The check on the next line does not stop the function,
    // and std::get throws if parsing gave a refusal instead.
    auto parsed = parse_analysis_request(body);
    EXPECT_TRUE(std::holds_alternative<AnalysisParams>(parsed));
    Recorded rec;
    EngineRun run;
    run.analysis_id = "an-test";
    // The seed comes from the body alone, so two calls with equal bodies must give the same run.
    run.seed = seed_for_request(body);
    run.params = std::get<AnalysisParams>(parsed);
    run.agents = agents.empty() ? published_agents(store_.db()) : std::move(agents);
    // A fixed creation time, so that comparing the records of two runs does not depend on when
    // they ran.
    run.created_at = 1'700'000'000;
    EngineHooks hooks;
    hooks.search = document_search(store_.db());
    // Captures rec by reference, which works because the hooks are used only by the run_analysis
    // call below, while rec is alive.
    hooks.emit = [&rec, listen_for](const json& e) {
      rec.events.push_back(e);
      return rec.events.size() < listen_for;
    };
    // Adds up the wait instead of sleeping, so the pacing tests can check half a minute of waiting
    // without spending it.
    hooks.pause = [&rec](int ms) { rec.paused_ms += ms; };
    // A real clock, so measured durations vary from run to run; without_timing drops them before
    // records are compared.
    hooks.clock_ms = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    rec.outcome = run_analysis(run, hooks);
    // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value. Tests that go on to read the record assert on it themselves where it
    // matters.
    EXPECT_FALSE(rec.outcome.error) << rec.outcome.error->dump();
    return rec;
  }

  // The threshold of 60 is repeated as a literal in the test of gate verdicts; change both
  // together.
  static json quick(std::string brief = kBakeryBrief) {
    return {{"problem_statement", brief},
            {"analysis_mode", "simple"},
            {"effort_level", "medium"},
            {"feasibility_threshold", 60},
            {"theory_network_density", 12000}};
  }
  // Two restarts allow up to three passes over the theory units, and two repair iterations limit
  // the revisions of each claim. The test with the unreachable threshold counts on both numbers.
  static json deep(double threshold, const char* brief = kBakeryBrief) {
    return {{"problem_statement", brief},
            {"analysis_mode", "full"},
            {"effort_level", "medium"},
            {"feasibility_threshold", threshold},
            {"max_repair_iterations", 2},
            {"max_veto_restarts", 2},
            {"theory_network_density", 12000}};
  }

  testing::SeededStore store_;
};

// Removes what legitimately differs between two runs of the same request.
json without_timing(json value) {
  // Works on its own copy and goes down through objects and arrays; other values come back
  // unchanged. Erasing a key that is absent does nothing. Keys match exactly, so
  // modelled_duration_ms stays in and still has to be equal between runs.
  if (value.is_object()) {
    for (const char* key : {"duration_ms", "wallclock_ms"}) value.erase(key);
    for (auto& [k, v] : value.items()) v = without_timing(v);
  } else if (value.is_array()) {
    for (auto& v : value) v = without_timing(v);
  }
  return value;
}

TEST_F(EngineTest, QuickRunStreamsTheWholeTheoryToPracticalityVocabularyInOrder) {
  auto rec = run(quick());
  ASSERT_FALSE(rec.outcome.error) << rec.outcome.error->dump();
  ASSERT_GT(rec.events.size(), 50u);
  EXPECT_EQ(rec.events[0]["type"], "debate_start");
  EXPECT_EQ(rec.events[1]["type"], "units_created");
  EXPECT_EQ(rec.events[2]["type"], "initial_solutions_start");
  for (const auto& e : rec.events) EXPECT_EQ(e["analysis_id"], "an-test") << e.dump();
  const std::vector<std::string> order = {"debate_start", "initial_solutions_start",
                                          "theory_unit_started", "theory_unit_data_reference",
                                          "theory_unit_thinking_delta", "theory_unit_complete", "solution_generated",
                                          "round_start", "connectivity_aggregating", "round_complete",
                                          "connectivity_aggregated", "pass_to_practicality",
                                          "practicality_start", "practicality_unit_started",
                                          "practicality_unit_complete", "feasibility_score",
                                          "termination"};
  // Compares only the first occurrence of each type, so later repeats and interleaved units do not
  // matter. Each first index must be no smaller than the one before it.
  std::size_t previous = 0;
  for (const auto& type : order) {
    const auto at = rec.first_index(type);
    ASSERT_LT(at, rec.events.size()) << type << " missing";
    EXPECT_GE(at, previous) << type << " out of order";
    previous = at;
  }
  // Units work in parallel, but each unit's own steps keep their order.
  std::map<std::string, std::vector<std::string>> steps;
  // Collapses runs of the same type within a unit: started, delta, delta, complete becomes
  // started, delta, complete. The rfind call with position 0 is a prefix test, which keeps only
  // the theory_unit events.
  for (const auto& e : rec.events) {
    if (e.contains("unit_id") && e["type"].get<std::string>().rfind("theory_unit", 0) == 0) {
      auto& list = steps[e["unit_id"]];
      if (list.empty() || list.back() != e["type"]) list.push_back(e["type"]);
    }
  }
  for (const auto& [unit, list] : steps) {
    EXPECT_EQ(list.front(), "theory_unit_started") << unit;
    EXPECT_EQ(list.back(), "theory_unit_complete") << unit;
  }
  EXPECT_EQ(rec.events.back()["type"], "termination");
  EXPECT_EQ(rec.result()["termination_reason"], "simple_completed");
  EXPECT_EQ(rec.result()["mode_used"], "simple");
  EXPECT_EQ(rec.of_type("repair_phase_start").size(), 0u);
  EXPECT_EQ(rec.of_type("veto").size(), 0u);
}

TEST_F(EngineTest, TheoryUnitsCarryFrameworksKnowledgeAndRealReferences) {
  auto rec = run(quick());
  const auto started = rec.of_type("theory_unit_started");
  ASSERT_GE(started.size(), 2u);
  EXPECT_LE(started.size(), 5u);  // medium effort in Quick mode
  std::set<std::string> unit_ids;
  for (const auto& s : started) {
    unit_ids.insert(s["unit_id"]);
    ASSERT_TRUE(s["frameworks"].is_array());
    ASSERT_FALSE(s["frameworks"].empty());
    EXPECT_FALSE(s["frameworks"][0]["name"].get<std::string>().empty());
    EXPECT_FALSE(s["knowledge_base_ids"].empty());
    EXPECT_EQ(s["unit_name"], s["agent_name"]);
  }
  // The set drops duplicates, so equal sizes mean that no two units share an id.
  EXPECT_EQ(unit_ids.size(), started.size());
  const auto refs = rec.of_type("theory_unit_data_reference");
  ASSERT_FALSE(refs.empty());
  for (const auto& r : refs) {
    EXPECT_TRUE(unit_ids.count(r["unit_id"])) << r.dump();
    // Looks each cited document up in the store, so a made-up reference fails. The page must lie
    // between 1 and the document's chunk_count, and the chunk id is built from both: page 3 of a
    // document ends in "#p3".
    auto doc = store_.db().prepare("SELECT kb_id, title, chunk_count FROM documents WHERE id = ?");
    doc.bind(1, r["document_id"].get<std::string>());
    ASSERT_TRUE(doc.step()) << "unknown document " << r["document_id"];
    EXPECT_EQ(doc.text(0), r["knowledge_base_id"]);
    EXPECT_EQ(doc.text(1), r["document_name"]);
    EXPECT_GE(r["source_page"].get<int>(), 1);
    EXPECT_LE(r["source_page"].get<int64_t>(), doc.integer(2));
    EXPECT_EQ(r["chunk_id"], r["document_id"].get<std::string>() + "#p" + std::to_string(r["source_page"].get<int>()));
    EXPECT_GT(r["score"].get<double>(), 0.0);
    EXPECT_FALSE(r["preview"].get<std::string>().empty());
  }
}

TEST_F(EngineTest, ThinkingArrivesAsManySmallDeltasThatJoinIntoReadableText) {
  auto rec = run(quick());
  std::map<std::string, std::string> thinking;
  std::map<std::string, int> count;
  for (const auto& d : rec.of_type("theory_unit_thinking_delta")) {
    // Deltas are joined below without a separator, so each has to carry its own spacing for the
    // whole to be readable. At most eight spaces keeps a delta to a few words.
    const auto text = d["delta"].get<std::string>();
    EXPECT_FALSE(text.empty());
    EXPECT_LE(std::count(text.begin(), text.end(), ' '), 8) << text;
    thinking[d["unit_id"]] += text;
    ++count[d["unit_id"]];
  }
  ASSERT_FALSE(thinking.empty());
  for (const auto& [unit, text] : thinking) {
    EXPECT_GT(count[unit], 20) << unit;
    EXPECT_NE(text.find("SOLUTION: "), std::string::npos) << text;
    EXPECT_NE(text.find("KEY RISKS: "), std::string::npos) << text;
    EXPECT_NE(text.find("Lyon"), std::string::npos) << text;
  }
}

TEST_F(EngineTest, SimulationsShowTheirOptionInTheRunsModelAndCarryVersionOneSpecs) {
  auto rec = run(quick());
  const auto sims = rec.of_type("theory_unit_simulation");
  ASSERT_FALSE(sims.empty());
  const auto& model = rec.result()["financial_model"];
  // The brief's $250,000 is the outlay; its $600,000 is today's revenue, which the second
  // location is assumed to reach.
  EXPECT_EQ(model["outlay"], 250000);
  // $600,000 a year divided by 12 months is $50,000 a month.
  EXPECT_EQ(model["monthly_revenue"], 50000);
  EXPECT_DOUBLE_EQ(model["margin"].get<double>(), 0.18);
  for (const auto& s : sims) {
    const auto name = s["simulation_name"].get<std::string>();
    // The option's title is whatever follows the first ": " in the simulation name; the 2 skips
    // the colon and the space. It must equal the model's title exactly, or the lookup below finds
    // nothing.
    const auto title = name.substr(name.find(": ") + 2);
    const auto option = std::find_if(model["options"].begin(), model["options"].end(),
                                     [&](const json& o) { return o["title"] == title; });
    ASSERT_NE(option, model["options"].end()) << name;
    // The same figures as the option in the final record's model.
    EXPECT_DOUBLE_EQ(s["inputs"]["outlay"].get<double>(), std::round((*option)["outlay"].get<double>()));
    EXPECT_DOUBLE_EQ(s["inputs"]["monthly_revenue"].get<double>(), std::round((*option)["monthly_revenue"].get<double>()));
    // The event states money rounded to the nearest hundred and the loss probability to three
    // decimals, while the model keeps full precision. So 12,345 in the model is expected as 12,300
    // here, and 0.4567 as 0.457.
    EXPECT_DOUBLE_EQ(s["outputs"]["npv_p50"].get<double>(),
                     std::round((*option)["npv_p50"].get<double>() / 100) * 100);
    EXPECT_DOUBLE_EQ(s["outputs"]["loss_probability"].get<double>(),
                     std::round((*option)["probability_loss"].get<double>() * 1000) / 1000);
    const double outlay = (*option)["outlay"].get<double>();
    // An option that starts later has spent nothing at month 0, which changes the first chart
    // point expected below.
    const bool starts_now = (*option)["start_month"] == 0;
    const auto& viz = s["visualization"];
    EXPECT_EQ(viz["status"], "ready");
    EXPECT_EQ(viz["spec"], s["visualization_spec"]);
    EXPECT_EQ(s["visualization_spec"]["spec_version"], 1);
    EXPECT_EQ(s["visualization_spec"]["intent"], "graph");
    const auto& data = viz["visualization_data"];
    const auto kind = data["kind"].get<std::string>();
    ASSERT_TRUE(kind == "path_ensemble" || kind == "distribution") << kind;
    if (kind == "path_ensemble") {
      ASSERT_GE(data["series"].size(), 2u);
      EXPECT_EQ(data["series"].back()["role"], "mean");
      EXPECT_EQ(data["series"][0]["points"].size(), 37u);  // months 0..36
      // The path opens at minus the part of the outlay paid upfront, rounded to hundreds. With an
      // outlay of 250,000 and a share of 0.4 that is -100,000.
      EXPECT_DOUBLE_EQ(data["series"][0]["points"][0]["y"].get<double>(),
                       starts_now ? -std::round(outlay * s["variables"]["upfront_share"].get<double>() / 100) * 100 : 0.0);
    } else {
      EXPECT_GE(data["values"].size(), 100u);
    }
    EXPECT_FALSE(data["metrics"].empty());
    // The chart's data binding points at a field of this event's own outputs.
    const auto selector = s["visualization_spec"]["data_binding"]["selector"].get<std::string>();
    // Takes the part after the last dot, so "a.b.npv" gives "npv". Without a dot, rfind returns
    // npos, adding 1 wraps it to 0, and the whole selector is used.
    const auto field = selector.substr(selector.rfind('.') + 1);
    EXPECT_TRUE(s["outputs"].contains(field)) << selector;
  }
}

TEST_F(EngineTest, CompressionGroupsSolutionsIntoSynthesesNamingTheirUnits) {
  auto rec = run(quick());
  const auto aggregated = rec.of_type("connectivity_aggregated");
  // However many rounds were held, the aggregated result is sent once in a quick run.
  ASSERT_EQ(aggregated.size(), 1u);
  const auto& syntheses = aggregated[0]["syntheses"];
  ASSERT_FALSE(syntheses.empty());
  std::set<std::string> unit_names;
  for (const auto& s : rec.of_type("theory_unit_started")) unit_names.insert(s["unit_name"]);
  std::size_t contributors = 0;
  for (const auto& s : syntheses) {
    EXPECT_FALSE(s["content"].get<std::string>().empty());
    for (const auto& u : s["contributing_units"]) {
      EXPECT_TRUE(unit_names.count(u)) << u;
      ++contributors;
    }
  }
  EXPECT_EQ(contributors, unit_names.size());  // every unit lands in exactly one synthesis
  EXPECT_EQ(aggregated[0]["aggregated_count"], syntheses.size());
  for (const auto& r : rec.of_type("round_start")) {
    EXPECT_TRUE(r["round"].is_number_integer());
    EXPECT_TRUE(r["aggregated_count"].is_number_integer());
  }
}

TEST_F(EngineTest, SimilarityThresholdControlsHowFarSolutionsMerge) {
  auto loose = quick();
  // A threshold of 0 admits any pair, and a sufficiency value of 1 is set with it so that merging
  // is not cut short while several conclusions remain.
  loose["similarity_threshold"] = 0.0;
  loose["sufficiency_value"] = 1;
  auto merged = run(loose);
  // With every pair similar enough, each round pairs off as many conclusions as it can.
  for (const auto& r : merged.of_type("round_complete")) {
    EXPECT_FALSE(r["merges"].empty());
    for (const auto& m : r["merges"]) EXPECT_GE(m["similarity"].get<double>(), 0.0);
  }
  const auto units = merged.of_type("theory_unit_started").size();
  // The bound is half the units, rounded up. Five units give (5 + 1) / 2 + 1 = 4, so at most 3
  // syntheses may remain; four units give 3, so at most 2.
  EXPECT_LT(merged.of_type("connectivity_aggregated")[0]["syntheses"].size(), (units + 1) / 2 + 1);

  auto strict = quick();
  strict["similarity_threshold"] = 1.0;
  auto apart = run(strict);
  // At a threshold of 1.0 nothing merges, so each unit keeps a synthesis of its own.
  EXPECT_EQ(apart.of_type("connectivity_aggregated")[0]["syntheses"].size(),
            apart.of_type("theory_unit_started").size());
}

TEST_F(EngineTest, EveryGateVotesOnEveryClaimWithRisksAndASpec) {
  auto rec = run(quick());
  const auto claims = rec.of_type("connectivity_aggregated")[0]["syntheses"].size();
  const auto gates = rec.of_type("practicality_start")[0]["unit_count"].get<std::size_t>();
  ASSERT_GT(gates, 0u);
  const auto complete = rec.of_type("practicality_unit_complete");
  // Each gate judges each claim once: 3 claims and 4 gates must give 12 completions and 12 scores.
  EXPECT_EQ(complete.size(), claims * gates);
  EXPECT_EQ(rec.of_type("feasibility_score").size(), claims * gates);
  for (const auto& v : complete) {
    const int score = v["score"];
    EXPECT_GE(score, 0);
    EXPECT_LE(score, 100);
    const auto verdict = v["verdict"].get<std::string>();
    // With the quick body's threshold of 60, a score of 60 passes, 59 and 50 are conditional, and
    // 49 fails.
    EXPECT_EQ(verdict, score >= 60 ? "pass" : score >= 50 ? "conditional" : "fail");
    EXPECT_FALSE(v["risks"].empty());
    EXPECT_EQ(v["risks"].size(), v["mitigations"].size());
    EXPECT_FALSE(v["justification"].get<std::string>().empty());
    EXPECT_FALSE(v["claim_id"].get<std::string>().empty());
    EXPECT_EQ(v["visualization_spec"]["spec_version"], 1);
    // The chart has to draw the very numbers of the breakdown in the same event, not a second
    // calculation of them.
    EXPECT_EQ(v["visualization_spec"]["graph"]["series"][0]["data"], v["score_breakdown"]);
  }
}

TEST_F(EngineTest, FinalRecordHoldsScoredRecommendationsVisualsAndAudit) {
  auto rec = run(quick());
  const auto& r = rec.result();
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["id"], "an-test");
  // Joins approved and vetoed items in a copy, because the checks below hold for an item wherever
  // the verdict placed it, and the record itself stays unchanged.
  const auto all = [&] {
    json items = r["recommendations"];
    for (const auto& v : r["vetoed_solutions"]) items.push_back(v);
    return items;
  }();
  ASSERT_FALSE(all.empty());
  for (const auto& item : all) {
    EXPECT_FALSE(item["title"].get<std::string>().empty());
    EXPECT_FALSE(item["content"].get<std::string>().empty());
    EXPECT_FALSE(item["reasoning"].get<std::string>().empty());
    EXPECT_TRUE(item["average_feasibility"].is_number());
    EXPECT_TRUE(item["score_available"].get<bool>());
    EXPECT_FALSE(item["feasibility_scores"].empty());
    for (const auto& s : item["feasibility_scores"]) {
      EXPECT_TRUE(s["score"].is_number());
      EXPECT_TRUE(s["risks"].is_array());
      EXPECT_TRUE(s["mitigations"].is_array());
    }
    EXPECT_EQ(item["suggested_actions"].size(), 3u);
    EXPECT_NE(item["content"].get<std::string>().find("| --- | --- |"), std::string::npos);
  }
  std::set<std::string> kinds;
  for (const auto& v : r["response_visuals"]) {
    EXPECT_FALSE(v["data"].empty()) << v["id"];
    kinds.insert(v["type"]);
  }
  // The record may hold more kinds of visual than these; the four listed must be among them.
  for (const char* kind : {"risk_matrix", "cost_composition", "cash_timeline", "feasibility_by_gate"}) {
    EXPECT_TRUE(kinds.count(kind)) << kind;
  }
  const auto& audit = r["audit_trail"];
  auto dynamic = std::find_if(audit.begin(), audit.end(),
                              [](const json& e) { return e["event_type"] == "dynamic_units_created"; });
  ASSERT_NE(dynamic, audit.end());
  EXPECT_TRUE((*dynamic)["details"]["category_distribution"].is_object());
  ASSERT_FALSE((*dynamic)["details"]["category_relevance"].empty());
  EXPECT_TRUE((*dynamic)["details"]["category_relevance"][0]["relevance_score"].is_number());
  // The record's counters are checked against the events themselves, so a unit or round that is
  // counted but not announced, or the reverse, fails here.
  EXPECT_EQ(r["theory_units_created"], rec.of_type("theory_unit_started").size());
  EXPECT_GT(r["budget_usage"]["llm_calls"].get<int>(), 0);
  EXPECT_EQ(r["total_tokens"], r["budget_usage"]["total_tokens"]);
  EXPECT_EQ(r["debate_rounds"], rec.of_type("round_start").size());
  EXPECT_NE(r["final_output"].get<std::string>().find("## Recommendations"), std::string::npos);
}

TEST_F(EngineTest, SameRequestGivesTheSameRunAndADifferentBriefAnother) {
  auto a = run(quick());
  auto b = run(quick());
  ASSERT_EQ(a.events.size(), b.events.size());
  // Events are compared whole, with nothing removed, so they must not carry measured times or
  // anything else that varies between runs. Only the record gets that allowance.
  for (std::size_t i = 0; i < a.events.size(); ++i) EXPECT_EQ(a.events[i], b.events[i]) << i;
  EXPECT_EQ(without_timing(a.result()), without_timing(b.result()));

  auto c = run(quick("Should we raise our subscription prices by 12% next quarter?"));
  EXPECT_NE(without_timing(a.result())["recommendations"], without_timing(c.result())["recommendations"]);
}

TEST_F(EngineTest, DeepRunWithAnUnreachableThresholdRepairsThenVetoesUntilRestartsRunOut) {
  auto rec = run(deep(100));
  const auto& r = rec.result();
  ASSERT_EQ(rec.of_type("veto").size(), 2u);
  EXPECT_EQ(rec.of_type("veto")[0]["restart_number"], 1);
  EXPECT_EQ(rec.of_type("veto")[1]["restart_number"], 2);
  // The first pass plus one for each of the two restarts makes three. Every pass fails at a
  // threshold of 100 and so enters the repair phase; the third failure finds no restart left and
  // ends the run.
  EXPECT_EQ(rec.of_type("initial_solutions_start").size(), 3u);
  EXPECT_EQ(rec.of_type("repair_phase_start").size(), 3u);
  EXPECT_FALSE(rec.of_type("monitor_aggregating").empty());
  // Each failing claim is revised at most max_repair_iterations times per pass.
  std::map<std::string, int> repairs;
  // Counts by claim_id over the whole stream, so the bound also needs ids that differ between
  // passes. An id used again after a restart would add up its repairs from both.
  for (const auto& e : rec.of_type("repair_start")) ++repairs[e["claim_id"]];
  for (const auto& [claim, n] : repairs) EXPECT_LE(n, 2) << claim;
  EXPECT_EQ(r["termination_reason"], "global_restart_exhausted");
  EXPECT_EQ(r["veto_restarts"], 2);
  EXPECT_TRUE(r["recommendations"].empty());
  ASSERT_FALSE(r["vetoed_solutions"].empty());
  EXPECT_EQ(r["overall_verdict"], "NO-GO");
  EXPECT_GT(r["repair_stats"]["total_repair_iterations"].get<int>(), 0);
  // Started events of all three passes are in the stream, so the record's count must include the
  // units of the vetoed passes too.
  EXPECT_EQ(r["theory_units_created"], rec.of_type("theory_unit_started").size());
}

TEST_F(EngineTest, DeepRunWithAnEasyThresholdApprovesWithoutRepairs) {
  // A low threshold alone does not approve an option that the model shows losing money, so this
  // test needs the brief with the higher revenue.
  auto rec = run(deep(1, kProfitableBrief));
  const auto& r = rec.result();
  EXPECT_TRUE(rec.of_type("veto").empty());
  EXPECT_TRUE(rec.of_type("repair_phase_start").empty());
  ASSERT_FALSE(r["recommendations"].empty());
  for (const auto& item : r["recommendations"]) EXPECT_EQ(item["status"], "approved");
  EXPECT_EQ(r["termination_reason"], "sufficiency_reached");
  EXPECT_EQ(r["mode_used"], "full");
}

// Gates that would pass anything do not make a plan the model shows losing money a GO: it is
// held back, and with every option held the run ends in a NO-GO.
TEST_F(EngineTest, AnEasyThresholdDoesNotApproveWhatTheModelShowsLosingMoney) {
  // Sales of $5,000 at a 10% margin leave $500 a month, which would need 1,000 months to cover
  // $500,000. The threshold of 1 leaves the model as the reason for holding an option back.
  auto rec = run(deep(1, "Should we open a shop for $500,000? We expect sales of $5,000 a month at a 10% margin."));
  const auto& r = rec.result();
  for (const auto& option : r["financial_model"]["options"]) {
    EXPECT_GT(option["probability_loss"].get<double>(), 0.5) << option["title"];
  }
  for (const auto& key : {"recommendations", "vetoed_solutions"}) {
    for (const auto& item : r[key]) {
      EXPECT_NE(item["status"], "approved") << item["title"];
      // An item may leave its verdict empty, but it must not read as any kind of GO.
      EXPECT_TRUE(item["verdict"] == "NO-GO" || item["verdict"] == "") << item["verdict"];
    }
  }
  EXPECT_EQ(r["overall_verdict"], "NO-GO");
  EXPECT_NE(r["final_output"].get<std::string>().find("chance of a negative net present value"), std::string::npos);
}

TEST_F(EngineTest, RepairsLiftScoresWhenTheRulesRewardTheRevision) {
  // The threshold has to lie above some of the first scores, or no repair would start and the
  // check for iterations below would fail.
  auto body = deep(82);
  body["revision_strength"] = 1.0;
  auto rec = run(body);
  const auto iterations = rec.of_type("repair_iteration");
  ASSERT_FALSE(iterations.empty());
  bool improved = false;
  for (const auto& it : iterations) {
    // One iteration that raises its score is enough; the others may leave theirs level.
    improved = improved || it["score_after"].get<double>() > it["score_before"].get<double>();
  }
  EXPECT_TRUE(improved);
}

TEST_F(EngineTest, BudgetOfModelCallsEndsTheRunEarlyWithUnvalidatedResults) {
  auto body = quick();
  // Four calls are too few to finish validation, so whatever is recommended has to be marked as
  // unscored.
  body["max_total_llm_calls"] = 4;
  auto rec = run(body);
  const auto& r = rec.result();
  EXPECT_EQ(r["termination_reason"], "budget_exhausted");
  EXPECT_LE(r["budget_usage"]["llm_calls"].get<int>(), 4);
  for (const auto& item : r["recommendations"]) {
    EXPECT_FALSE(item["score_available"].get<bool>());
    EXPECT_TRUE(item["status"] == "provisional" || item["status"] == "validation_incomplete") << item["status"];
  }
  EXPECT_EQ(rec.events.back()["type"], "termination");
}

TEST_F(EngineTest, ARunWhoseListenerLeavesStillFinishesItsRecord) {
  auto rec = run(quick(), 5);
  // Had the engine emitted once more after being told that nobody listens, the count would be 6.
  EXPECT_EQ(rec.events.size(), 5u);
  ASSERT_TRUE(rec.result().is_object());
  EXPECT_FALSE(rec.result()["recommendations"].empty());
  auto full = run(quick());
  // The record must not depend on who listened. It includes modelled_duration_ms, which therefore
  // has to cover the whole run even though the pauses stopped early.
  EXPECT_EQ(without_timing(rec.result()), without_timing(full.result()));
  EXPECT_LT(rec.paused_ms, 3000);
}

TEST_F(EngineTest, RealisticPacingOfAQuickRunIsAboutHalfAMinute) {
  auto rec = run(quick());
  EXPECT_GT(rec.paused_ms, 20'000);
  EXPECT_LT(rec.paused_ms, 45'000);
  // The modelled duration is the exact sum of the waits requested, so any new pause in the engine
  // must be counted in it as well.
  EXPECT_EQ(rec.result()["modelled_duration_ms"], rec.paused_ms);
}

TEST_F(EngineTest, HandPickedTheoryAgentsAreTheUnitsInTheirOrder) {
  auto body = quick();
  // Clears the density set by the quick body, so that the hand-picked ids alone decide the units.
  body["theory_network_density"] = nullptr;
  // The order is that of the request. The unknown id is dropped without failing the run because
  // others match; a list in which no id matches is refused, as the catalogue test shows.
  body["enabled_theory_agent_ids"] = {"agent-real-options", "agent-five-forces", "agent-unknown"};
  auto rec = run(body);
  const auto started = rec.of_type("theory_unit_started");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0]["agent_id"], "agent-real-options");
  EXPECT_EQ(started[1]["agent_id"], "agent-five-forces");
}

TEST_F(EngineTest, HandPickedPracticalityAgentsAreTheOnlyGates) {
  auto body = quick();
  body["enabled_practicality_agent_ids"] = {"agent-budget-realism"};
  auto rec = run(body);
  EXPECT_EQ(rec.of_type("practicality_start")[0]["unit_count"], 1);
  for (const auto& v : rec.of_type("practicality_unit_complete")) EXPECT_EQ(v["agent_id"], "agent-budget-realism");
}

TEST_F(EngineTest, QuickRunWithoutPracticalityAgentsIsLeftUnvalidated) {
  std::vector<EngineAgent> theory_only;
  for (auto& a : published_agents(store_.db())) {
    if (a.network_type == "theory") theory_only.push_back(a);
  }
  // SIZE_MAX repeats the default listener limit, only to reach the agents argument after it.
  auto rec = run(quick(), SIZE_MAX, theory_only);
  EXPECT_TRUE(rec.of_type("pass_to_practicality").empty());
  ASSERT_FALSE(rec.result()["recommendations"].empty());
  // Without gates the recommendations are kept rather than dropped, but each is provisional, has
  // no score and says why in its message.
  for (const auto& item : rec.result()["recommendations"]) {
    EXPECT_EQ(item["status"], "provisional");
    EXPECT_FALSE(item["score_available"].get<bool>());
    EXPECT_FALSE(item["validation_message"].get<std::string>().empty());
  }
}

TEST_F(EngineTest, CatalogueChecksRefuseRunsTheCatalogueCannotServe) {
  const auto agents = published_agents(store_.db());
  std::vector<EngineAgent> theory_only, practicality_only;
  for (const auto& a : agents) (a.network_type == "theory" ? theory_only : practicality_only).push_back(a);
  // Every body in the table must parse as a valid request, since std::get throws on a refusal.
  // What is tested is the catalogue check that comes after parsing.
  auto params = [](json body) { return std::get<AnalysisParams>(parse_analysis_request(body)); };
  struct Case {
    const char* name;
    json body;
    // Points at the local vectors above, which outlive the table.
    const std::vector<EngineAgent>* agents;
    const char* code;  // empty: accepted
  };
  // Names no analysis mode. The table relies on the default accepting a catalogue without
  // practicality agents, which full mode refuses.
  const json base = {{"problem_statement", "x"}};
  std::vector<Case> cases = {
      {"automatic without theory", base, &practicality_only, "no_theory_agents"},
      {"automatic with theory", base, &agents, ""},
      {"deep without practicality", {{"problem_statement", "x"}, {"analysis_mode", "full"}}, &theory_only,
       "no_practicality_agents"},
      {"quick without practicality", base, &theory_only, ""},
      {"unknown theory ids", {{"problem_statement", "x"}, {"enabled_theory_agent_ids", {"nope"}}}, &agents,
       "unknown_theory_agents"},
      {"practicality id picked as theory",
       {{"problem_statement", "x"}, {"enabled_theory_agent_ids", {"agent-budget-realism"}}}, &agents,
       "unknown_theory_agents"},
      {"unknown practicality ids",
       {{"problem_statement", "x"}, {"enabled_practicality_agent_ids", {"nope"}}}, &agents,
       "unknown_practicality_agents"},
  };
  for (const auto& c : cases) {
    auto refusal = check_catalogue(params(c.body), *c.agents);
    if (std::string(c.code).empty()) {
      EXPECT_FALSE(refusal) << c.name;
    } else {
      ASSERT_TRUE(refusal) << c.name;
      EXPECT_EQ(refusal->error_code, c.code) << c.name;
      EXPECT_FALSE(refusal->detail.empty());
      EXPECT_FALSE(refusal->message.empty());
      EXPECT_FALSE(refusal->stage.empty());
    }
  }
}

// The report reads the overall verdict from the response text with these rules, in order; the
// text the engine writes must read as the verdict the engine reached.
std::string dashboard_verdict(const std::string& text) {
  const auto icase = std::regex::icase;
  // The order of the rules matters because the phrases contain one another: "Conditional GO" and
  // "NO-GO" both hold a separate word "go" and would read as GO if that rule came first. One match
  // anywhere decides, so a stray "proceed" together with "unless" turns the whole text into a
  // Conditional GO.
  if (std::regex_search(text, std::regex(R"(\bconditional\s+(?:go|proceed)\b)", icase)) ||
      (std::regex_search(text, std::regex(R"(\bproceed\b)", icase)) &&
       std::regex_search(text, std::regex(R"(\b(?:contingent|unless|only if|subject to)\b)", icase)))) {
    return "Conditional GO";
  }
  if (std::regex_search(text, std::regex(R"(\bno[-\s]?go\b|\bdo not proceed\b|\bwalk away\b)", icase))) {
    return "NO-GO";
  }
  if (std::regex_search(text, std::regex(R"(\bgo\b|\bproceed\b)", icase))) return "GO";
  // Reached only when the text has neither "go" nor "proceed" as a word, so a text advising to
  // defer must avoid both.
  if (std::regex_search(text, std::regex(R"(\bhold\b|\bdefer\b|\bwait\b)", icase))) return "DEFER";
  return "";
}

// The response text the client composes from the structured result.
std::string composed_text(const json& result) {
  std::vector<std::string> blocks;
  for (const auto& [heading, key] : {std::pair{"Recommendations", "recommendations"},
                                     std::pair{"Vetoed Solutions", "vetoed_solutions"}}) {
    // An empty list adds no heading, so the word "Vetoed" does not appear in a result without
    // vetoes.
    if (result[key].empty()) continue;
    blocks.push_back(std::string("## ") + heading);
    for (const auto& item : result[key]) {
      std::string block = "### " + item["title"].get<std::string>() + "\n\n" + item["content"].get<std::string>() +
                          "\n\nReasoning: " + item["reasoning"].get<std::string>();
      block += "\n\nNext steps:";
      for (const auto& a : item["suggested_actions"]) block += "\n- " + a["description"].get<std::string>();
      blocks.push_back(block);
    }
  }
  std::string out;
  // Puts a blank line between blocks but none before the first.
  for (const auto& b : blocks) out += (out.empty() ? "" : "\n\n") + b;
  return out;
}

TEST_F(EngineTest, ResponseTextReadsAsTheVerdictTheEngineReached) {
  struct Case {
    const char* name;
    json body;
  };
  auto quick_with = [&](double threshold) {
    auto b = quick();
    b["feasibility_threshold"] = threshold;
    return b;
  };
  auto budgeted = quick();
  budgeted["max_total_llm_calls"] = 4;
  // The cases vary the threshold, the mode and the call budget so that the engine reaches
  // different verdicts from the same brief.
  const std::vector<Case> cases = {{"easy quick", quick_with(1)},
                                   {"default quick", quick()},
                                   {"hard quick", quick_with(95)},
                                   {"deep vetoed", deep(100)},
                                   {"deep approved", deep(1)},
                                   {"budget cut", budgeted}};
  std::set<std::string> verdicts;
  for (const auto& c : cases) {
    auto rec = run(c.body);
    const auto& r = rec.result();
    const auto verdict = r["overall_verdict"].get<std::string>();
    verdicts.insert(verdict);
    EXPECT_EQ(dashboard_verdict(composed_text(r)), verdict) << c.name;
    // The record's own text and the one composed from its parts are worded separately, so each has
    // to lead to the same verdict under the rules.
    EXPECT_EQ(dashboard_verdict(r["final_output"]), verdict) << c.name;
  }
  // Guards the test itself: if every case ended in the same verdict, the comparisons above would
  // prove little.
  EXPECT_GE(verdicts.size(), 3u);
}

TEST_F(EngineTest, TextsAvoidTheReportsPipelineBoilerplate) {
  auto rec = run(deep(85));
  // The last alternative rejects scores written as "72/100" or "72 / 100". Matching ignores case.
  const std::regex boilerplate(
      R"(domain\s*&\s*accounting\s*gate|dynamic-unit-\d+|phantom-subject|empty payload|no recommendation was provided|review explicitly before acting|score unavailable|validation did not complete|practicality verdict:\s*(?:fail|conditional|pass)|criticality calibration|percentile of comparables|caution threshold|\b\d{1,3}\s*/\s*100\b)",
      std::regex::icase);
  for (const auto& e : rec.events) {
    // Searches the whole serialized event, so ids and field names are covered as well as prose.
    // The failure message is cut to 300 characters because an event can be long.
    EXPECT_FALSE(std::regex_search(e.dump(), boilerplate)) << e.dump().substr(0, 300);
  }
  EXPECT_FALSE(std::regex_search(rec.result().dump(), boilerplate));
}

}  // namespace
}  // namespace sagewell::engine
