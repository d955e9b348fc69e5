// How each claim ends: its status and verdict from the gates, held back by the financial model
// where its option loses money in most paths or needs more cash than the business holds; the
// run's overall verdict and termination reason.
#include "engine/final_record.h"

#include <algorithm>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

// The texts start in lower case and end with a full stop because classify also appends them to
// "The practicality gates passed this option, but ". Without a hold the reason is empty.
std::string hold_reason(ModelHold hold, const OptionOutlook& o, const FinancialModel& fm) {
  switch (hold) {
    case ModelHold::loses_money:
      return "the cash model gives it a " + format_percent(o.summary.probability_loss) +
             " chance of a negative net present value over " + std::to_string(o.model.horizon_months) + " months.";
    case ModelHold::unfundable:
      return "until financing is in place: with sales on plan it needs " + fm.money(o.expected.peak_need) +
             " of cash, " + fm.money(o.funding_gap) + " more than the " + fm.money(fm.inputs.cash_on_hand) +
             " the business holds.";
    case ModelHold::none:
      break;
  }
  return "";
}

// Works through the cases from least to most evidence: no practicality agents, incomplete votes,
// then the average score against the threshold. Each branch returns, so a later one can rely on
// the earlier conditions being false.
Outcome classify(const Claim& c, const RecordContext& ctx) {
  Outcome o;
  // The outcome points into the pass's claims, so the pass must outlive it and its claims must not
  // move.
  o.claim = &c;
  // c.option must be a valid index into the model's options.
  const auto& option = ctx.model.options[c.option];
  const auto hold = model_hold(option);
  const double avg = average_feasibility(c, ctx.plan.practicality);
  if (ctx.plan.practicality.empty()) {
    o.status = "provisional";
    o.validation_state = "unvalidated";
    o.validation_message = "No practicality agent was available to validate this recommendation.";
    // Without a validated score the verdict is at best defer; a losing cash model still turns it
    // into no_go.
    o.verdict = hold == ModelHold::loses_money ? Verdict::no_go : Verdict::defer;
    o.verdict_reason = hold_reason(hold, option, ctx.model);
    return o;
  }
  if (!c.votes_complete) {
    // No votes at all leaves the claim provisional; some but not all marks it as partial.
    o.partial = !c.votes.empty();
    o.status = c.votes.empty() ? "provisional" : "validation_incomplete";
    o.validation_state = c.budget_cut_in_repair ? "repair_incomplete" : "partial_validation";
    o.verdict = hold == ModelHold::loses_money ? Verdict::no_go : Verdict::defer;
    o.verdict_reason = hold_reason(hold, option, ctx.model);
    return o;
  }
  // Set only once the votes are complete. termination_reason takes a claim without it as
  // unvalidated.
  o.score_available = true;
  const bool above = avg >= ctx.run.params.feasibility_threshold;
  if (above && hold != ModelHold::none) {
    // The gates would pass it, but the figures do not: it is not a GO.
    o.status = "needs_review";
    o.validation_state = "held_by_financial_model";
    o.verdict = hold == ModelHold::loses_money ? Verdict::no_go : Verdict::defer;
    o.verdict_reason = hold_reason(hold, option, ctx.model);
    o.validation_message = "The practicality gates passed this option, but " + o.verdict_reason;
    return o;
  }
  if (above) {
    // One failing vote does not block approval when the average passes, but it rules out a plain
    // GO.
    const bool any_fail = std::any_of(c.votes.begin(), c.votes.end(),
                                      [](const auto& v) { return v.second.vote.verdict == "fail"; });
    // A plain GO needs figures that rarely disappoint; otherwise the verdict carries conditions.
    const bool model_clear = option.summary.probability_loss <= 0.2 && option.summary.probability_unfunded <= 0.1;
    o.status = "approved";
    o.validation_state = c.repair_iterations > 0 ? "repaired" : "validated";
    // With a threshold of 80, an average of 85 gives conditional_go. An average of 92 gives go,
    // provided no vote says fail and the model is clear.
    o.verdict = (avg >= ctx.run.params.feasibility_threshold + 10 && !any_fail && model_clear) ? Verdict::go
                                                                                               : Verdict::conditional_go;
    return o;
  }
  // The middle band exists only outside full mode. With a threshold of 80, an average of 55 is
  // sent to review there, while in full mode it falls through to the veto below.
  if (!ctx.run.params.full_mode() && avg >= 50) {
    o.status = "needs_review";
    o.validation_state = "validated_below_threshold";
    o.verdict = hold == ModelHold::loses_money ? Verdict::no_go : Verdict::defer;
    o.verdict_reason = hold_reason(hold, option, ctx.model);
    return o;
  }
  o.status = "vetoed";
  o.validation_state = ctx.restarts_exhausted ? "global_restart_exhausted" : "validated";
  o.vetoed = true;
  o.verdict = Verdict::no_go;
  // The veto rests on the score. Expected losses are added as a reason, but a mere funding gap is
  // not, so the reason is then empty.
  o.verdict_reason = hold_reason(hold == ModelHold::loses_money ? hold : ModelHold::none, option, ctx.model);
  return o;
}

