/*
 * Puts each claim of a pass before the practicality gates, revises the claims that fail, and
 * announces a veto. run_practicality casts the first votes; run_repair then alternates between
 * revising a failing claim and having all gates vote on it again. Votes, waived terms and revision
 * notes are kept on the claim itself, and approved() reads that state to decide whether a claim
 * passes. The budget can stop voting at any gate, which leaves the claim's votes marked as
 * incomplete.
 */
#include "engine/phases/practicality_repair.h"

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

// Rounds to one decimal, with halves going away from zero: 7.25 becomes 7.3 and -2.25 becomes
// -2.3.
double round1(double v) { return std::round(v * 10.0) / 10.0; }

// Claim part of a vote event. The claim's id is sent under two keys, so both must change together.
json claim_fields(const RunContext& ctx, const Pass& pass, const Claim& claim) {
  json units = json::array();
  for (auto m : claim.members) units.push_back(pass.solutions[m].unit_name);
  return {{"claim_id", claim.id},
          {"rec_id", claim.id},
          {"claim_title", claim.title},
          {"claim_excerpt", ctx.option_texts[claim.option].core},
          {"contributing_units", units}};
}

// Gate part of a vote event, with the agent's name under two keys.
json gate_identity(const PracticalityUnitPlan& g) {
  return {{"unit_id", g.unit_id},
          {"agent_id", g.agent.id},
          {"agent_name", g.agent.name},
          {"unit_name", g.agent.name},
          {"rule", g.rule_text},
          {"dimension", g.rule.dimension}};
}


// Bounds the forced cases place on a vote: under the threshold throughout a pass that is to be
// vetoed; for the claim that is to be repaired, under it at first and at it once revised.
void apply_forced_bounds(const RunContext& ctx, const Pass& pass, const Claim& claim, VoteInput& input) {
  // Rounded up so that a score equal to this whole number does meet a fractional threshold: 69.5
  // gives 70.
  const int threshold = static_cast<int>(std::ceil(ctx.p.feasibility_threshold));
  if (ctx.veto_forced_pass) {
    // With a threshold of 70 no vote can exceed 58 in such a pass. The floor of 0 matters for
    // thresholds under 12.
    input.at_most = std::max(0, threshold - 12);
  } else if (ctx.repair_forced_pass && !pass.claims.empty() && &claim == &pass.claims.front()) {
    // Claims are compared by address, so callers must pass the element of pass.claims itself and
    // not a copy. With a threshold of 70 the first claim is capped at 62 until it has been revised
    // once, and from then on gets at least 70.
    if (claim.repair_iterations == 0) {
      input.at_most = std::max(0, threshold - 8);
    } else {
      input.at_least = std::min(100, threshold);
    }
  }
}

