#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <typeinfo>

#include "engine/brief.h"
#include "engine/budget.h"
#include "engine/compression.h"
#include "engine/final_record.h"
#include "engine/lens.h"
#include "engine/practicality.h"
#include "engine/random.h"
#include "engine/run_state.h"
#include "engine/simulation.h"
#include "engine/simulation_view.h"
#include "engine/text.h"
#include "engine/writer.h"
#include "store/catalogue.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// Realistic durations of each step, in milliseconds. A Quick run at medium effort adds up to
// about half a minute.
namespace pace {
constexpr int debate_start = 600;
constexpr int units_created = 400;
constexpr int solutions_start = 500;
constexpr int unit_started = 250;
constexpr int reference = 180;
constexpr int delta = 40;
constexpr int simulation = 1500;
constexpr int unit_complete = 200;
constexpr int round_start = 500;
constexpr int aggregating = 900;
constexpr int round_complete = 300;
constexpr int monitor = 600;
constexpr int aggregated = 500;
constexpr int handover = 1200;
constexpr int practicality_start = 800;
constexpr int vote_started = 250;
constexpr int vote_complete = 500;
constexpr int repair_phase = 600;
constexpr int repair_start = 700;
constexpr int repair_iteration = 300;
constexpr int veto = 2500;
constexpr int termination = 300;
}  // namespace pace

constexpr std::size_t kMaxReferences = 6;

double round1(double v) { return std::round(v * 10.0) / 10.0; }


// Words of a text spread over small deltas of one to four words, keeping every character, so
// that the deltas joined give the text back.
std::vector<std::string> split_deltas(const std::string& text, Rng& rng) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t want = 1 + rng.below(4);
    std::size_t j = i, words_taken = 0;
    while (j < text.size() && words_taken < want) {
      while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
      while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
      ++words_taken;
    }
    // Keep the following blank with this piece so the next one starts on a word.
    while (j < text.size() && text[j] == ' ') ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}


class Runner {
 public:
  Runner(const EngineRun& run, const EngineHooks& hooks)
      : run_(run), p_(run.params), hooks_(hooks), rng_(run.seed),
        started_ms_(hooks.clock_ms()), budget_(run.params, started_ms_) {}

  EngineOutcome execute() {
    try {
      return EngineOutcome{run_all(), std::nullopt};
    } catch (const std::exception& e) {
      return EngineOutcome{nullptr, failure(std::string("exception:") + exception_name(e), e.what())};
    }
  }

 private:
  // ----- plumbing -----

  json event(const std::string& type, json fields = json::object()) const {
    json e = {{"type", type}, {"analysis_id", run_.analysis_id}};
    e.update(fields);
    return e;
  }

  void emit(const std::string& type, json fields, int realistic_ms) {
    if (listening_) {
      listening_ = hooks_.emit(event(type, std::move(fields)));
      if (listening_ && realistic_ms > 0) hooks_.pause(realistic_ms);
    }
    modelled_ms_ += realistic_ms;
  }

  std::int64_t now() const { return hooks_.clock_ms(); }

  void audit(const std::string& type, const std::string& agent_id, std::int64_t input,
             std::int64_t output, int latency, json details = json::object()) {
    json entry = {{"event_type", type}, {"input_tokens", input}, {"output_tokens", output},
                  {"latency_ms", latency}, {"details", std::move(details)}};
    if (!agent_id.empty()) entry["agent_id"] = agent_id;
    audit_.push_back(std::move(entry));
  }

  static std::string exception_name(const std::exception& e) {
    if (dynamic_cast<const std::out_of_range*>(&e)) return "OutOfRange";
    if (dynamic_cast<const std::invalid_argument*>(&e)) return "InvalidArgument";
    if (dynamic_cast<const json::exception*>(&e)) return "JsonError";
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "OutOfMemory";
    if (dynamic_cast<const std::runtime_error*>(&e)) return "RuntimeError";
    return "Exception";
  }

  json failure(const std::string& code, const std::string& detail) const {
    return {{"error_code", code},
            {"detail", detail},
            {"message", "The analysis failed during " + stage_ + "."},
            {"stage", stage_},
            {"status_code", 500}};
  }

