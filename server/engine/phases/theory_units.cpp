#include "engine/phases/theory_units.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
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


// One step of a unit's work: a citation, a thinking delta, its simulation or its completion.
struct Item {
  enum Kind { reference, delta, simulation, complete } kind;
  std::size_t index = 0;
  std::string text;
};

// The option a unit argues for. Options the brief names are each taken by one unit first, so
// every one of them is argued for when there are units enough; the others are drawn by the
// lens's leaning to each kind of course.
std::size_t choose_option(const RunContext& ctx, const Lens& lens, std::size_t unit_index, int restarts, Rng& rng) {
  const auto& options = ctx.model.options;
  const bool named = !options.empty() && options.front().option.named;
  if (named && unit_index < options.size()) return unit_index;
  std::array<double, kStanceCount> w = lens.stance_weight;
  // After a veto the network leans to commitments that can be scaled back.
  const double shift = 1.0 + 0.6 * restarts;
  w[0] /= shift;
  w[1] *= shift;
  w[2] *= shift;
  w[4] *= 1.0 + 0.3 * restarts;
  std::vector<double> weights;
  double total = 0;
  for (const auto& o : options) {
    std::size_t same_kind = 0;
    for (const auto& other : options) same_kind += other.option.kind == o.option.kind ? 1 : 0;
    weights.push_back(w[static_cast<std::size_t>(o.option.kind)] / static_cast<double>(same_kind));
    total += weights.back();
  }
  double roll = rng.uniform() * total;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    roll -= weights[i];
    if (roll < 0) return i;
  }
  return weights.empty() ? 0 : weights.size() - 1;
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

// Unique per analysis, unit and pass, so a chart looked up by id is never another run's.
std::string simulation_id(const RunContext& ctx, const TheoryUnitPlan& plan) {
  return "sim-" + ctx.run.analysis_id + "-" + plan.unit_id + "-r" + std::to_string(ctx.run_number);
}

// A unit's simulation is its option's ensemble in the run's model, so the figures it shows are
// the ones the recommendations and the final record state.
SimulationRun simulate_unit(const RunContext& ctx, const UnitRun& unit, bool distribution) {
  const auto& outlook = ctx.model.options[unit.option];
  SimulationRun sim;
  sim.id = simulation_id(ctx, *unit.plan);
  sim.distribution = distribution;
  sim.currency = ctx.model.inputs.currency;
  sim.name = std::string(distribution ? "Net present value distribution" : "Cumulative cash paths") + ": " +
             ctx.option_texts[unit.option].title;
  sim.model = outlook.model;
  sim.ensemble = outlook.ensemble;
  sim.summary = outlook.summary;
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

// The steps of one unit in a long run: its share of the events, four fifths of them thinking
// deltas (its thinking read again and again), the rest citations of its sources, spread evenly.
void long_run_steps(std::deque<Item>& queue, const UnitRun& unit, std::size_t share, Rng& rng) {
  const std::string text = unit.thinking.opening + "\n\n" + unit.thinking.closing + "\n\n";
  const auto pieces = split_deltas(text, rng);
  const std::size_t deltas = share * 4 / 5;
  const std::size_t citations = unit.references.empty() ? 0 : share - deltas;
  const std::size_t every = citations == 0 ? 0 : std::max<std::size_t>(1, (deltas + citations) / citations);
  std::size_t cited = 0, said = 0;
  for (std::size_t step = 0; said < deltas || cited < citations; ++step) {
    if (cited < citations && (step % every == 0 || said >= deltas)) {
      queue.push_back({Item::reference, cited % unit.references.size(), ""});
      ++cited;
    } else if (said < deltas && !pieces.empty()) {
      queue.push_back({Item::delta, 0, pieces[said % pieces.size()]});
      ++said;
    } else {
      break;
    }
  }
}

}  // namespace

