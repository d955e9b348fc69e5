/*
 * Decides who takes part in a run: the theory units and the practicality gates, each with its unit
 * id. check_catalogue refuses a request that the published agents cannot serve; make_plan does not
 * repeat those checks and would return an empty network instead, so the check belongs first.
 * Theory agents are scored on their texts and their documents, sorted, and then taken by hand or
 * by budget and threshold, while gates are scored on their texts alone. Scores are relative to the
 * best agent, so adding or removing one can shift the others.
 */
#include "engine/planner.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

bool is_theory(const EngineAgent& a) { return a.network_type == "theory"; }
bool is_practicality(const EngineAgent& a) { return a.network_type == "practicality"; }

std::string agent_text(const EngineAgent& a) {
  return a.name + " " + a.framework + " " + a.description + " " + a.category_name;
}

// Lens keys that a chosen decision type favours.
std::vector<std::string> favoured_lenses(const std::string& decision_type) {
  // These strings are compared with the lens keys by equality, so a renamed lens would lose its
  // bonus without an error.
  if (decision_type == "market_entry") return {"competitive forces", "scenario planning", "blue ocean", "macro"};
  if (decision_type == "m_and_a") return {"valuation", "game theory", "change", "real options"};
  if (decision_type == "pricing") return {"behavioural", "competitive forces", "game theory", "valuation"};
  if (decision_type == "business_model_change") return {"blue ocean", "jobs to be done", "change", "constraints"};
  // Other decision types, the empty one included, favour no lens.
  return {};
}

std::string unit_id_for(const std::string& prefix, const EngineAgent& a) {
  // With the prefix "theory", a slug of "agent-cash" gives "theory-cash"; a slug left empty gives
  // "theory-agent".
  auto s = slug(a.id);
  if (s.rfind("agent-", 0) == 0) s = s.substr(6);
  return prefix + "-" + (s.empty() ? "agent" : s);
}

// Scales values to the largest, so 2, 4, 0 become 0.5, 1, 0. When none is positive all become
// zero, which avoids a division by zero. Length and order are kept, as callers index the result
// like their agents.
std::vector<double> normalized(const std::vector<double>& values) {
  double best = 0;
  for (double v : values) best = std::max(best, v);
  std::vector<double> out;
  for (double v : values) out.push_back(best > 0 ? v / best : 0.0);
  return out;
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Follows the order of the ids, dropping unknown ids, those of the other kind and repeats. The
// pointers lead into `agents`, which must stay unchanged while they are used.
std::vector<const EngineAgent*> picked(const std::vector<EngineAgent>& agents,
                                       const std::vector<std::string>& ids,
                                       bool (*kind)(const EngineAgent&)) {
  std::vector<const EngineAgent*> out;
  std::set<std::string> seen;
  for (const auto& id : ids) {
    for (const auto& a : agents) {
      // The insert stands last so that an id is marked as seen only when an agent of the right
      // kind was found for it.
      if (a.id == id && kind(a) && seen.insert(id).second) out.push_back(&a);
    }
  }
  return out;
}

}  // namespace

// Any effort other than low or high counts as five units; high effort in full mode gives 7 + 1 =
// 8.
std::size_t theory_unit_budget(const AnalysisParams& p) {
  std::size_t n = p.effort_level == "low" ? 3 : p.effort_level == "high" ? 7 : 5;
  return p.full_mode() ? n + 1 : n;
}

