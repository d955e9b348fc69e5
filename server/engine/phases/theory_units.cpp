#include "engine/phases/theory_units.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/brief.h"
#include "engine/budget.h"
#include "engine/compression.h"
#include "engine/final_record.h"
#include "engine/lens.h"
#include "engine/phases/pace.h"
#include "engine/practicality.h"
#include "engine/random.h"
#include "engine/run_state.h"
#include "engine/simulation.h"
#include "engine/simulation_view.h"
#include "engine/text.h"
#include "engine/writer.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxReferences = 6;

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


Stance choose_stance(const Lens& lens, int restarts, Rng& rng) {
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

std::vector<Chunk> read_knowledge(const RunContext& ctx, const TheoryUnitPlan& u, std::size_t unit_count) {
  std::vector<Chunk> out;
  if (!ctx.hooks.search || u.agent.knowledge_base_ids.empty()) return out;
  auto terms = ctx.brief.keywords;
  if (terms.size() > 8) terms.resize(8);
  for (const auto& w : ctx.brief.context_keywords) {
    if (terms.size() < 11) terms.push_back(w);
  }
  auto hits = terms.empty() ? std::vector<DocumentHit>{}
                            : ctx.hooks.search(terms, u.agent.knowledge_base_ids, static_cast<int>(kMaxReferences));
  if (hits.empty()) {
    // Nothing in this unit's knowledge speaks to the brief's words: read what it holds on its
    // own framework instead.
    hits = ctx.hooks.search(content_words(u.agent.framework + " " + u.agent.name),
                         u.agent.knowledge_base_ids, 3);
  }
  // The knowledge density is the reading budget of the whole network, shared by its units.
  const double density = ctx.p.theory_network_density.value_or(12'000.0);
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

// Unique per analysis (its id without the "an-" prefix), unit and pass, so a chart looked up by
// id is never another run's.
std::string simulation_id(const RunContext& ctx, const TheoryUnitPlan& plan) {
  std::string run = ctx.run.analysis_id;
  if (run.rfind("an-", 0) == 0) run.erase(0, 3);
  return "sim-" + run + "-" + plan.unit_id + "-r" + std::to_string(ctx.run_number);
}

SimulationRun simulate_unit(const RunContext& ctx, const UnitRun& unit, bool distribution, Rng& rng) {
  SimulationRun sim;
  sim.id = simulation_id(ctx, *unit.plan);
  sim.distribution = distribution;
  sim.currency = ctx.brief.finance.currency;
  sim.name = distribution ? "Net present value distribution" : "Cumulative cash paths";
  sim.model = apply_stance(base_model(ctx.brief.finance), unit.stance);
  sim.model.volatility *= unit.plan->lens->key == "scenario planning" ? 1.25 : 1.0;
  sim.ensemble = simulate(sim.model, rng, kUnitPaths);
  sim.summary = summarize(sim.ensemble);
  return sim;
}

// Which units run a simulation: the quantitative lenses first, at least one unit per pass.
std::set<std::size_t> simulating_units(const RunContext& ctx) {
  std::size_t wanted = (ctx.p.full_mode() ? 2 : 1) + (ctx.p.effort_level == "high" ? 1 : 0);
  std::set<std::size_t> out;
  for (std::size_t i = 0; i < ctx.plan.theory.size() && out.size() < wanted; ++i) {
    if (ctx.plan.theory[i].lens->quantitative) out.insert(i);
  }
  if (out.empty() && !ctx.plan.theory.empty()) out.insert(0);
  return out;
}

}  // namespace

void run_theory_units(RunContext& ctx, Pass& pass, int restarts) {
  ctx.stage = "theory";
  ctx.run_number = restarts + 1;
  Rng rng = ctx.rng.fork("theory-pass-" + std::to_string(restarts));
  ctx.emit("initial_solutions_start",
       {{"unit_count", ctx.plan.theory.size()}, {"run_number", ctx.run_number}}, pace::solutions_start);

  const auto simulating = simulating_units(ctx);
  struct Item {
    enum Kind { reference, delta, simulation, complete } kind;
    std::size_t index = 0;
    std::string text;
  };
  std::vector<std::deque<Item>> queues;
  for (std::size_t i = 0; i < ctx.plan.theory.size(); ++i) {
    if (!ctx.budget.allow(ctx.now())) break;
    const auto& plan = ctx.plan.theory[i];
    Rng unit_rng = rng.fork(plan.unit_id);
    UnitRun unit;
    unit.plan = &plan;
    unit.stance = choose_stance(*plan.lens, restarts, unit_rng);
    unit.references = read_knowledge(ctx, plan, ctx.plan.theory.size());
    if (simulating.count(i)) {
      const bool distribution = plan.lens->distribution || (simulating.size() > 1 && i == *simulating.rbegin());
      unit.simulation = simulate_unit(ctx, unit, distribution, unit_rng);
    }
    unit.thinking = unit_thinking(*plan.lens, plan.agent.framework.empty() ? plan.agent.name : plan.agent.framework,
                                  ctx.brief, unit.references,
                                  unit.simulation ? std::optional(unit.simulation->summary) : std::nullopt,
                                  unit.stance, unit_rng);
    std::int64_t input = estimate_tokens(ctx.brief.problem);
    for (const auto& r : unit.references) input += estimate_tokens(r.text);
    const auto output = estimate_tokens(unit.thinking.opening + unit.thinking.closing);
    ctx.budget.charge(input, output);

    json started = ctx.unit_identity(plan);
    const auto framework_name = plan.agent.framework.empty() ? plan.agent.name : plan.agent.framework;
    started["frameworks"] = json::array({{{"id", "fw-" + slug(framework_name)}, {"name", framework_name}}});
    started["framework_id"] = "fw-" + slug(framework_name);
    started["framework_name"] = framework_name;
    started["knowledge_base_ids"] = plan.agent.knowledge_base_ids;
    started["category"] = RunContext::category_of(plan);
    started["relevance"] = plan.relevance;
    started["run_number"] = ctx.run_number;
    ctx.emit("theory_unit_started", started, pace::unit_started);
    ctx.audit("theory_unit", plan.agent.id, input, output,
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
    solution.id = "sol-" + std::to_string(ctx.run_number) + "-" + std::to_string(i + 1);
    solution.unit_id = plan.unit_id;
    solution.unit_name = plan.agent.name;
    solution.agent_id = plan.agent.id;
    solution.lens_key = plan.lens->key;
    solution.stance = unit.stance;
    solution.title = synthesis_title(unit.stance);
    solution.content = solution_content(*plan.lens, unit.stance, ctx.words);
    solution.insight = lens_insight(*plan.lens, ctx.words);
    pass.solutions.push_back(std::move(solution));
    pass.units.push_back(std::move(unit));
  }
  ctx.theory_units_created += pass.units.size();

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
      json fields = ctx.unit_identity(*unit.plan);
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
          ctx.emit("theory_unit_data_reference", fields, pace::reference);
          break;
        }
        case Item::delta:
          fields["delta"] = item.text;
          ctx.emit("theory_unit_thinking_delta", fields, pace::delta);
          break;
        case Item::simulation:
          {
          json sim = ctx.unit_identity(*unit.plan);
          sim.update(simulation_fields(*unit.simulation));
          ctx.emit("theory_unit_simulation", sim, pace::simulation);
        }
          break;
        case Item::complete: {
          const auto& solution = pass.solutions[i];
          fields["solution_id"] = solution.id;
          fields["stance"] = stance_name(solution.stance);
          ctx.emit("theory_unit_complete", fields, pace::unit_complete);
          fields["solution"] = {{"id", solution.id}, {"title", solution.title}, {"content", solution.content}};
          ctx.emit("solution_generated", fields, 0);
          break;
        }
      }
    }
  }
}

}  // namespace sagewell::engine