  json unit_identity(const TheoryUnitPlan& u) const {
    return {{"unit_id", u.unit_id},
            {"agent_id", u.agent.id},
            {"agent_name", u.agent.name},
            {"unit_name", u.agent.name}};
  }

  // ----- the run -----

  json run_all() {
    stage_ = "planning";
    brief_ = profile_brief(p_.problem_statement, p_.context_texts);
    words_ = vocabulary_for(brief_);
    plan_ = make_plan(p_, run_.agents, brief_, hooks_.search);
    announce();
    int restarts = 0;
    Pass pass;
    for (;;) {
      pass = Pass{};
      theory_pass(pass, restarts);
      compression_pass(pass, restarts);
      practicality_pass(pass);
      if (p_.full_mode()) repair_pass(pass);
      const bool any_approved = std::any_of(pass.claims.begin(), pass.claims.end(),
                                            [&](const Claim& c) { return approved(c); });
      if (!p_.full_mode() || any_approved || budget_.exhausted() || pass.claims.empty() ||
          restarts >= p_.max_veto_restarts) {
        restarts_exhausted_ = p_.full_mode() && !any_approved && !pass.claims.empty() &&
                              !budget_.exhausted() && restarts >= p_.max_veto_restarts;
        break;
      }
      ++restarts;
      veto(pass, restarts);
    }
    veto_restarts_ = restarts;
    stage_ = "finalizing";
    return finish(pass);
  }

  void announce() {
    const auto categories = [&] {
      std::set<std::string> names;
      for (const auto& u : plan_.theory) names.insert(category_of(u));
      return names.size();
    }();
    emit("debate_start",
         {{"mode", p_.analysis_mode},
          {"effort_level", p_.effort_level},
          {"unit_count", plan_.theory.size()},
          {"practicality_unit_count", plan_.practicality.size()},
          {"message", "Debate opened — " + std::to_string(plan_.theory.size()) + " theory units across " +
                          std::to_string(categories) + " categories"}},
         pace::debate_start);
    audit("debate_start", "", 0, 0, pace::debate_start,
          {{"mode", p_.analysis_mode}, {"effort_level", p_.effort_level}});

    json units = json::array();
    json distribution = json::object();
    for (const auto& u : plan_.theory) {
      units.push_back({{"unit_id", u.unit_id},
                       {"agent_id", u.agent.id},
                       {"agent_name", u.agent.name},
                       {"category", category_of(u)},
                       {"framework", u.agent.framework},
                       {"relevance", u.relevance}});
      distribution[category_of(u)].push_back(u.agent.name);
    }
    json relevance = json::array();
    for (const auto& c : plan_.category_relevance) {
      relevance.push_back({{"name", c.name}, {"relevance_score", c.relevance}});
    }
    emit("units_created",
         {{"units", units}, {"category_distribution", distribution}, {"category_relevance", relevance}},
         pace::units_created);
    json details = {{"category_distribution", distribution},
                    {"category_relevance", relevance},
                    {"selection_mode", plan_.selection_mode},
                    {"unit_count", plan_.theory.size()}};
    if (p_.theory_network_density) details["theory_network_density"] = *p_.theory_network_density;
    audit("dynamic_units_created", "", 0, 0, pace::units_created, details);
  }

  static std::string category_of(const TheoryUnitPlan& u) {
    return u.agent.category_name.empty() ? "General" : u.agent.category_name;
  }

  // ----- theory network -----

  Stance choose_stance(const Lens& lens, int restarts, Rng& rng) const {
    std::array<double, kStanceCount> w = lens.stance_weight;
    // After a veto the network leans to commitments that can be scaled back.
    const double shift = 1.0 + 0.6 * restarts;
    w[0] /= shift;
    w[1] *= shift;
    w[2] *= shift;
    w[4] *= 1.0 + 0.3 * restarts;
    double total = 0;
    for (double v : w) total += v;
    double roll = rng.uniform() * total;
    for (std::size_t i = 0; i < kStanceCount; ++i) {
      roll -= w[i];
      if (roll < 0) return kStances[i];
    }
    return kStances[kStanceCount - 1];
  }