// Returns the first refusal that applies. Status 409 means the catalogue lacks a kind of agent,
// 422 that none of the ids sent could be used; one usable id is enough, and picked drops the rest.
std::optional<Refusal> check_catalogue(const AnalysisParams& p, const std::vector<EngineAgent>& agents) {
  const bool any_theory = std::any_of(agents.begin(), agents.end(), is_theory);
  const bool any_practicality = std::any_of(agents.begin(), agents.end(), is_practicality);
  if (p.automatic_coverage() && !any_theory) {
    return Refusal{409, "no_theory_agents",
                   "Automatic framework coverage requires at least one published theory framework "
                   "with linked knowledge bases.",
                   "No published theory agent is available for this analysis.", "theory_selection"};
  }
  if (!p.automatic_coverage() && picked(agents, p.enabled_theory_agent_ids, is_theory).empty()) {
    return Refusal{422, "unknown_theory_agents",
                   "None of the selected theory agents is a published theory framework.",
                   "The selected theory agents are not available.", "theory_selection"};
  }
  if (p.full_mode() && !any_practicality) {
    return Refusal{409, "no_practicality_agents",
                   "Deep analysis needs at least one published practicality agent to validate "
                   "recommendations.",
                   "No published practicality agent is available for this analysis.",
                   "practicality_selection"};
  }
  // Hand-picked gates are checked in every mode, not only in full mode; an empty list means the
  // choice is automatic.
  if (!p.enabled_practicality_agent_ids.empty() &&
      picked(agents, p.enabled_practicality_agent_ids, is_practicality).empty()) {
    return Refusal{422, "unknown_practicality_agents",
                   "None of the selected practicality agents is published.",
                   "The selected practicality agents are not available.", "practicality_selection"};
  }
  return std::nullopt;
}

