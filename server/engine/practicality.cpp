/*
 * Turns a gate's JSON rule, a claim, the brief and a modelled option into a scored vote with its
 * wording. parse_rule first brings the rule to 0..1 figures and clean terms, which cast_vote
 * multiplies up to points. Score and verdict are settled before the text, because the number of
 * stock risks depends on the score. Nothing is kept between votes but constant text tables; the
 * caller's Rng is the one state that moves on.
 */
#include "engine/practicality.h"

#include <algorithm>
#include <cmath>

#include "engine/lens.h"
#include "engine/option_text.h"
#include "engine/text.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// Accepts plain strings and objects with a string "term", so ["phased", {"term": "pilot"}, 3]
// gives phased and pilot. An item of another type is dropped without losing the rest, and a value
// that is no array gives an empty list.
std::vector<std::string> term_list(const json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& item : value) {
    if (item.is_string() && !trim(item.get<std::string>()).empty()) {
      out.push_back(trim(item.get<std::string>()));
    } else if (item.is_object() && item.contains("term") && item["term"].is_string()) {
      out.push_back(trim(item["term"].get<std::string>()));
    }
  }
  return out;
}

// Reads anything above 1 as a 0..100 figure: 65 becomes 0.65 and 8 becomes 0.08. Exactly 1 stays
// 1, so it means the full scale and not one point. The range is left to parse_rule to clamp.
double unit_scale(double v) { return v > 1.0 ? v / 100.0 : v; }

// Stock wording for one dimension. cast_vote picks a risk and its mitigation by the same index, so
// the two lists must match in order. It also divides by the list sizes and draws within them, so
// no list may be empty.
struct DimensionText {
  std::vector<std::string> risks;        // templates
  std::vector<std::string> challenges;
  std::vector<std::string> mitigations;
};

// A dimension without its own table gets the risk wording, while the rule keeps its word for the
// justification. The reference stays valid because the tables are static.
const DimensionText& dimension_text(const std::string& dimension) {
  static const DimensionText kCost = {
      {"High risk: {investment} could run 15-20% over budget before revenue "
       "stabilises, squeezing cash in the first year.",
       "Moderate risk: working capital needs during the ramp-up are easy to underestimate and "
       "could require extra funding."},
      {"Holding a cash reserve while funding the launch.",
       "Keeping fixed costs flexible until demand is proven."},
      {"Release the budget in tranches tied to measured results.",
       "Hold a contingency reserve of at least 15% of the outlay."}};
  static const DimensionText kTime = {
      {"High risk: permits, hiring and fit-out could push the start back by two to three months, "
       "delaying payback.",
       "Moderate risk: the team may not have the hours to run the launch and the current business "
       "at once."},
      {"Sequencing the launch around existing commitments.",
       "Securing key hires before the start date."},
      {"Build a dated plan with buffers on the critical path.",
       "Name one owner with protected time for the launch."}};
  static const DimensionText kRisk = {
      {"High risk: demand below plan for two consecutive quarters would turn the venture "
       "cash-negative for most of the horizon.",
       "Moderate risk: a competitor response could cut expected margins by several points."},
      {"Agreeing a stop rule before the money is committed.",
       "Reading early demand signals correctly."},
      {"Set a written stop rule with a review date.",
       "Track leading indicators weekly and act on them."}};
  static const DimensionText kCapability = {
      {"High risk: the team lacks direct experience running this kind of operation, which raises "
       "execution errors in the first months.",
       "Moderate risk: key know-how sits with one or two people."},
      {"Building the skills the plan assumes.",
       "Transferring knowledge from the current operation."},
      {"Hire or borrow an experienced operator for the launch phase.",
       "Document the critical processes before scaling them."}};
  static const DimensionText kRegulation = {
      {"High risk: licensing or compliance requirements could delay opening or add unplanned "
       "cost.",
       "Moderate risk: rules on contracts, data or employment differ from the current market."},
      {"Mapping every permit and filing the plan needs.",
       "Keeping compliance costs inside the budget."},
      {"Get a compliance review before signing long-term commitments.",
       "Budget the permit timeline explicitly in the plan."}};
  if (dimension == "cost") return kCost;
  if (dimension == "time") return kTime;
  if (dimension == "capability") return kCapability;
  if (dimension == "regulation") return kRegulation;
  return kRisk;
}

std::string points_text(double points) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.0f", points);
  return buffer;
}

std::string quoted_list(const std::vector<std::string>& terms) {
  std::vector<std::string> quoted;
  for (const auto& t : terms) quoted.push_back("\"" + t + "\"");
  return join_readable(quoted);
}

}  // namespace