// One vote of one gate on one claim; false when the budget stopped it.
bool vote(RunContext& ctx, const Pass& pass, Claim& claim, std::size_t gate_index, Rng& rng) {
  // Checked before anything is sent, so a refused vote leaves no started event without its
  // completion.
  if (!ctx.budget.allow(ctx.now())) return false;
  const auto& gate = ctx.plan.practicality[gate_index];
  // One object grows through the whole vote: the start event carries the identity fields, and the
  // later events carry the same fields plus the result.
  json fields = gate_identity(gate);
  fields.update(claim_fields(ctx, pass, claim));
  ctx.emit("practicality_unit_started", fields, pace::vote_started);
  const auto text = claim.scoring_text();
  VoteInput input{gate.rule,  gate.agent.name,          text,
                  ctx.brief,  ctx.model,                 ctx.model.options[claim.option],
                  ctx.p.practicality_criticality, ctx.p.feasibility_threshold, claim.waived,
                  std::nullopt, std::nullopt};
  // The bounds must be set before the vote is cast, since they reach it only through the input.
  apply_forced_bounds(ctx, pass, claim, input);
  Vote v = cast_vote(input, rng);
  ctx.budget.charge(estimate_tokens(text + gate.rule_text), estimate_tokens(v.justification) + 40);
  json breakdown = json::array();
  for (const auto& part : v.breakdown) breakdown.push_back({{"label", part.label}, {"value", round1(part.points)}});
  fields["score"] = v.score;
  fields["verdict"] = v.verdict;
  // The justification goes out under two keys with the same text.
  fields["justification"] = v.justification;
  fields["reasoning"] = v.justification;
  fields["risks"] = v.risks;
  fields["challenges"] = v.challenges;
  fields["mitigations"] = v.mitigations;
  fields["score_breakdown"] = breakdown;
  // Describes a bar chart of the breakdown. The selector names the score_breakdown field of this
  // same event, and the series also holds the data directly.
  fields["visualization_spec"] = {
      {"spec_version", 1},
      {"intent", "graph"},
      {"artifact_id", "vote-" + gate.unit_id + "-" + claim.id},
      {"data_binding", {{"source", "analysis_event"}, {"selector", "$.score_breakdown"}}},
      {"graph", {{"kind", "bar"},
                 {"x_axis", {{"field", "label"}, {"label", "factor"}}},
                 {"y_axis", {{"field", "value"}, {"label", "points"}}},
                 {"series", json::array({{{"id", "breakdown"}, {"data", breakdown}}})}}}};
  ctx.emit("practicality_unit_complete", fields, pace::vote_complete);
  // The score event repeats the whole result: a client replaces a gate's lists with each one.
  fields.erase("score_breakdown");
  // The breakdown and the chart are dropped from the score event; the rest of the result stays.
  fields.erase("visualization_spec");
  ctx.emit("feasibility_score", fields, 0);
  ctx.audit("practicality_vote", gate.agent.id, estimate_tokens(text), estimate_tokens(v.justification),
        pace::vote_started + pace::vote_complete,
        {{"claim_id", claim.id}, {"score", v.score}, {"verdict", v.verdict}});
  // Stored under the gate's index, so a vote after a revision replaces that gate's earlier one.
  // The vote is moved here, which is why this must follow every use of it.
  claim.votes[gate_index] = VoteRecord{gate_index, std::move(v)};
  return true;
}

// Votes in plan order and stops at the first gate the budget refuses. Votes already cast are kept,
// so after a stopped second round a claim can hold new votes from the first gates and old ones
// from the rest. The caller has to store the result in votes_complete.
bool vote_all(RunContext& ctx, const Pass& pass, Claim& claim, Rng& rng) {
  for (std::size_t g = 0; g < ctx.plan.practicality.size(); ++g) {
    if (!vote(ctx, pass, claim, g, rng)) return false;
  }
  return true;
}