Plan make_plan(const AnalysisParams& p, const std::vector<EngineAgent>& agents,
               const BriefProfile& brief, const DocumentSearch& search) {
  Plan plan;
  std::vector<const EngineAgent*> theory;
  for (const auto& a : agents) {
    if (is_theory(a)) theory.push_back(&a);
  }
  // Relevance: the mean of how well the agent's own texts match the brief and how strongly its
  // knowledge bases answer a search for the brief's words, each scaled to the best agent.
  const auto brief_vector = term_vector(brief.problem + " " + join(brief.context_keywords, " "));
  std::vector<std::string> terms = brief.keywords;
  if (terms.size() > 8) terms.resize(8);
  std::vector<double> text_scores, doc_scores;
  for (const auto* a : theory) {
    text_scores.push_back(cosine(brief_vector, term_vector(agent_text(*a))));
    double evidence = 0;
    // Without a search hook, linked knowledge or terms the evidence stays zero, but a score is
    // still pushed so that the lists keep the same indexes.
    if (search && !a->knowledge_base_ids.empty() && !terms.empty()) {
      for (const auto& hit : search(terms, a->knowledge_base_ids, 3)) evidence += hit.score;
    }
    doc_scores.push_back(evidence);
  }
  const auto text_norm = normalized(text_scores);
  const auto doc_norm = normalized(doc_scores);
  // A signal that is zero for every agent tells nothing and does not dilute the other.
  const double text_weight = std::any_of(text_norm.begin(), text_norm.end(), [](double v) { return v > 0; }) ? 1 : 0;
  // With both signals present, 0.5 for text and 1 for documents average to 0.75; if no agent had
  // document hits, the same agent would keep 0.5.
  const double doc_weight = std::any_of(doc_norm.begin(), doc_norm.end(), [](double v) { return v > 0; }) ? 1 : 0;
  const auto favoured = favoured_lenses(p.decision_type);
  std::vector<TheoryUnitPlan> candidates;
  for (std::size_t i = 0; i < theory.size(); ++i) {
    TheoryUnitPlan unit;
    unit.agent = *theory[i];
    unit.lens = &lens_for(theory[i]->framework, agent_text(*theory[i]));
    // The divisor is at least one, so two silent signals give zero relevance and not a division by
    // zero.
    double relevance = (text_weight * text_norm[i] + doc_weight * doc_norm[i]) /
                       std::max(text_weight + doc_weight, 1.0);
    // The bonus is capped at the top of the scale, so 0.8 becomes 1.0.
    if (std::find(favoured.begin(), favoured.end(), unit.lens->key) != favoured.end()) {
      relevance = std::min(1.0, relevance + 0.3);
    }
    // The rounded value is the one sorted and compared below, so 0.596 passes a threshold of 0.6.
    unit.relevance = round2(relevance);
    candidates.push_back(std::move(unit));
  }
  // The stable sort keeps agents of equal relevance in catalogue order, so the same input gives
  // the same plan.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.relevance > b.relevance; });

  if (!p.automatic_coverage()) {
    plan.selection_mode = "hand_picked";
    // Hand-picked units keep the order of the request; neither the budget nor the threshold
    // applies to them.
    for (const auto* a : picked(agents, p.enabled_theory_agent_ids, is_theory)) {
      for (const auto& c : candidates) {
        if (c.agent.id == a->id) plan.theory.push_back(c);
      }
    }
  } else {
    plan.selection_mode = p.decision_type.empty() ? "automatic" : "decision_type";
    const std::size_t budget = theory_unit_budget(p);
    // A network needs several perspectives: the most relevant agents fill at least three fifths
    // of the units asked for, whatever their relevance.
    const std::size_t minimum = std::min<std::size_t>((budget * 3 + 4) / 5, candidates.size());
    for (const auto& c : candidates) {
      if (plan.theory.size() >= budget) break;
      // Candidates come in falling relevance, so after the first one under the threshold only the
      // minimum can let more in.
      if (c.relevance >= p.category_relevance_threshold || plan.theory.size() < minimum) {
        plan.theory.push_back(c);
      }
    }
  }
  // Ids are set once the choice is made, for both ways of choosing; widen_plan later builds the
  // ids of its copies on them.
  for (auto& unit : plan.theory) unit.unit_id = unit_id_for("theory", unit.agent);

  std::map<std::string, double> by_category;
  for (const auto& c : candidates) {
    const auto name = c.agent.category_name.empty() ? "General" : c.agent.category_name;
    // A category takes the relevance of its best agent, counting agents that were not selected.
    by_category[name] = std::max(by_category[name], c.relevance);
  }
  for (const auto& [name, relevance] : by_category) plan.category_relevance.push_back({name, relevance});
  // The map yields names in alphabetical order, and the stable sort keeps that order between equal
  // categories.
  std::stable_sort(plan.category_relevance.begin(), plan.category_relevance.end(),
                   [](const auto& a, const auto& b) { return a.relevance > b.relevance; });

  // Practicality gates: the hand-picked ones, or those whose rule speaks to the brief.
  std::vector<const EngineAgent*> gates;
  if (!p.enabled_practicality_agent_ids.empty()) {
    gates = picked(agents, p.enabled_practicality_agent_ids, is_practicality);
  } else {
    std::vector<const EngineAgent*> all;
    for (const auto& a : agents) {
      if (is_practicality(a)) all.push_back(&a);
    }
    std::vector<double> scores;
    for (const auto* a : all) {
      auto rule = parse_rule(a->rule);
      const auto text = agent_text(*a) + " " + a->scoring_criteria + " " + rule.dimension + " " +
                        join(rule.bonus_terms, " ") + " " + join(rule.penalty_terms, " ");
      scores.push_back(cosine(brief_vector, term_vector(text)));
    }
    const auto norm = normalized(scores);
    // Every gate that clears the relevance bar, and never fewer than three when there are.
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Ranks indexes and not the gates themselves, so the scores stay lined up with `all`.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return norm[a] > norm[b]; });
    std::set<std::size_t> chosen;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
      if (norm[order[rank]] >= p.practicality_relevance_threshold || rank < 3) chosen.insert(order[rank]);
    }
    // Walking `all` again puts the chosen gates back in catalogue order, whatever their rank.
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (chosen.count(i)) gates.push_back(all[i]);
    }
  }
  // The cap binds hand-picked gates too, and it may bring the automatic choice under three.
  if (gates.size() > static_cast<std::size_t>(p.max_practicality_units)) {
    gates.resize(static_cast<std::size_t>(p.max_practicality_units));
  }
  for (const auto* a : gates) {
    PracticalityUnitPlan gate;
    gate.agent = *a;
    gate.unit_id = unit_id_for("gate", *a);
    gate.rule = parse_rule(a->rule);
    // Texts are trimmed before the test, so criteria made only of blanks fall through to the
    // description.
    gate.rule_text = !trim(a->scoring_criteria).empty() ? trim(a->scoring_criteria)
                     : !trim(a->description).empty()    ? trim(a->description)
                                                        : "General feasibility constraints";
    plan.practicality.push_back(std::move(gate));
  }
  return plan;
}

}  // namespace sagewell::engine