// Adds two independent findings. At a cost gate a 45% chance of loss takes (0.45 - 0.25) * 60 = 12
// points and a funding gap 30 more, 42 in all; at a capability gate the same option loses 6 + 12 =
// 18. A chance from 10% to 25% changes nothing and gives no reason.
ModelPoints model_points(const std::string& dimension, const OptionOutlook& o, const FinancialModel& fm) {
  ModelPoints out;
  const bool money_gate = dimension == "cost" || dimension == "risk";
  const double loss = o.summary.probability_loss;
  std::vector<std::string> why;
  if (loss > 0.25) {
    out.points -= (loss - 0.25) * (money_gate ? 60.0 : 30.0);
    why.push_back("a " + format_percent(loss) + " chance of a negative net present value");
  } else if (loss < 0.1) {
    out.points += 4;
    why.push_back("a " + format_percent(loss) + " chance of a negative net present value");
  }
  // Applies even after the gain above: a 5% chance of loss with a funding gap gives 4 - 30 = -26
  // at a cost gate, with both reasons named.
  if (!o.fundable) {
    out.points -= money_gate ? 30.0 : 12.0;
    why.push_back("a need for " + fm.money(o.funding_gap) + " more than the cash on hand");
  }
  out.reason = join_readable(why);
  return out;
}

// Asks contains before each operator[], because reading an absent key of a const json object is
// undefined, and tests the type before get, which throws on a mismatch.
PracticalityRule parse_rule(const json& rule) {
  PracticalityRule out;
  if (!rule.is_object()) return out;
  if (rule.contains("dimension") && rule["dimension"].is_string()) {
    // Later code compares the dimension with exact lower-case words, so " Cost " has to become
    // "cost" here.
    out.dimension = lower(trim(rule["dimension"].get<std::string>()));
  }
  if (rule.contains("base") && rule["base"].is_number()) {
    // Scaling must come before clamping, or 65 would end as 1.0 and not 0.65. A base of 250 still
    // ends at 1.0 and -5 at 0.
    out.base = std::clamp(unit_scale(rule["base"].get<double>()), 0.0, 1.0);
  }
  if (rule.contains("weight") && rule["weight"].is_number()) {
    out.weight = std::clamp(unit_scale(rule["weight"].get<double>()), 0.0, 1.0);
  }
  if (rule.contains("bonus_terms")) out.bonus_terms = term_list(rule["bonus_terms"]);
  if (rule.contains("penalty_terms")) out.penalty_terms = term_list(rule["penalty_terms"]);
  return out;
}

// The threshold is tested first, so with a threshold of 45 a score of 47 passes. With a threshold
// of 50 or less no score is "conditional".
std::string verdict_for(int score, double threshold) {
  if (score >= threshold) return "pass";
  if (score >= 50) return "conditional";
  return "fail";
}

std::vector<std::string> missing_bonus_terms(const PracticalityRule& rule, const std::string& claim) {
  std::vector<std::string> out;
  for (const auto& term : rule.bonus_terms) {
    if (!mentions(claim, term)) out.push_back(term);
  }
  return out;
}