// Revises a claim against the gates that scored it below the threshold: adds what their
// rules reward and scales back what they penalise, as far as the revision strength allows.
std::string revise(const RunContext& ctx, Claim& claim, int iteration) {
  std::vector<std::string> added, scaled_back, gates;
  // Taken once, before the note is added, so each gate's missing terms are judged against the same
  // text.
  const auto text = claim.scoring_text();
  for (const auto& [g, record] : claim.votes) {
    if (record.vote.score >= ctx.p.feasibility_threshold) continue;
    const auto& rule = ctx.plan.practicality[g].rule;
    gates.push_back(ctx.plan.practicality[g].agent.name);
    const auto missing = missing_bonus_terms(rule, text);
    // Rounded up and never below 1: three missing terms at a strength of 0.5 give 2, and a
    // strength of 0 still gives 1.
    const auto add = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(ctx.p.revision_strength * missing.size())));
    for (std::size_t i = 0; i < missing.size() && i < add; ++i) {
      // "milestone" and "milestones" are one addition.
      const bool known = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
        // rfind with position 0 tests for a prefix, and it is tried both ways so that the order in
        // which the two forms arrive does not matter.
        return a.rfind(missing[i], 0) == 0 || missing[i].rfind(a, 0) == 0;
      });
      if (!known) added.push_back(missing[i]);
    }
    const auto& found = record.vote.penalty_found;
    // Unlike the additions this has no minimum, so a strength of 0 waives nothing. Four penalties
    // at 0.5 give 2.
    const auto cut = static_cast<std::size_t>(std::ceil(ctx.p.revision_strength * found.size()));
    for (std::size_t i = 0; i < found.size() && i < cut; ++i) {
      // Waived terms stay on the claim and are passed into later votes. One that is already waived
      // is not listed again, though it still uses up one of the places in the cut.
      if (std::find(claim.waived.begin(), claim.waived.end(), found[i]) == claim.waived.end()) {
        claim.waived.push_back(found[i]);
        scaled_back.push_back(found[i]);
      }
    }
  }
  std::string note = "Revision " + std::to_string(iteration) + " of \"" + claim.title + "\": to meet the concerns of " +
                     join_readable(gates) + ", the plan ";
  if (!added.empty()) note += "now adds " + join_readable(added) + " elements";
  if (!added.empty() && !scaled_back.empty()) note += " and ";
  if (!scaled_back.empty()) note += "scales back its reliance on " + join_readable(scaled_back);
  if (added.empty() && scaled_back.empty()) note += "tightens its milestones and spending limits";
  note += ".";
  // The claim's own text is left as it was; the added terms are recorded only in this note.
  claim.revisions.push_back(note);
  return note;
}

}  // namespace

double average(const RunContext& ctx, const Claim& claim) { return average_feasibility(claim, ctx.plan.practicality); }

// A claim passes when all its gates have voted, the average reaches the threshold (equal is
// enough) and the financial model does not hold its option back. A high average cannot outweigh
// the model's hold, and a single low gate does not by itself fail the claim.
bool approved(const RunContext& ctx, const Claim& claim) {
  return claim.votes_complete && !claim.votes.empty() && average(ctx, claim) >= ctx.p.feasibility_threshold &&
         !held_by_model(ctx.model.options[claim.option]);
}

void run_practicality(RunContext& ctx, Pass& pass) {
  // Returning here leaves practicality_started_ms unset, so closing the run does not wait for the
  // hand-over window.
  if (ctx.plan.practicality.empty() || pass.claims.empty() || ctx.budget.exhausted()) return;
  ctx.stage = "practicality";
  json claims = json::array();
  for (const auto& c : pass.claims) claims.push_back(c.id);
  ctx.emit("pass_to_practicality", {{"synthesis_count", pass.claims.size()}, {"claims", claims}}, pace::handover);
  json ids = json::array(), gates = json::array();
  for (const auto& g : ctx.plan.practicality) {
    // Gates are named by the unit ids their votes carry, so a client can match votes to gates.
    ids.push_back(g.unit_id);
    gates.push_back({{"id", g.unit_id}, {"name", g.agent.name}, {"rule", g.rule_text}});
  }
  // Stamped after the hand-over event and before the start event, since the closing phase measures
  // the client's window from this point.
  ctx.practicality_started_ms = ctx.modelled_ms;
  ctx.emit("practicality_start",
       {{"unit_count", ctx.plan.practicality.size()},
        {"threshold", ctx.p.feasibility_threshold},
        {"criticality", ctx.p.practicality_criticality}},
       pace::practicality_start);
  ctx.emit("practicality_units_selected", {{"selected_agent_ids", ids}, {"selected_agents", gates}}, 0);
  // The run number is part of the label, so each pass draws its votes from a stream of its own.
  Rng rng = ctx.rng.fork("practicality-" + std::to_string(ctx.run_number));
  for (auto& claim : pass.claims) {
    claim.votes_complete = vote_all(ctx, pass, claim, rng);
    // Once the budget refuses one claim, the claims after it are not voted on in this pass.
    if (!claim.votes_complete) break;
  }
}