// The strings must match those set by classify. Provisional and vetoed claims share the last rank
// and are separated by their verdicts, which puts a deferred provisional claim ahead of a vetoed
// one.
int status_rank(const Outcome& o) {
  if (o.status == "approved") return 0;
  if (o.status == "needs_review") return 1;
  if (o.status == "validation_incomplete") return 2;
  return 3;
}

// Lower ranks sort first. judge_claims assigns rejected_alternative only after sorting, so its
// rank does not affect that order.
int verdict_rank(Verdict v) {
  switch (v) {
    case Verdict::go: return 0;
    case Verdict::conditional_go: return 1;
    case Verdict::defer: return 2;
    case Verdict::no_go: return 3;
    case Verdict::rejected_alternative: return 4;
  }
  return 4;
}

}  // namespace

std::vector<Outcome> judge_claims(const Pass& pass, const RecordContext& ctx) {
  std::vector<Outcome> outcomes;
  for (const auto& c : pass.claims) outcomes.push_back(classify(c, ctx));
  // Status decides first, then verdict, then the higher average. The sort is stable, so claims
  // equal in all three keep their order from the pass.
  std::stable_sort(outcomes.begin(), outcomes.end(), [&](const Outcome& a, const Outcome& b) {
    if (status_rank(a) != status_rank(b)) return status_rank(a) < status_rank(b);
    if (verdict_rank(a.verdict) != verdict_rank(b.verdict)) return verdict_rank(a.verdict) < verdict_rank(b.verdict);
    return average_feasibility(*a.claim, ctx.plan.practicality) > average_feasibility(*b.claim, ctx.plan.practicality);
  });
  const bool any_recommended = std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.vetoed; });
  // With something to recommend, vetoed options are listed as rejected alternatives.
  for (auto& o : outcomes) {
    // The vetoed flag stays set, so later checks for something to recommend still leave these
    // claims out.
    if (o.vetoed && any_recommended) o.verdict = Verdict::rejected_alternative;
  }
  return outcomes;
}

// The first matching reason wins, so the order is part of the result: a run that spent its budget
// reports that even if some claims were approved or repaired.
std::string termination_reason(const std::vector<Outcome>& outcomes, const Pass& pass, const RecordContext& ctx) {
  if (ctx.budget_exhausted) return "budget_exhausted";
  if (ctx.restarts_exhausted) return "global_restart_exhausted";
  if (!ctx.run.params.full_mode()) return "simple_completed";
  const bool unvalidated = std::any_of(outcomes.begin(), outcomes.end(),
                                       [](const Outcome& o) { return !o.score_available; });
  if (unvalidated) return "completed_unvalidated";
  const bool repaired = std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) {
    return o.status == "approved" && o.claim->repair_iterations > 0;
  });
  if (repaired) return "completed_with_repairs";
  const auto approved_count = std::count_if(outcomes.begin(), outcomes.end(),
                                            [](const Outcome& o) { return o.status == "approved"; });
  // The required number is capped at the number of claims: with a sufficiency value of 3 and two
  // claims, two approvals are enough.
  if (approved_count >= std::min<long>(ctx.run.params.sufficiency_value, static_cast<long>(outcomes.size())) ||
      pass.compression.target_reached) {
    return "sufficiency_reached";
  }
  return pass.compression.stagnated ? "stagnation_early_stop" : "max_rounds_reached";
}

// Expects the order made by judge_claims, since the first outcome sets the verdict. No outcomes at
// all gives defer; only vetoed ones give no_go.
Verdict overall_verdict(const std::vector<Outcome>& outcomes) {
  const bool any_recommended = std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.vetoed; });
  if (!any_recommended) return outcomes.empty() ? Verdict::defer : Verdict::no_go;
  Verdict overall = outcomes.front().verdict;
  for (const auto& o : outcomes) {
    // A leading go is lowered if another claim carries conditions: go with conditional_go becomes
    // conditional_go, while go with defer stays go.
    if (overall == Verdict::go && o.verdict == Verdict::conditional_go) overall = Verdict::conditional_go;
  }
  return overall;
}

}  // namespace sagewell::engine