// Matches terms, adds up points, applies the review bounds, then writes the text. The Rng is asked
// for the judgement, the stock risk and the challenge in that order; adding or moving a draw
// changes the votes a seed gives.
Vote cast_vote(const VoteInput& in, Rng& rng) {
  Vote v;
  const auto& rule = in.rule;
  for (const auto& term : rule.bonus_terms) {
    if (mentions(in.claim_text, term)) v.bonus_found.push_back(term);
  }
  for (const auto& term : rule.penalty_terms) {
    // A waived term is skipped for claim and brief alike. The comparison is exact, so the waived
    // list must hold the term as parse_rule left it.
    if (std::find(in.waived_terms.begin(), in.waived_terms.end(), term) != in.waived_terms.end()) {
      continue;
    }
    if (mentions(in.claim_text, term)) {
      v.penalty_found.push_back(term);
    } else if (mentions(in.brief.problem, term)) {
      v.brief_penalty_found.push_back(term);
    }
  }
  // With base 0.65 and weight 0.08 a vote starts at 65 and a term is worth 8: four strengths add
  // 24, and one exposure in the claim plus one in the brief take 8 + 4 = 12.
  const double per_term = rule.weight * 100.0;
  const double base = rule.base * 100.0;
  const double bonus = per_term * static_cast<double>(std::min(v.bonus_found.size(), kMaxCountedBonusTerms));
  const double penalty = per_term * static_cast<double>(v.penalty_found.size()) +
                         per_term * 0.5 * static_cast<double>(v.brief_penalty_found.size());
  const double strictness = -(in.criticality - 0.5) * 20.0;
  const double judgement = std::round(rng.uniform(-3.0, 3.0));
  const auto model = model_points(rule.dimension, in.option, in.model);
  v.breakdown.push_back({"base", base});
  if (bonus != 0) v.breakdown.push_back({"strengths", bonus});
  if (penalty != 0) v.breakdown.push_back({"exposures", -penalty});
  if (strictness != 0) v.breakdown.push_back({"strictness", strictness});
  if (judgement != 0) v.breakdown.push_back({"judgement", judgement});
  if (model.points != 0) v.breakdown.push_back({"cash model", model.points});
  double total = base + bonus - penalty + strictness + judgement + model.points;
  // The review bounds are measured against the score the gate reaches unaided, so a natural 72
  // with at_most 55 records a part of -17.
  const int natural = static_cast<int>(std::lround(std::clamp(total, 0.0, 100.0)));
  int review = 0;
  if (in.at_most && natural > *in.at_most) review = *in.at_most - natural;
  // Comes second and so wins when the bounds conflict: a natural 70 with at_most 60 and at_least
  // 80 ends at 80.
  if (in.at_least && natural < *in.at_least) review = *in.at_least - natural;
  if (review != 0) {
    v.breakdown.push_back({"review setting", static_cast<double>(review)});
    // Starts from natural because the raw sum may hold a fraction or lie outside 0..100 and would
    // miss the bound.
    total = natural + review;
  }
  v.score = static_cast<int>(std::lround(std::clamp(total, 0.0, 100.0)));
  v.verdict = verdict_for(v.score, in.threshold);

  const auto& text = dimension_text(rule.dimension);
  const std::vector<std::pair<std::string, std::string>> values = {
      {"investment", commitment_phrase(in.option, in.model)}};
  // Weaker scores surface more of the dimension's risks.
  const std::size_t risk_count = v.score < in.threshold ? 2 : 1;
  const std::size_t offset = rng.below(text.risks.size());
  for (std::size_t i = 0; i < risk_count && i < text.risks.size(); ++i) {
    v.risks.push_back(fill(text.risks[(offset + i) % text.risks.size()], values));
    v.mitigations.push_back(fill(text.mitigations[(offset + i) % text.mitigations.size()], values));
  }
  // What the model shows about the option is a risk in its own right, in its figures.
  const auto& s = in.option.summary;
  const auto horizon = std::to_string(in.option.model.horizon_months);
  // The funding gap takes precedence, so at most one model risk is added, and only at the cost and
  // risk gates. The loss risk begins above 0.3 while points go from 0.25, so a 28% chance lowers
  // the score without adding a risk here.
  if (!in.option.fundable && (rule.dimension == "cost" || rule.dimension == "risk")) {
    v.risks.push_back("High risk: with sales on plan the option needs " + in.model.money(in.option.expected.peak_need) +
                      " of cash, " + in.model.money(in.option.funding_gap) + " more than the " +
                      in.model.money(in.model.inputs.cash_on_hand) + " the business holds.");
    v.mitigations.push_back("Arrange financing for the gap before committing, or start with a smaller step.");
  } else if (s.probability_loss > 0.3 && (rule.dimension == "cost" || rule.dimension == "risk")) {
    v.risks.push_back("High risk: the cash model gives a " + format_percent(s.probability_loss) +
                      " chance of a negative net present value over " + horizon + " months.");
    v.mitigations.push_back("Cut the recurring costs or stage the spending until sales are proven.");
  }
  // Every risk is pushed together with a mitigation, here as above, which keeps the two lists
  // equal in length and paired by position.
  for (const auto& term : v.penalty_found) {
    v.risks.push_back("Moderate risk: the plan's reliance on " + term + " raises its " +
                      rule.dimension + " exposure.");
    v.mitigations.push_back("Limit the " + term + " element to what the first phase needs.");
  }
  for (const auto& term : v.brief_penalty_found) {
    v.challenges.push_back("The brief's emphasis on " + term + " needs a clear limit.");
  }
  v.challenges.push_back(text.challenges[rng.below(text.challenges.size())]);

  // The judgement is not named in this text, only in the breakdown, so the figures listed here
  // need not add up to the score.
  std::string why = "**" + capitalize(rule.dimension) + "** check by " + in.unit_name + ": base " +
                    std::to_string(static_cast<int>(std::lround(base)));
  // Names all strengths found although the points stop at three: five terms at weight 0.1 are
  // listed with +30.
  if (!v.bonus_found.empty()) {
    why += ", strengths " + quoted_list(v.bonus_found) + " (" + points_text(bonus) + ")";
  }
  if (!v.penalty_found.empty() || !v.brief_penalty_found.empty()) {
    auto exposed = v.penalty_found;
    exposed.insert(exposed.end(), v.brief_penalty_found.begin(), v.brief_penalty_found.end());
    why += ", exposures " + quoted_list(exposed) + " (" + points_text(-penalty) + ")";
  }
  if (strictness != 0) why += ", strictness " + points_text(strictness);
  if (model.points != 0) why += ", cash model " + points_text(model.points) + " (" + model.reason + ")";
  if (review != 0) why += ", review setting " + points_text(review);
  why += ". Feasibility " + std::to_string(v.score) + " of 100, verdict " + v.verdict + ".";
  v.justification = why;
  return v;
}

}  // namespace sagewell::engine
