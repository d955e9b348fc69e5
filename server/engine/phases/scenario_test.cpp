// Runs of the engine under forced cases, the long run and the pacing a client's overlays need,
// timed on a modelled clock that only the engine's pauses advance.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "config/settings.h"
#include "engine/catalogue_source.h"
#include "engine/engine.h"
#include "engine/phases/pace.h"
#include "engine/test_store.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// Revenue enough that the model holds no option back: the forced cases alone steer the votes.
const char* kBrief =
    "Should we open a second bakery location in Lyon for $250,000? Our current shop has "
    "annual revenue of $1.2M at an 18% margin, and we expect 6% growth over 36 months.";

struct Timed {
  json event;
  std::int64_t at = 0;  // modelled milliseconds when it was sent
};

// Everything one run sent, in the order sent, with the clock as its pauses left it. The hooks set
// up in ScenarioTest::run write into it while the engine works.
struct RunLog {
  std::vector<Timed> events;
  json result;
  std::int64_t clock = 0;

  std::vector<json> of_type(const std::string& type) const {
    std::vector<json> out;
    for (const auto& t : events) {
      if (t.event["type"] == type) out.push_back(t.event);
    }
    return out;
  }
  // Index of the first event of `type` at or after `from`; events.size() when none.
  std::size_t find(const std::string& type, std::size_t from = 0) const {
    for (std::size_t i = from; i < events.size(); ++i) {
      if (events[i].event["type"] == type) return i;
    }
    return events.size();
  }
};

class ScenarioTest : public ::testing::Test {
 protected:
  // Runs the engine on a request body against the seeded store. The seed comes from the body, so
  // tests that send the same request start from the same seed.
  RunLog run(json body, Scenario scenario = {}) {
    auto parsed = parse_analysis_request(body);
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value; if parsing
    // failed, the std::get below would throw.
    EXPECT_TRUE(std::holds_alternative<AnalysisParams>(parsed));
    RunLog out;
    EngineRun engine_run;
    engine_run.analysis_id = "an-scenario";
    engine_run.seed = seed_for_request(body);
    engine_run.params = std::get<AnalysisParams>(parsed);
    engine_run.agents = published_agents(store_.db());
    engine_run.created_at = 1'700'000'000;
    engine_run.scenario = scenario;
    EngineHooks hooks;
    hooks.search = document_search(store_.db());
    // The hooks hold a reference to the local log, so they must not be called once this function
    // has returned.
    hooks.emit = [&out](const json& e) {
      out.events.push_back({e, out.clock});
      // Returning true keeps the run listening; a false would end the events and the pauses, and
      // with them the clock.
      return true;
    };
    // The context sends an event before it pauses for it, so a stamp holds the pauses made before
    // the event and not its own.
    hooks.pause = [&out](int ms) { out.clock += ms; };
    hooks.clock_ms = [&out] { return out.clock; };
    auto outcome = run_analysis(engine_run, hooks);
    // The dump is evaluated only when the check fails, which is when there is an error to read.
    EXPECT_FALSE(outcome.error) << outcome.error->dump();
    out.result = outcome.result;
    return out;
  }

  // The two restarts and two repair rounds leave room for a forced veto followed by a repaired
  // pass; a test varies only the mode and the threshold.
  static json request(const std::string& mode, double threshold = 60) {
    return {{"problem_statement", kBrief},
            {"analysis_mode", mode},
            {"effort_level", "medium"},
            {"feasibility_threshold", threshold},
            {"max_repair_iterations", 2},
            {"max_veto_restarts", 2},
            {"theory_network_density", 12000}};
  }

  testing::SeededStore store_;
};

TEST_F(ScenarioTest, EveryGateResultCarriesItsListsAndJustification) {
  const auto r = run(request("full", 80));
  std::size_t results = 0;
  for (const auto& type : {"practicality_unit_complete", "feasibility_score"}) {
    for (const auto& e : r.of_type(type)) {
      ++results;
      for (const auto& list : {"risks", "challenges", "mitigations"}) {
        ASSERT_TRUE(e[list].is_array()) << type << " " << list;
        EXPECT_FALSE(e[list].empty()) << type << " " << list << " of " << e["unit_id"];
      }
      EXPECT_FALSE(e.value("justification", "").empty()) << type;
      EXPECT_TRUE(e["score"].is_number()) << type;
    }
  }
  // Without this count the loops above would pass on a run that sent neither event.
  EXPECT_GT(results, 0u);
  // The score event repeats what the complete event said, so a client that folds both in
  // order keeps the lists.
  const auto completes = r.of_type("practicality_unit_complete");
  const auto scores = r.of_type("feasibility_score");
  // The pairs below are matched by index, so the test stops here when the counts differ.
  ASSERT_EQ(completes.size(), scores.size());
  for (std::size_t i = 0; i < completes.size(); ++i) {
    EXPECT_EQ(completes[i]["risks"], scores[i]["risks"]);
    EXPECT_EQ(completes[i]["justification"], scores[i]["justification"]);
  }
}