  std::vector<Chunk> read_knowledge(const TheoryUnitPlan& u, std::size_t unit_count) {
    std::vector<Chunk> out;
    if (!hooks_.search || u.agent.knowledge_base_ids.empty()) return out;
    auto terms = brief_.keywords;
    if (terms.size() > 8) terms.resize(8);
    for (const auto& w : brief_.context_keywords) {
      if (terms.size() < 11) terms.push_back(w);
    }
    auto hits = terms.empty() ? std::vector<DocumentHit>{}
                              : hooks_.search(terms, u.agent.knowledge_base_ids, static_cast<int>(kMaxReferences));
    if (hits.empty()) {
      // Nothing in this unit's knowledge speaks to the brief's words: read what it holds on its
      // own framework instead.
      hits = hooks_.search(content_words(u.agent.framework + " " + u.agent.name),
                           u.agent.knowledge_base_ids, 3);
    }
    // The knowledge density is the reading budget of the whole network, shared by its units.
    const double density = p_.theory_network_density.value_or(12'000.0);
    const double per_unit = density / static_cast<double>(std::max<std::size_t>(unit_count, 1));
    double read = 0;
    for (const auto& hit : hits) {
      auto chunk = best_chunk(hit, terms);
      const double tokens = static_cast<double>(estimate_tokens(chunk.text));
      if (!out.empty() && read + tokens > per_unit) break;
      read += tokens;
      out.push_back(std::move(chunk));
      if (out.size() >= kMaxReferences) break;
    }
    return out;
  }

  SimulationRun simulate_unit(const UnitRun& unit, bool distribution, Rng& rng) {
    SimulationRun sim;
    sim.id = "sim-" + unit.plan->unit_id + "-r" + std::to_string(run_number_);
    sim.distribution = distribution;
    sim.currency = brief_.finance.currency;
    sim.name = distribution ? "Net present value distribution" : "Cumulative cash paths";
    sim.model = apply_stance(base_model(brief_.finance), unit.stance);
    sim.model.volatility *= unit.plan->lens->key == "scenario planning" ? 1.25 : 1.0;
    sim.ensemble = simulate(sim.model, rng, kUnitPaths);
    sim.summary = summarize(sim.ensemble);
    return sim;
  }

  // Which units run a simulation: the quantitative lenses first, at least one unit per pass.
  std::set<std::size_t> simulating_units() const {
    std::size_t wanted = (p_.full_mode() ? 2 : 1) + (p_.effort_level == "high" ? 1 : 0);
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < plan_.theory.size() && out.size() < wanted; ++i) {
      if (plan_.theory[i].lens->quantitative) out.insert(i);
    }
    if (out.empty() && !plan_.theory.empty()) out.insert(0);
    return out;
  }

