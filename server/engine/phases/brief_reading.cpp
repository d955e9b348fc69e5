/*
 * Turns the problem statement and its context into the profiled brief, the financial model, the
 * option texts, the vocabulary and the plan of units, all stored on the run context. read_brief
 * must run before announce_units, which computes no plan of its own and only reports the one it
 * finds there. Both work through RunContext alone and return nothing.
 */
#include "engine/phases/brief_reading.h"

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
#include "engine/phases/scenario_plan.h"
#include "engine/practicality.h"
#include "engine/random.h"
#include "engine/run_state.h"
#include "engine/simulation.h"
#include "engine/simulation_view.h"
#include "engine/text.h"
#include "engine/writer.h"

namespace sagewell::engine {

using nlohmann::json;

// The order matters: the model needs the profiled brief, the option texts and the vocabulary need
// the model, and the plan needs the brief.
void read_brief(RunContext& ctx) {
  ctx.stage = "planning";
  ctx.brief = profile_brief(ctx.p.problem_statement, ctx.p.context_texts);
  // The model is seeded from the brief and its context alone, so a Quick and a Deep run of the
  // same brief state the same figures.
  // Hashed piece by piece (the same value as of the joined text) rather than joined in memory.
  auto seed = fnv1a(ctx.p.problem_statement);
  // A newline is hashed before each context text, so the order of the texts and the breaks between
  // them count towards the seed.
  for (const auto& c : ctx.p.context_texts) seed = fnv1a(c, fnv1a("\n", seed));
  Rng model_rng(seed);
  ctx.model = build_financial_model(ctx.brief, model_rng);
  // One text is appended per model option in the same order, so a single option index serves both
  // lists. Later phases rely on that.
  for (const auto& option : ctx.model.options) {
    ctx.option_texts.push_back(option_text(option, ctx.model, ctx.brief.topic));
  }
  ctx.words = vocabulary_for(ctx.brief, ctx.model);
  ctx.plan = make_plan(ctx.p, ctx.run.agents, ctx.brief, ctx.hooks.search);
  // Widening comes last, so the unit counts announced afterwards are those of the widened plan.
  widen_plan(ctx.plan, ctx.run.scenario);
}

void announce_units(RunContext& ctx) {
  // A set counts distinct categories: three units in two categories give 2.
  const auto categories = [&] {
    std::set<std::string> names;
    for (const auto& u : ctx.plan.theory) names.insert(RunContext::category_of(u));
    return names.size();
  }();
  ctx.emit("debate_start",
       {{"mode", ctx.p.analysis_mode},
        {"effort_level", ctx.p.effort_level},
        {"unit_count", ctx.plan.theory.size()},
        {"practicality_unit_count", ctx.plan.practicality.size()},
        {"message", "Debate opened — " + std::to_string(ctx.plan.theory.size()) + " theory units across " +
                        std::to_string(categories) + " categories"}},
       pace::debate_start);
  ctx.audit("debate_start", "", 0, 0, pace::debate_start,
        {{"mode", ctx.p.analysis_mode}, {"effort_level", ctx.p.effort_level}});

  json units = json::array();
  json distribution = json::object();
  for (const auto& u : ctx.plan.theory) {
    units.push_back({{"unit_id", u.unit_id},
                     {"agent_id", u.agent.id},
                     {"agent_name", u.agent.name},
                     {"category", RunContext::category_of(u)},
                     {"framework", u.agent.framework},
                     {"relevance", u.relevance}});
    // Indexing a new category creates a null value, which push_back turns into an array, so no
    // category needs setting up first.
    distribution[RunContext::category_of(u)].push_back(u.agent.name);
  }
  json relevance = json::array();
  for (const auto& c : ctx.plan.category_relevance) {
    relevance.push_back({{"name", c.name}, {"relevance_score", c.relevance}});
  }
  ctx.emit("units_created",
       {{"units", units}, {"category_distribution", distribution}, {"category_relevance", relevance}},
       pace::units_created);
  json details = {{"category_distribution", distribution},
                  {"category_relevance", relevance},
                  {"selection_mode", ctx.plan.selection_mode},
                  {"unit_count", ctx.plan.theory.size()}};
  // The key is left out altogether when no density was given, rather than written as null.
  if (ctx.p.theory_network_density) details["theory_network_density"] = *ctx.p.theory_network_density;
  ctx.audit("dynamic_units_created", "", 0, 0, pace::units_created, details);
}

}  // namespace sagewell::engine