void run_theory_units(RunContext& ctx, Pass& pass, int restarts) {
  ctx.stage = "theory";
  ctx.run_number = restarts + 1;
  Rng rng = ctx.rng.fork("theory-pass-" + std::to_string(restarts));
  ctx.emit("initial_solutions_start",
       {{"unit_count", ctx.plan.theory.size()}, {"run_number", ctx.run_number}}, pace::solutions_start);

  auto simulating = simulating_units(ctx);
  // Under the forced case, one more unit runs a simulation and sends it without a visualization,
  // beside those that send theirs drawn.
  std::size_t plain_unit = SIZE_MAX;
  if (ctx.run.scenario.plain_simulation) {
    for (std::size_t i = 0; i < ctx.plan.theory.size() && plain_unit == SIZE_MAX; ++i) {
      if (!simulating.count(i)) plain_unit = i;
    }
    if (plain_unit != SIZE_MAX) simulating.insert(plain_unit);
  }
  const std::size_t long_run_share =
      ctx.run.scenario.long_run_events / std::max<std::size_t>(ctx.plan.theory.size(), 1);
  std::vector<std::deque<Item>> queues;
  for (std::size_t i = 0; i < ctx.plan.theory.size(); ++i) {
    if (!ctx.budget.allow(ctx.now())) break;
    const auto& plan = ctx.plan.theory[i];
    Rng unit_rng = rng.fork(plan.unit_id);
    UnitRun unit;
    unit.plan = &plan;
    unit.option = choose_option(ctx, *plan.lens, i, restarts, unit_rng);
    unit.stance = ctx.model.options[unit.option].option.kind;
    unit.references = read_knowledge(ctx, plan, ctx.plan.theory.size());
    if (simulating.count(i)) {
      const bool distribution = plan.lens->distribution || (simulating.size() > 1 && i == *simulating.rbegin());
      unit.simulation = simulate_unit(ctx, unit, distribution);
    }
    unit.thinking = unit_thinking(*plan.lens, plan.agent.framework.empty() ? plan.agent.name : plan.agent.framework,
                                  ctx.brief, ctx.model, ctx.model.options[unit.option],
                                  ctx.option_texts[unit.option], unit.references, unit.simulation.has_value(),
                                  unit_rng);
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
    if (long_run_share > 0) {
      long_run_steps(queue, unit, long_run_share, unit_rng);
      if (unit.simulation) queue.push_back({Item::simulation, 0, ""});
    } else {
      for (std::size_t r = 0; r < unit.references.size(); ++r) queue.push_back({Item::reference, r, ""});
      for (auto& d : split_deltas(unit.thinking.opening, unit_rng)) queue.push_back({Item::delta, 0, std::move(d)});
      if (unit.simulation) queue.push_back({Item::simulation, 0, ""});
      for (auto& d : split_deltas(unit.thinking.closing, unit_rng)) queue.push_back({Item::delta, 0, std::move(d)});
    }
    queue.push_back({Item::complete, 0, ""});
    queues.push_back(std::move(queue));

    Solution solution;
    solution.id = "sol-" + std::to_string(ctx.run_number) + "-" + std::to_string(i + 1);
    solution.unit_id = plan.unit_id;
    solution.unit_name = plan.agent.name;
    solution.agent_id = plan.agent.id;
    solution.lens_key = plan.lens->key;
    solution.stance = unit.stance;
    solution.option = unit.option;
    solution.title = ctx.option_texts[unit.option].title;
    solution.content = solution_content(*plan.lens, ctx.option_texts[unit.option], ctx.words);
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
          if (i == plain_unit) {
            sim.erase("visualization");
            sim.erase("visualization_spec");
          }
          ctx.emit("theory_unit_simulation", sim, pace::simulation);
        }
          break;
        case Item::complete: {
          const auto& solution = pass.solutions[i];
          fields["solution_id"] = solution.id;
          fields["stance"] = stance_name(solution.stance);
          fields["option"] = solution.title;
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