  void theory_pass(Pass& pass, int restarts) {
    stage_ = "theory";
    run_number_ = restarts + 1;
    Rng rng = rng_.fork("theory-pass-" + std::to_string(restarts));
    emit("initial_solutions_start",
         {{"unit_count", plan_.theory.size()}, {"run_number", run_number_}}, pace::solutions_start);

    const auto simulating = simulating_units();
    struct Item {
      enum Kind { reference, delta, simulation, complete } kind;
      std::size_t index = 0;
      std::string text;
    };
    std::vector<std::deque<Item>> queues;
    for (std::size_t i = 0; i < plan_.theory.size(); ++i) {
      if (!budget_.allow(now())) break;
      const auto& plan = plan_.theory[i];
      Rng unit_rng = rng.fork(plan.unit_id);
      UnitRun unit;
      unit.plan = &plan;
      unit.stance = choose_stance(*plan.lens, restarts, unit_rng);
      unit.references = read_knowledge(plan, plan_.theory.size());
      if (simulating.count(i)) {
        const bool distribution = plan.lens->distribution || (simulating.size() > 1 && i == *simulating.rbegin());
        unit.simulation = simulate_unit(unit, distribution, unit_rng);
      }
      unit.thinking = unit_thinking(*plan.lens, plan.agent.framework.empty() ? plan.agent.name : plan.agent.framework,
                                    brief_, unit.references,
                                    unit.simulation ? std::optional(unit.simulation->summary) : std::nullopt,
                                    unit.stance, unit_rng);
      std::int64_t input = estimate_tokens(brief_.problem);
      for (const auto& r : unit.references) input += estimate_tokens(r.text);
      const auto output = estimate_tokens(unit.thinking.opening + unit.thinking.closing);
      budget_.charge(input, output);

      json started = unit_identity(plan);
      const auto framework_name = plan.agent.framework.empty() ? plan.agent.name : plan.agent.framework;
      started["frameworks"] = json::array({{{"id", "fw-" + slug(framework_name)}, {"name", framework_name}}});
      started["framework_id"] = "fw-" + slug(framework_name);
      started["framework_name"] = framework_name;
      started["knowledge_base_ids"] = plan.agent.knowledge_base_ids;
      started["category"] = category_of(plan);
      started["relevance"] = plan.relevance;
      started["run_number"] = run_number_;
      emit("theory_unit_started", started, pace::unit_started);
      audit("theory_unit", plan.agent.id, input, output,
            static_cast<int>(pace::unit_started + pace::delta * 40 + (unit.simulation ? pace::simulation : 0)),
            {{"unit_id", plan.unit_id}, {"stance", stance_name(unit.stance)},
             {"references", unit.references.size()}});

      std::deque<Item> queue;
      for (std::size_t r = 0; r < unit.references.size(); ++r) queue.push_back({Item::reference, r, ""});
      for (auto& d : split_deltas(unit.thinking.opening, unit_rng)) queue.push_back({Item::delta, 0, std::move(d)});
      if (unit.simulation) queue.push_back({Item::simulation, 0, ""});
      for (auto& d : split_deltas(unit.thinking.closing, unit_rng)) queue.push_back({Item::delta, 0, std::move(d)});
      queue.push_back({Item::complete, 0, ""});
      queues.push_back(std::move(queue));

      Solution solution;
      solution.id = "sol-" + std::to_string(run_number_) + "-" + std::to_string(i + 1);
      solution.unit_id = plan.unit_id;
      solution.unit_name = plan.agent.name;
      solution.agent_id = plan.agent.id;
      solution.lens_key = plan.lens->key;
      solution.stance = unit.stance;
      solution.title = synthesis_title(unit.stance);
      solution.content = solution_content(*plan.lens, unit.stance, words_);
      solution.insight = lens_insight(*plan.lens, words_);
      pass.solutions.push_back(std::move(solution));
      pass.units.push_back(std::move(unit));
    }
    theory_units_created_ += pass.units.size();

    // The units work in parallel: one step of each active unit per tick.
    bool active = true;
    while (active) {
      active = false;
      for (std::size_t i = 0; i < queues.size(); ++i) {
        if (queues[i].empty()) continue;
        active = true;
        Item item = std::move(queues[i].front());
        queues[i].pop_front();
        const auto& unit = pass.units[i];
        json fields = unit_identity(*unit.plan);
        switch (item.kind) {
          case Item::reference: {
            const auto& r = unit.references[item.index];
            fields["chunk_id"] = r.chunk_id;
            fields["document_id"] = r.document_id;
            fields["knowledge_base_id"] = r.knowledge_base_id;
            fields["document_name"] = r.document_name;
            fields["document_type"] = r.document_type;
            fields["source_page"] = r.page;
            fields["score"] = r.score;
            fields["preview"] = r.preview;
            emit("theory_unit_data_reference", fields, pace::reference);
            break;
          }
          case Item::delta:
            fields["delta"] = item.text;
            emit("theory_unit_thinking_delta", fields, pace::delta);
            break;
          case Item::simulation:
            {
            json sim = unit_identity(*unit.plan);
            sim.update(simulation_fields(*unit.simulation));
            emit("theory_unit_simulation", sim, pace::simulation);
          }
            break;
          case Item::complete: {
            const auto& solution = pass.solutions[i];
            fields["solution_id"] = solution.id;
            fields["stance"] = stance_name(solution.stance);
            emit("theory_unit_complete", fields, pace::unit_complete);
            fields["solution"] = {{"id", solution.id}, {"title", solution.title}, {"content", solution.content}};
            emit("solution_generated", fields, 0);
            break;
          }
        }
      }
    }
  }