TEST_F(ScenarioTest, ForcedCasesGiveAVetoThenARepairedApprovalNineGatesAndAPlainSimulation) {
  Scenario forced;
  // All four cases are forced in one run, so they must also work together: the veto takes the
  // first pass and the repair the one after it.
  forced.veto = forced.repair = forced.plain_simulation = forced.nine_gates = true;
  const auto r = run(request("full", 60), forced);

  const auto vetoes = r.of_type("veto");
  ASSERT_EQ(vetoes.size(), 1u);
  EXPECT_EQ(vetoes[0]["restart_number"], 1);
  // Events before this index belong to the vetoed pass, those after it to the restart.
  const auto veto_at = r.find("veto");
  // Nothing in the vetoed pass reached the threshold, and the forced part says so.
  for (std::size_t i = 0; i < veto_at; ++i) {
    const auto& e = r.events[i].event;
    if (e["type"] != "practicality_unit_complete") continue;
    EXPECT_LT(e["score"].get<int>(), 60);
    EXPECT_NE(e["justification"].get<std::string>().find("review setting"), std::string::npos);
  }
  // The second pass repairs its first claim up to the threshold and is approved.
  EXPECT_LT(r.find("repair_phase_start", veto_at), r.events.size());
  EXPECT_EQ(r.result["termination_reason"], "completed_with_repairs");
  ASSERT_FALSE(r.result["recommendations"].empty());
  EXPECT_EQ(r.result["recommendations"][0]["status"], "approved");

  // Nine gates with nine names, announced and voting.
  const auto selected = r.of_type("practicality_units_selected");
  ASSERT_FALSE(selected.empty());
  // The last announcement is taken, in case the gates are announced more than once.
  EXPECT_EQ(selected.back()["selected_agent_ids"].size(), 9u);
  // Gates vote on several claims and in two passes; the sets fold those repeats, so their sizes
  // count distinct gates.
  std::set<std::string> ids, names;
  for (const auto& e : r.of_type("practicality_unit_complete")) {
    ids.insert(e["unit_id"]);
    names.insert(e["unit_name"]);
  }
  // Ids and names are checked apart because widen_plan changes both: a first copy gets "-2" on its
  // id and "(second review)" on its name.
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_EQ(names.size(), 9u);

  // Each of the two passes has one simulation without a visualization beside drawn ones.
  std::size_t plain = 0, drawn = 0;
  // Either key makes a simulation count as drawn, since run_theory_units removes both from the
  // plain unit.
  for (const auto& e : r.of_type("theory_unit_simulation")) {
    (e.contains("visualization") || e.contains("visualization_spec") ? drawn : plain) += 1;
  }
  EXPECT_EQ(plain, 2u);
  // Only a lower bound fits: at this mode and effort a pass draws one or two, depending on how
  // many of its lenses are quantitative.
  EXPECT_GE(drawn, 2u);
}

TEST_F(ScenarioTest, PacingLeavesRoomForTheRestartAndHandOverOverlays) {
  Scenario forced;
  forced.veto = true;
  for (const auto& mode : {"full", "simple"}) {
    const auto r = run(request(mode, 60), forced);
    const auto veto_at = r.find("veto");
    // The mode is a C string here, so it is wrapped to compare the text and not the pointers.
    if (std::string(mode) == "full") {
      ASSERT_LT(veto_at + 1, r.events.size());
      // Both stamps are taken at sending, so the difference is the sum of the pauses made between
      // the two events.
      EXPECT_GE(r.events[veto_at + 1].at - r.events[veto_at].at, 4000) << "veto to the next pass";
    } else {
      // The veto is forced in this mode as well, so its absence shows that the mode outweighs the
      // forced case.
      EXPECT_EQ(veto_at, r.events.size()) << "a Quick run is never vetoed";
    }
    // Later starts overwrite earlier ones, which leaves the final pass; the initial value marks
    // that none was seen.
    std::size_t last_start = r.events.size();
    for (std::size_t i = 0; i < r.events.size(); ++i) {
      if (r.events[i].event["type"] == "practicality_start") last_start = i;
    }
    ASSERT_LT(last_start, r.events.size()) << mode;
    // The run ends (its last event, then the record) at least 4.5 s after the gates started.
    EXPECT_GE(r.clock - r.events[last_start].at, 4500) << mode;
    // This is checked beside the clock because a pause after the last event moves the clock but
    // not that event's stamp.
    EXPECT_GE(r.events.back().at - r.events[last_start].at, 4500) << mode;
  }
}