void run_repair(RunContext& ctx, Pass& pass) {
  // Holds pointers into pass.claims, so no claim may be added or removed while repair runs. Claims
  // with incomplete votes are left out, as their average does not speak for all gates.
  std::vector<Claim*> failing;
  for (auto& c : pass.claims) {
    if (c.votes_complete && !approved(ctx, c)) failing.push_back(&c);
  }
  if (failing.empty() || ctx.p.max_repair_iterations <= 0 || ctx.budget.exhausted()) return;
  ctx.stage = "repair";
  json items = json::array();
  for (const auto* c : failing) items.push_back(c->id);
  ctx.emit("repair_phase_start", {{"items", items}, {"max_iterations", ctx.p.max_repair_iterations}}, pace::repair_phase);
  Rng rng = ctx.rng.fork("repair-" + std::to_string(ctx.run_number));
  for (int iteration = 1; iteration <= ctx.p.max_repair_iterations; ++iteration) {
    for (auto* claim : failing) {
      // The list is fixed at the start, so claims approved in an earlier iteration are skipped
      // here, as are those whose new votes were cut short.
      if (approved(ctx, *claim) || !claim->votes_complete) continue;
      if (!ctx.budget.allow(ctx.now())) {
        claim->budget_cut_in_repair = true;
        // Goes on rather than stopping, so that every other claim still waiting for repair is also
        // marked as cut by the budget when its turn is refused.
        continue;
      }
      // Must be read before the gates vote again, because the new votes overwrite the ones this
      // average is made of.
      const double before = average(ctx, *claim);
      const auto note = revise(ctx, *claim, iteration);
      ctx.budget.charge(estimate_tokens(claim->text), estimate_tokens(note));
      // Raised before the new votes are cast: the forced repair case reads this counter and would
      // otherwise keep the revised claim under its cap.
      ++claim->repair_iterations;
      ++ctx.repair_iterations_total;
      ctx.emit("repair_start",
           {{"iteration", iteration}, {"claim_id", claim->id}, {"claim_title", claim->title},
            {"score_before", before}, {"revision", note}},
           pace::repair_start);
      claim->votes_complete = vote_all(ctx, pass, *claim, rng);
      if (!claim->votes_complete) claim->budget_cut_in_repair = true;
      // When the budget cut the voting short this average mixes new and old votes, but approved()
      // still reports the claim as not passed.
      const double after = average(ctx, *claim);
      ctx.emit("repair_iteration",
           {{"iteration", iteration}, {"claim_id", claim->id}, {"score_before", before},
            {"score_after", after}, {"passed", approved(ctx, *claim)}},
           pace::repair_iteration);
      ctx.audit("repair", "repair-agent", estimate_tokens(claim->text), estimate_tokens(note),
            pace::repair_start, {{"claim_id", claim->id}, {"iteration", iteration},
                                  {"score_before", before}, {"score_after", after}});
    }
  }
}

// Only reports the veto: the pass is read and not changed, and starting the next pass is left to
// the caller, who also supplies the restart number.
void announce_veto(RunContext& ctx, const Pass& pass, int restart_number) {
  ctx.stage = "veto";
  json vetoed = json::array();
  // Lists each claim of the pass with its average, whether or not it went through repair.
  for (const auto& c : pass.claims) vetoed.push_back({{"id", c.id}, {"title", c.title}, {"average_feasibility", average(ctx, c)}});
  ctx.emit("veto",
       {{"restart_number", restart_number},
        {"max_restarts", ctx.p.max_veto_restarts},
        {"reason", "No recommendation reached the feasibility threshold of " +
                       std::to_string(static_cast<int>(std::lround(ctx.p.feasibility_threshold))) +
                       "; the theory network restarts with more cautious options."},
        {"vetoed", vetoed}},
       pace::veto);
  // The audit entry records how many claims were vetoed, while the event carries the claims
  // themselves.
  ctx.audit("veto", "", 0, 0, pace::veto, {{"restart_number", restart_number}, {"vetoed", vetoed.size()}});
}

}  // namespace sagewell::engine