  // ----- connectivity -----

  void compression_pass(Pass& pass, int restarts) {
    stage_ = "connectivity";
    const int max_rounds = (p_.full_mode() ? 3 : 2) + (p_.effort_level == "high" ? 1 : 0);
    pass.compression = compress(pass.solutions, p_.similarity_threshold,
                                static_cast<std::size_t>(p_.sufficiency_value), max_rounds);
    auto rounds = pass.compression.rounds;
    if (rounds.empty()) {
      // Nothing to merge: the connectivity agent still reviews the conclusions once.
      rounds.push_back({1, pass.solutions.size(), pass.solutions.size(), {}});
    }
    // Names of the units in each cluster as the rounds progress, for the merge reports.
    std::vector<std::vector<std::string>> names;
    for (const auto& s : pass.solutions) names.push_back({s.unit_name});
    for (const auto& r : rounds) {
      if (!budget_.allow(now())) break;
      budget_.charge(estimate_tokens(join([&] {
                       std::vector<std::string> texts;
                       for (const auto& s : pass.solutions) texts.push_back(s.content);
                       return texts;
                     }(), "\n")),
                     static_cast<std::int64_t>(120 * r.merges.size() + 60));
      ++debate_rounds_;
      emit("round_start", {{"round", r.round}, {"aggregated_count", r.count_before}, {"run_number", run_number_}},
           pace::round_start);
      emit("connectivity_aggregating", {{"round", r.round}, {"aggregated_count", r.count_before}},
           pace::aggregating);
      json merges = json::array();
      for (const auto& m : r.merges) {
        if (m.kept < names.size() && m.merged < names.size()) {
          merges.push_back({{"kept", names[m.kept]}, {"merged", names[m.merged]},
                            {"similarity", std::round(m.similarity * 1000) / 1000}});
        }
      }
      // Follow the clusters into the next round.
      std::vector<std::vector<std::string>> next;
      std::set<std::size_t> absorbed;
      for (const auto& m : r.merges) absorbed.insert(m.merged);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (absorbed.count(i)) continue;
        auto group = names[i];
        for (const auto& m : r.merges) {
          if (m.kept == i) group.insert(group.end(), names[m.merged].begin(), names[m.merged].end());
        }
        next.push_back(std::move(group));
      }
      names = std::move(next);
      emit("round_complete",
           {{"round", r.round}, {"aggregated_count", r.count_after}, {"merges", merges}},
           pace::round_complete);
      audit("connectivity_round", "connectivity-agent", 0, 0, pace::aggregating,
            {{"round", r.round}, {"before", r.count_before}, {"after", r.count_after},
             {"run_number", run_number_}});
    }