TEST_F(ScenarioTest, LongRunStreamsAboutFiftyThousandEventsMostlyThinkingOverTwentyFourUnits) {
  Scenario load;
  load.long_run_events = 50'000;
  const auto r = run(request("simple", 60), load);
  // The band is five percent either side of 50,000, as whole shares per unit and the other events
  // of the run keep the total from being exact.
  EXPECT_GT(r.events.size(), 47'500u);
  EXPECT_LT(r.events.size(), 52'500u);
  std::set<std::string> units;
  for (const auto& e : r.of_type("theory_unit_started")) units.insert(e["unit_id"]);
  EXPECT_EQ(units.size(), kLongRunUnits);
  const double deltas = static_cast<double>(r.of_type("theory_unit_thinking_delta").size());
  // Each of the 24 units gets 50,000 / 24 = 2083 steps, of which 2083 * 4 / 5 = 1666 are deltas:
  // 39,984 in all, a ratio near 0.8.
  EXPECT_GT(deltas / static_cast<double>(r.events.size()), 0.75);
  EXPECT_LT(deltas / static_cast<double>(r.events.size()), 0.85);
  EXPECT_FALSE(r.result["recommendations"].empty());
}

TEST(EventRate, WaitsUntilEachEventIsDue) {
  struct Case {
    std::int64_t now;
    std::size_t sent;
    int rate;
    std::int64_t wait;
  };
  for (const auto& c : std::vector<Case>{{1000, 0, 2000, 0},       // the first event at once
                                         {1000, 2000, 2000, 1000},  // 2000 events take a second
                                         {1600, 2000, 2000, 400},
                                         {2500, 2000, 2000, 0},     // behind: no wait
                                         {1000, 5, 0, 0}}) {        // no rate: no wait
    // The stream starts at 1000 in each case. After 2000 events at 2000 a second the next is due
    // at 2000, so at 1600 the wait is 400, and at 2500 it is zero, not negative.
    EXPECT_EQ(pace::rate_wait_ms(1000, c.now, c.sent, c.rate), c.wait) << c.now << " " << c.sent;
  }
}

TEST(ScenarioSettings, ForcedCasesLongRunAndRateAreReadAndChecked) {
  // This lookup finds nothing, so the arguments alone tell the cases apart.
  const auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  // The blank before "repair" is deliberate input: the list must be read with spaces after its
  // commas.
  auto parsed = parse_settings({"--force", "veto, repair,plain-simulation,nine-gates", "--long-run", "50000",
                                "--event-rate", "2000"},
                               none);
  // The settings are dereferenced next, so a refusal has to stop the test here.
  ASSERT_TRUE(parsed.settings) << parsed.error;
  const auto& s = parsed.settings->scenario;
  EXPECT_TRUE(s.veto && s.repair && s.plain_simulation && s.nine_gates);
  EXPECT_EQ(s.long_run_events, 50'000u);
  EXPECT_EQ(parsed.settings->event_rate, 2000);
  EXPECT_FALSE(parse_settings({}, none).settings->scenario.any());
  EXPECT_FALSE(parse_settings({"--force", "none"}, none).settings->scenario.any());
  // One unknown name refuses the whole list even beside a good one, and a long run of 10 is
  // refused although it is a number.
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--force", "veto,explode"},
                                                               {"--long-run", "10"},
                                                               {"--long-run", "many"},
                                                               {"--event-rate", "-1"}}) {
    const auto refused = parse_settings(bad, none);
    EXPECT_FALSE(refused.settings) << bad[0] << " " << bad[1];
    EXPECT_FALSE(refused.error.empty());
  }
}

}  // namespace
}  // namespace sagewell::engine
