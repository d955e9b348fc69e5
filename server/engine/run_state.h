#pragma once
// The working state of one pass of the theory network through validation: each unit's reading,
// stance, simulation and thinking, the solutions, and the claims (syntheses) with their votes
// and repairs.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/compression.h"
#include "engine/knowledge.h"
#include "engine/planner.h"
#include "engine/practicality.h"
#include "engine/simulation_view.h"
#include "engine/writer.h"

namespace sagewell::engine {

struct UnitRun {
  const TheoryUnitPlan* plan = nullptr;
  std::vector<Chunk> references;
  Stance stance = Stance::phased;
  std::size_t option = 0;  // the option compared this unit argues for
  std::optional<SimulationRun> simulation;
  Thinking thinking;
};

struct VoteRecord {
  std::size_t gate = 0;
  Vote vote;
};

struct Claim {
  std::string id;
  std::string title;
  Stance stance = Stance::phased;
  std::size_t option = 0;            // the option compared
  std::vector<std::size_t> members;  // solution indexes
  std::string text;                  // the synthesis content
  std::vector<std::string> revisions;
  std::vector<std::string> waived;
  std::map<std::size_t, VoteRecord> votes;  // by gate index, latest vote
  bool votes_complete = false;
  int repair_iterations = 0;
  bool budget_cut_in_repair = false;

  std::string scoring_text() const {
    std::string out = text;
    for (const auto& r : revisions) out += "\n" + r;
    return out;
  }
};

struct Pass {
  std::vector<UnitRun> units;
  std::vector<Solution> solutions;
  std::vector<Claim> claims;
  CompressionResult compression;
};

// The claim's average feasibility over the gates that voted, weighted by each rule's weight,
// to one decimal; 0 without votes.
double average_feasibility(const Claim& claim, const std::vector<PracticalityUnitPlan>& gates);

}  // namespace sagewell::engine