    for (std::size_t c = 0; c < pass.compression.clusters.size(); ++c) {
      const auto& cluster = pass.compression.clusters[c];
      Claim claim;
      claim.id = "syn-" + std::to_string(run_number_) + "-" + std::to_string(c + 1);
      claim.members = cluster.members;
      // The cluster's stance is the one most of its members hold (the first member's on ties).
      std::map<Stance, int> counts;
      for (auto m : cluster.members) ++counts[pass.solutions[m].stance];
      claim.stance = pass.solutions[cluster.members.front()].stance;
      for (const auto& [stance, count] : counts) {
        if (count > counts[claim.stance]) claim.stance = stance;
      }
      claim.title = synthesis_title(claim.stance);
      std::vector<const Solution*> members;
      for (auto m : cluster.members) members.push_back(&pass.solutions[m]);
      claim.text = synthesis_content(members, claim.stance, words_);
      pass.claims.push_back(std::move(claim));
    }
    // Two syntheses with the same stance carry the name of their first unit in the title.
    std::map<std::string, int> title_counts;
    for (const auto& claim : pass.claims) ++title_counts[claim.title];
    for (auto& claim : pass.claims) {
      if (title_counts[claim.title] > 1) {
        claim.title += " (" + pass.solutions[claim.members.front()].unit_name + ")";
      }
    }
    if (p_.full_mode()) {
      emit("monitor_aggregating",
           {{"round", rounds.back().round}, {"aggregated_count", pass.claims.size()}}, pace::monitor);
    }
    json syntheses = json::array();
    for (const auto& claim : pass.claims) {
      json units = json::array();
      for (auto m : claim.members) units.push_back(pass.solutions[m].unit_name);
      syntheses.push_back({{"id", claim.id}, {"title", claim.title}, {"content", claim.text},
                           {"contributing_units", units}, {"stance", stance_name(claim.stance)}});
    }
    emit("connectivity_aggregated",
         {{"round", rounds.back().round}, {"aggregated_count", pass.claims.size()}, {"syntheses", syntheses}},
         pace::aggregated);
    (void)restarts;
  }

  // ----- practicality -----

  json claim_fields(const Pass& pass, const Claim& claim) const {
    json units = json::array();
    for (auto m : claim.members) units.push_back(pass.solutions[m].unit_name);
    return {{"claim_id", claim.id},
            {"rec_id", claim.id},
            {"claim_title", claim.title},
            {"claim_excerpt", first_words(fill(stance_text(claim.stance).core, words_), 40)},
            {"contributing_units", units}};
  }

  json gate_identity(const PracticalityUnitPlan& g) const {
    return {{"unit_id", g.unit_id},
            {"agent_id", g.agent.id},
            {"agent_name", g.agent.name},
            {"unit_name", g.agent.name},
            {"rule", g.rule_text},
            {"dimension", g.rule.dimension}};
  }

  // One vote of one gate on one claim; false when the budget stopped it.
  bool vote(const Pass& pass, Claim& claim, std::size_t gate_index, Rng& rng) {
    if (!budget_.allow(now())) return false;
    const auto& gate = plan_.practicality[gate_index];
    json fields = gate_identity(gate);
    fields.update(claim_fields(pass, claim));
    emit("practicality_unit_started", fields, pace::vote_started);
    const auto text = claim.scoring_text();
    VoteInput input{gate.rule, gate.agent.name, text, brief_, p_.practicality_criticality,
                    p_.feasibility_threshold, claim.waived};
    Vote v = cast_vote(input, rng);
    budget_.charge(estimate_tokens(text + gate.rule_text), estimate_tokens(v.justification) + 40);
    json breakdown = json::array();
    for (const auto& part : v.breakdown) breakdown.push_back({{"label", part.label}, {"value", round1(part.points)}});
    fields["score"] = v.score;
    fields["verdict"] = v.verdict;
    fields["justification"] = v.justification;
    fields["reasoning"] = v.justification;
    fields["risks"] = v.risks;
    fields["challenges"] = v.challenges;
    fields["mitigations"] = v.mitigations;
    fields["score_breakdown"] = breakdown;
    fields["visualization_spec"] = {
        {"spec_version", 1},
        {"intent", "graph"},
        {"artifact_id", "vote-" + gate.unit_id + "-" + claim.id},
        {"data_binding", {{"source", "analysis_event"}, {"selector", "$.score_breakdown"}}},
        {"graph", {{"kind", "bar"},
                   {"x_axis", {{"field", "label"}, {"label", "factor"}}},
                   {"y_axis", {{"field", "value"}, {"label", "points"}}},
                   {"series", json::array({{{"id", "breakdown"}, {"data", breakdown}}})}}}};
    emit("practicality_unit_complete", fields, pace::vote_complete);
    emit("feasibility_score",
         {{"unit_id", gate.unit_id}, {"agent_id", gate.agent.id}, {"agent_name", gate.agent.name},
          {"claim_id", claim.id}, {"rec_id", claim.id}, {"score", v.score}, {"verdict", v.verdict}},
         0);
    audit("practicality_vote", gate.agent.id, estimate_tokens(text), estimate_tokens(v.justification),
          pace::vote_started + pace::vote_complete,
          {{"claim_id", claim.id}, {"score", v.score}, {"verdict", v.verdict}});
    claim.votes[gate_index] = VoteRecord{gate_index, std::move(v)};
    return true;
  }

  bool vote_all(const Pass& pass, Claim& claim, Rng& rng) {
    for (std::size_t g = 0; g < plan_.practicality.size(); ++g) {
      if (!vote(pass, claim, g, rng)) return false;
    }
    return true;
  }

  void practicality_pass(Pass& pass) {
    if (plan_.practicality.empty() || pass.claims.empty() || budget_.exhausted()) return;
    stage_ = "practicality";
    json claims = json::array();
    for (const auto& c : pass.claims) claims.push_back(c.id);
    emit("pass_to_practicality", {{"synthesis_count", pass.claims.size()}, {"claims", claims}}, pace::handover);
    json ids = json::array(), gates = json::array();
    // Gates are named by the unit ids their votes carry, so a client can match votes to gates.
    for (const auto& g : plan_.practicality) {
      ids.push_back(g.unit_id);
      gates.push_back({{"id", g.unit_id}, {"name", g.agent.name}, {"rule", g.rule_text}});
    }
    emit("practicality_start",
         {{"unit_count", plan_.practicality.size()},
          {"threshold", p_.feasibility_threshold},
          {"criticality", p_.practicality_criticality}},
         pace::practicality_start);
    emit("practicality_units_selected", {{"selected_agent_ids", ids}, {"selected_agents", gates}}, 0);
    Rng rng = rng_.fork("practicality-" + std::to_string(run_number_));
    for (auto& claim : pass.claims) {
      claim.votes_complete = vote_all(pass, claim, rng);
      if (!claim.votes_complete) break;
    }
  }

  double average(const Claim& claim) const { return average_feasibility(claim, plan_.practicality); }

  bool approved(const Claim& claim) const {
    return claim.votes_complete && !claim.votes.empty() && average(claim) >= p_.feasibility_threshold;
  }

  // ----- repair and veto -----

  void repair_pass(Pass& pass) {
    std::vector<Claim*> failing;
    for (auto& c : pass.claims) {
      if (c.votes_complete && !approved(c)) failing.push_back(&c);
    }
    if (failing.empty() || p_.max_repair_iterations <= 0 || budget_.exhausted()) return;
    stage_ = "repair";
    json items = json::array();
    for (const auto* c : failing) items.push_back(c->id);
    emit("repair_phase_start", {{"items", items}, {"max_iterations", p_.max_repair_iterations}}, pace::repair_phase);
    Rng rng = rng_.fork("repair-" + std::to_string(run_number_));
    for (int iteration = 1; iteration <= p_.max_repair_iterations; ++iteration) {
      for (auto* claim : failing) {
        if (approved(*claim) || !claim->votes_complete) continue;
        if (!budget_.allow(now())) {
          claim->budget_cut_in_repair = true;
          continue;
        }
        const double before = average(*claim);
        const auto note = revise(*claim, iteration);
        budget_.charge(estimate_tokens(claim->text), estimate_tokens(note));
        ++claim->repair_iterations;
        ++repair_iterations_total_;
        emit("repair_start",
             {{"iteration", iteration}, {"claim_id", claim->id}, {"claim_title", claim->title},
              {"score_before", before}, {"revision", note}},
             pace::repair_start);
        claim->votes_complete = vote_all(pass, *claim, rng);
        if (!claim->votes_complete) claim->budget_cut_in_repair = true;
        const double after = average(*claim);
        emit("repair_iteration",
             {{"iteration", iteration}, {"claim_id", claim->id}, {"score_before", before},
              {"score_after", after}, {"passed", approved(*claim)}},
             pace::repair_iteration);
        audit("repair", "repair-agent", estimate_tokens(claim->text), estimate_tokens(note),
              pace::repair_start, {{"claim_id", claim->id}, {"iteration", iteration},
                                    {"score_before", before}, {"score_after", after}});
      }
    }
  }

  // Revises a claim against the gates that scored it below the threshold: adds what their
  // rules reward and scales back what they penalise, as far as the revision strength allows.
  std::string revise(Claim& claim, int iteration) {
    std::vector<std::string> added, scaled_back, gates;
    const auto text = claim.scoring_text();
    for (const auto& [g, record] : claim.votes) {
      if (record.vote.score >= p_.feasibility_threshold) continue;
      const auto& rule = plan_.practicality[g].rule;
      gates.push_back(plan_.practicality[g].agent.name);
      const auto missing = missing_bonus_terms(rule, text);
      const auto add = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(p_.revision_strength * missing.size())));
      for (std::size_t i = 0; i < missing.size() && i < add; ++i) {
        // "milestone" and "milestones" are one addition.
        const bool known = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
          return a.rfind(missing[i], 0) == 0 || missing[i].rfind(a, 0) == 0;
        });
        if (!known) added.push_back(missing[i]);
      }
      const auto& found = record.vote.penalty_found;
      const auto cut = static_cast<std::size_t>(std::ceil(p_.revision_strength * found.size()));
      for (std::size_t i = 0; i < found.size() && i < cut; ++i) {
        if (std::find(claim.waived.begin(), claim.waived.end(), found[i]) == claim.waived.end()) {
          claim.waived.push_back(found[i]);
          scaled_back.push_back(found[i]);
        }
      }
    }
    std::string note = "Revision " + std::to_string(iteration) + ": to meet the concerns of " +
                       join_readable(gates) + ", the plan ";
    if (!added.empty()) note += "now adds " + join_readable(added) + " elements";
    if (!added.empty() && !scaled_back.empty()) note += " and ";
    if (!scaled_back.empty()) note += "scales back its reliance on " + join_readable(scaled_back);
    if (added.empty() && scaled_back.empty()) note += "tightens its milestones and spending limits";
    note += ".";
    claim.revisions.push_back(note);
    return note;
  }

  void veto(const Pass& pass, int restart_number) {
    stage_ = "veto";
    json vetoed = json::array();
    for (const auto& c : pass.claims) vetoed.push_back({{"id", c.id}, {"title", c.title}, {"average_feasibility", average(c)}});
    emit("veto",
         {{"restart_number", restart_number},
          {"max_restarts", p_.max_veto_restarts},
          {"reason", "No recommendation reached the feasibility threshold of " +
                         std::to_string(static_cast<int>(std::lround(p_.feasibility_threshold))) +
                         "; the theory network restarts with more cautious options."},
          {"vetoed", vetoed}},
         pace::veto);
    audit("veto", "", 0, 0, pace::veto, {{"restart_number", restart_number}, {"vetoed", vetoed.size()}});
  }

  json finish(const Pass& pass) {
    const RecordContext context{run_, brief_, words_, plan_, restarts_exhausted_, budget_.exhausted()};
    const auto outcomes = judge_claims(pass, context);
    const auto termination = termination_reason(outcomes, pass, context);
    emit("termination", {{"termination_reason", termination}}, pace::termination);
    audit("termination", "", 0, 0, pace::termination, {{"termination_reason", termination}});
    const auto duration = now() - started_ms_;
    const RunTotals totals{audit_, debate_rounds_, veto_restarts_, theory_units_created_, repair_iterations_total_,
                           budget_.usage(duration), budget_.total_tokens(), duration, modelled_ms_};
    Rng rng = rng_.fork("final");
    return final_record(pass, outcomes, context, termination, totals, rng);
  }

  const EngineRun& run_;
  const AnalysisParams& p_;
  const EngineHooks& hooks_;
  Rng rng_;
  std::int64_t started_ms_;
  Budget budget_;
  BriefProfile brief_;
  Vocabulary words_;
  Plan plan_;
  json audit_ = json::array();
  std::string stage_ = "planning";
  bool listening_ = true;
  std::int64_t modelled_ms_ = 0;
  int run_number_ = 1;
  int debate_rounds_ = 0;
  int veto_restarts_ = 0;
  int repair_iterations_total_ = 0;
  std::size_t theory_units_created_ = 0;
  bool restarts_exhausted_ = false;
};

}  // namespace

std::uint64_t seed_for_request(const nlohmann::json& body) { return fnv1a(body.dump()); }

EngineOutcome run_analysis(const EngineRun& run, const EngineHooks& hooks) {
  return Runner(run, hooks).execute();
}

nlohmann::json complete_event(const std::string& analysis_id, const nlohmann::json& result) {
  return {{"type", "complete"}, {"analysis_id", analysis_id}, {"output", result}};
}

nlohmann::json error_event(const std::string& analysis_id, const nlohmann::json& error) {
  json e = error;
  e["type"] = "error";
  e["analysis_id"] = analysis_id;
  return e;
}

}  // namespace sagewell::engine
