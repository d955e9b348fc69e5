#pragma once
// Practicality voting: a practicality agent scores a claim by its rule. The score starts at the
// rule's base, gains `weight` for each bonus term the claim mentions (counting at most three, so
// piling on reassuring words cannot buy a perfect score) and loses it for each penalty term in
// the claim (half of it for a penalty term that only the brief mentions); the run's criticality
// moves every score by up to ten points, and the gate's own judgement by up to three. The run's
// financial model weighs in too: an option with a high chance of a negative net present value,
// or one the cash on hand cannot carry, loses points (most at the cost and risk gates), one that
// rarely loses gains a few. Risks, challenges and mitigations follow from the rule's dimension,
// the terms found and the model's figures.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/brief.h"
#include "engine/financial_model.h"
#include "engine/random.h"

namespace sagewell::engine {

struct PracticalityRule {
  std::string dimension = "risk";  // cost, time, risk, capability, regulation, or another word
  double base = 0.65;              // 0..1
  std::vector<std::string> bonus_terms;
  std::vector<std::string> penalty_terms;
  double weight = 0.08;            // per term, 0..1
};

// Tolerant: missing or mistyped members keep their defaults; a base or weight given on the
// 0..100 scale is brought to 0..1.
PracticalityRule parse_rule(const nlohmann::json& rule);

constexpr std::size_t kMaxCountedBonusTerms = 3;

struct ScorePart {
  std::string label;
  double points = 0;  // on the 0..100 scale
};

struct Vote {
  int score = 0;  // 0..100
  std::string verdict;  // "pass", "conditional", "fail"
  std::vector<std::string> bonus_found;
  std::vector<std::string> penalty_found;        // in the claim
  std::vector<std::string> brief_penalty_found;  // only in the brief
  std::vector<ScorePart> breakdown;
  std::vector<std::string> risks, challenges, mitigations;
  std::string justification;
};

// "pass" at or above the threshold, "conditional" from 50, "fail" below.
std::string verdict_for(int score, double threshold);

struct VoteInput {
  const PracticalityRule& rule;
  std::string unit_name;
  std::string claim_text;
  const BriefProfile& brief;
  const FinancialModel& model;
  const OptionOutlook& option;  // the option the claim argues for
  double criticality = 0.5;
  double threshold = 80;
  // Penalty terms a repair has scaled back; the claim may still name them.
  std::vector<std::string> waived_terms;
  // Bounds a review setting of the run places on the score (forced test cases); the difference
  // shows as its own part of the breakdown and of the justification.
  std::optional<int> at_most;
  std::optional<int> at_least;
};

Vote cast_vote(const VoteInput& input, Rng& rng);

// The points the cash model adds to a gate's score for an option (negative when it counts
// against it), and the reason in words ("" when it adds none).
struct ModelPoints {
  double points = 0;
  std::string reason;
};
ModelPoints model_points(const std::string& dimension, const OptionOutlook& option, const FinancialModel& model);

// Bonus terms of the rule the claim does not mention yet, in rule order.
std::vector<std::string> missing_bonus_terms(const PracticalityRule& rule, const std::string& claim);

}  // namespace sagewell::engine
